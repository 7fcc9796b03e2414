#!/usr/bin/env bash
# Installs the build's Debian packages, builds the bundle and installs it into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
as_root apt-get update
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $(grep -v '^#' tools/debian-packages.txt)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
cmake --install build --prefix "$HOME/.vst3"
echo "installed: $HOME/.vst3/Orvane EQ.vst3"
