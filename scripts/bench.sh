#!/usr/bin/env bash
# Builds the benchmarks (release, no sanitizers) in a build folder of their own (BENCH_BUILD,
# default build-bench) and runs the core benchmarks, then the physics benchmarks; arguments go to
# both programs (for example --benchmark_filter=FramePull).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
bash scripts/deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_SANITIZE=OFF -DMORVANE_BENCH=ON -DMORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target core_bench physics_bench
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
"$build/bench/core/core_bench" --benchmark_counters_tabular=true "$@"
exec "$build/bench/physics/physics_bench" --benchmark_counters_tabular=true "$@"
