#!/usr/bin/env bash
# Renders frame N of the sample project (MORVANE_SAMPLE_FRAME in tests/integration/CMakeLists.txt)
# at the fixed step (release build) and makes it the reference image of the sample's frame test
# (tests/reference/sample-frame.png) and the README's picture (docs/sample-frame.png). Run it when the scene, or the way it is drawn, changes on
# purpose, and look at the image before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF >/dev/null
cmake --build build-release -j"$(nproc)"
mkdir -p tests/reference docs
frame=$(sed -n 's/^set(MORVANE_SAMPLE_FRAME \([0-9]*\))$/\1/p' tests/integration/CMakeLists.txt)
MORVANE_REGISTRY_FILE=build-release/sample-registry \
  build-release/install/player build-release/sample/sample.osr --frames "$frame" --step 1 \
  --png tests/reference/sample-frame.png
cp tests/reference/sample-frame.png docs/sample-frame.png
echo "sample-frame.sh: frame $frame written to tests/reference/sample-frame.png and docs/sample-frame.png"
