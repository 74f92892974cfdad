#!/usr/bin/env bash
# Installs what is missing, builds everything (release) and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF >/dev/null
cmake --build build-release -j"$(nproc)"
exec build-release/install/player "$@"
