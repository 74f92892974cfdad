#!/usr/bin/env bash
# Runs the system's threads under ThreadSanitizer, in a build folder of their own (first argument,
# default build-tsan): builds the player, the channel libraries and the install folder with the
# sample project, and every suite that starts a thread (CTest label "threads": the worker threads'
# suite, and the suites that run the installed player, whose engine works on a thread of its own
# while the main thread takes the stop signals: the player's process table and the sample's
# timing suite), then runs those suites. Any report fails the run: the first one ends its process
# with status 66 (halt_on_error), which fails the suite, or the row of a player that made it.
#
# Left out: the suites that recurse to the end of their stack on purpose, because the sanitizer's
# runtime needs stack of its own there: the deep graphs (deep_graph_test and
# deep_graph_million_test, chains as deep as the player's stack and small ones) and the loop of
# linked values (values_test, which starts no thread besides). Mesa's software renderer is not
# built with the sanitizer: the races it seems to have among its own threads are left out by
# tests/tsan.supp.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tsan}
flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B "$build" -DMORVANE_SANITIZE=OFF -DMORVANE_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
tests=$(ctest --test-dir "$build" -L threads -N | sed -n 's/^ *Test *#[0-9]*: *//p')
# The sample target writes the sample project through the engine, after every channel library.
cmake --build "$build" -j"$(nproc)" --target player sample $tests
TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$PWD/tests/tsan.supp ${TSAN_OPTIONS:-}" \
  ctest --test-dir "$build" -L threads --output-on-failure
