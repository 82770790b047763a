#!/usr/bin/env bash
# Long fuzz runs over damaged audio files and cover pictures.
#
#   scripts/fuzz.sh [MUTANTS] [FIRST_SEED]   the GoogleTest harness under ASan+UBSan
#                                            (default 100000 mutants from seed 1)
#   scripts/fuzz.sh --libfuzzer [SECONDS]    the coverage-guided libFuzzer target, built
#                                            with clang (default 600 s); crashes land in
#                                            build-fuzz/artifacts/, the corpus in build-fuzz/corpus/
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
bash scripts/setup.sh

JOBS="${JOBS:-$(nproc)}"
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
unset DISPLAY || true

if [ "${1:-}" = "--libfuzzer" ]; then
    SECONDS_TO_RUN="${2:-600}"
    if ! command -v clang++ > /dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-dev 2>/dev/null | grep -q "ok installed"; then
        SUDO=(); [ "$(id -u)" -ne 0 ] && SUDO=(sudo -E)
        DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -q --no-install-recommends clang libclang-rt-dev
    fi
    mkdir -p build-fuzz/corpus build-fuzz/artifacts
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPELKA_SANITIZER=fuzzer -DPELKA_BUILD_PLUGIN=OFF -DPELKA_BUILD_BENCHMARKS=OFF > build-fuzz/configure.log
    cmake --build build-fuzz -j "$JOBS" --target PelkaDravishFuzzer
    cd build-fuzz
    PELKA_FUZZ_CORPUS="$PWD/corpus" ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
        ./PelkaDravishFuzzer corpus -artifact_prefix=artifacts/ -max_total_time="$SECONDS_TO_RUN" \
        -timeout=30 -rss_limit_mb=4096 -max_len=200000
    exit 0
fi

MUTANTS="${1:-100000}"
FIRST_SEED="${2:-1}"
mkdir -p build-asan
cmake -S . -B build-asan -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Debug -DPELKA_SANITIZER=address \
    -DPELKA_BUILD_PLUGIN=OFF -DPELKA_BUILD_BENCHMARKS=OFF > build-asan/configure.log
cmake --build build-asan -j "$JOBS" --target PelkaDravishTests
cd build-asan
PELKA_FUZZ_MUTANTS="$MUTANTS" PELKA_FUZZ_SEED="$FIRST_SEED" \
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ./PelkaDravishTests --gtest_filter='Fuzz.*'
