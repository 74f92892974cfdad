#!/usr/bin/env bash
# Builds the suites that start threads (CTest label "threads") with ThreadSanitizer, in a build
# folder of their own (first argument, default build-tsan), and runs them. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tsan}
flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B "$build" -DMORVANE_SANITIZE=OFF -DMORVANE_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
tests=$(ctest --test-dir "$build" -L threads -N | sed -n 's/^ *Test *#[0-9]*: *//p')
cmake --build "$build" -j"$(nproc)" --target $tests
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" ctest --test-dir "$build" -L threads --output-on-failure
