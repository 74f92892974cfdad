#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test suite, then runs the fuzz targets over their corpora and fuzzes each one for
# FUZZ_SECONDS seconds (default 60; scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DMORVANE_SANITIZE=ON -DMORVANE_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
FUZZ_SECONDS=${FUZZ_SECONDS:-60} bash scripts/fuzz.sh
