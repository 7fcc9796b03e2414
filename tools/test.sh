#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs the whole test suite. Extra
# arguments go to the configure step (.ci/run adds -DCMAKE_COMPILE_WARNING_AS_ERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
install_packages tools/debian-build-packages.txt tools/debian-test-packages.txt
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=ON "$@"
cmake --build build -j"$(nproc)"
# No test is rerun on failure (a rerun would hide a race), except those labelled xserver: they
# drive a real X server, whose timing a loaded machine can upset, so they get one more run.
status=0
ctest --test-dir build --output-on-failure -j"$(nproc)" -LE xserver || status=1
ctest --test-dir build --output-on-failure -j"$(nproc)" -L xserver --repeat until-pass:2 || status=1
exit $status
