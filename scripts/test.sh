#!/usr/bin/env bash
# Builds and runs every test: the full suite (with the plug-in formats and the
# host tests), then the unit tests under AddressSanitizer+UBSan, then the
# concurrency tests under ThreadSanitizer. Exits non-zero on any failure.
#
#   scripts/test.sh            everything
#   scripts/test.sh --quick    the plain build and suite only
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

bash scripts/setup.sh

JOBS="${JOBS:-$(nproc)}"
# Let ccache share results between checkouts in different folders (CI clones anew).
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
export CTEST_OUTPUT_ON_FAILURE=1
# Headless: JUCE's GUI classes need no display for what the tests do.
unset DISPLAY || true

configure() { # dir, extra cmake args...
    local dir="$1"; shift
    mkdir -p "$dir"
    cmake -S . -B "$dir" -G Ninja -Wno-dev "$@" > "$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; return 1; }
}

echo "== build and test (Release)"
mkdir -p build
configure build -DCMAKE_BUILD_TYPE=Release -DPELKA_BUILD_BENCHMARKS=ON
cmake --build build -j "$JOBS"
ctest --test-dir build -j 1

# Root may read every file and folder: the tests of what an unreadable one says run as
# an unprivileged user too, where the build is reachable for one.
if [ "$(id -u)" -eq 0 ] && runuser -u nobody -- test -x build/PelkaDravishTests 2>/dev/null; then
    echo "== permission tests as an unprivileged user"
    (cd /tmp && runuser -u nobody -- "$ROOT/build/PelkaDravishTests" \
        --gtest_filter='AudioFileValidation.AFileThatMayNotBeReadSaysSo:DroppedFolder.LeftOutFoldersAreReported')
fi

if [ "${1:-}" = "--quick" ]; then
    exit 0
fi

echo "== unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
configure build-asan -DCMAKE_BUILD_TYPE=Debug -DPELKA_SANITIZER=address \
    -DPELKA_BUILD_PLUGIN=OFF -DPELKA_BUILD_BENCHMARKS=OFF
cmake --build build-asan -j "$JOBS" --target PelkaDravishTests
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build-asan -j 1

echo "== concurrency tests under ThreadSanitizer"
configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELKA_SANITIZER=thread \
    -DPELKA_BUILD_PLUGIN=OFF -DPELKA_BUILD_BENCHMARKS=OFF
cmake --build build-tsan -j "$JOBS" --target PelkaDravishTests
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/tsan.supp" \
    ctest --test-dir build-tsan -j 1 -R 'Concurrency|DawSync|PlaylistMetadataAnalyzer|PlayerTest|SyncTest|FilePlayer|FileMode|Importing|Playback|PluginStateInProcessor|LiveMeters|ReferenceComparison'

echo "== all test runs passed"
