#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
# A test that fails is run once more: the editor tests drive a real X server, whose timing a
# loaded machine can upset; a real fault fails both runs.
ctest --test-dir build --output-on-failure -j"$(nproc)" --repeat until-pass:2
