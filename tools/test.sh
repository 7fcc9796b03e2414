#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs the whole test suite. Extra
# arguments go to the configure step (.ci/run adds -DCMAKE_COMPILE_WARNING_AS_ERROR=ON);
# $ORVANE_JOBS caps the parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
install_packages tools/debian-build-packages.txt tools/debian-test-packages.txt
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=ON "$@"
jobs="${ORVANE_JOBS:-$(nproc)}"
cmake --build build -j"$jobs"
# No test is rerun on failure (a rerun would hide a race), except those labelled xserver: they
# drive a real X server, whose timing a loaded machine can upset, so they get one more run.
status=0
ctest --test-dir build --output-on-failure -j"$jobs" -LE xserver || status=1
ctest --test-dir build --output-on-failure -j"$jobs" -L xserver --repeat until-pass:2 || status=1
exit $status
