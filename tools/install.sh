#!/usr/bin/env bash
# Installs the build's Debian packages, builds the bundle only (no tests) and installs it into
# ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
install_packages tools/debian-build-packages.txt
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF
cmake --build build -j"${ORVANE_JOBS:-$(nproc)}" --target orvane_vst3
cmake --install build --prefix "$HOME/.vst3"
echo "installed: $HOME/.vst3/Orvane EQ.vst3"
