#!/usr/bin/env bash
# Installs what is missing, builds everything (release) and runs the main job: the player on the
# sample project, at a fixed step of 1/25 s, writing its last frame to build-release/sample/frame.png.
# Any arguments go to the player instead (see: build-release/install/player --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF >/dev/null
cmake --build build-release -j"$(nproc)"
if [ $# -eq 0 ]; then
  set -- build-release/sample/sample.osr --frames 250 --step 1 --png build-release/sample/frame.png
fi
exec build-release/install/player "$@"
