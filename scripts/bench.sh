#!/usr/bin/env bash
# Builds and runs the benchmarks; prints medians over repeated runs.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
bash scripts/setup.sh
cmake -S . -B build -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release -DPELKA_BUILD_BENCHMARKS=ON > /dev/null
cmake --build build -j "$(nproc)" --target PelkaDravishBenchmarks
build/PelkaDravishBenchmarks --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
    --benchmark_min_time=0.2 "$@" | grep -E 'median|^-|^Benchmark'
