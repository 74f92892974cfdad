#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) in
# a build folder of their own (FUZZ_BUILD, default build-fuzz), runs each target over its seed
# corpus in fuzz/corpus/<target> as a regression test, then fuzzes each for FUZZ_SECONDS seconds
# (default 60; 0 runs the corpora only). Any crash, hang (FUZZ_TIMEOUT seconds for one input,
# default 60: a bounded but large texture record takes several seconds under the sanitizers, and
# twice when libFuzzer checks it for leaks), leak or sanitizer report fails the run; its input is
# kept in <build>/artifacts.
# Arguments name the targets to run (default: all), for example: scripts/fuzz.sh group_load.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=${FUZZ_BUILD:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
timeout=${FUZZ_TIMEOUT:-60}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(tagged_reader group_load channel_load channel_list project physics_graph)
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_FUZZ=ON \
  -DMORVANE_SANITIZE=ON -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_targets

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1 ${ASAN_OPTIONS:-}"
# The leaks LeakSanitizer is told to pass over, and why, are in tests/lsan.supp.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp ${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1 ${UBSAN_OPTIONS:-}"
# The targets work in fixed folders under MORVANE_FUZZ_HOME (default /tmp/morvane-fuzz): the
# library paths inside the channel.lst seeds name them.
mkdir -p "$build/artifacts"
status=0
for target in "${targets[@]}"; do
  program="$build/fuzz/${target}_fuzz"
  seeds="fuzz/corpus/$target"
  options=(-timeout="$timeout" -rss_limit_mb=3072 -dict=fuzz/tags.dict -artifact_prefix="$build/artifacts/$target-")
  echo "== $target: corpus"
  if ! "$program" "${options[@]}" -runs=0 "$seeds" >"$build/artifacts/$target-corpus.log" 2>&1; then
    tail -n 60 "$build/artifacts/$target-corpus.log"
    echo "FAILED: $target on its corpus"
    status=1
    continue
  fi
  [ "$seconds" -gt 0 ] || continue
  echo "== $target: fuzzing ${seconds}s"
  work="$build/corpus/$target"
  mkdir -p "$work"
  if ! "$program" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 "$work" "$seeds" \
      >"$build/artifacts/$target-fuzz.log" 2>&1; then
    tail -n 60 "$build/artifacts/$target-fuzz.log"
    echo "FAILED: $target while fuzzing"
    status=1
    continue
  fi
  grep -E "^stat::number_of_executed_units|^#[0-9]+ *DONE" "$build/artifacts/$target-fuzz.log" | tail -n 2
done
[ "$status" -eq 0 ] && echo "fuzz: ${#targets[@]} passed, 0 failed"
exit "$status"
