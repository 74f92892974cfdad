#!/usr/bin/env bash
# Builds the benchmarks (release, no sanitizers) in a build folder of their own (BENCH_BUILD,
# default build-bench) and runs the core benchmarks, the physics benchmarks, then the scene
# benchmarks (the sample's lightmap); arguments go to each program (for example
# --benchmark_filter=FramePull).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
bash scripts/deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_SANITIZE=OFF -DMORVANE_BENCH=ON -DMORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target core_bench physics_bench scene_bench
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
"$build/bench/core/core_bench" --benchmark_counters_tabular=true "$@"
"$build/bench/physics/physics_bench" --benchmark_counters_tabular=true "$@"
exec "$build/bench/scene/scene_bench" --benchmark_counters_tabular=true "$@"
