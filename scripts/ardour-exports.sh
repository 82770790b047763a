#!/usr/bin/env bash
# Long run of the Ardour host test: the project with the plug-in on the master bus is
# exported again and again by Ardour's own exporter (default 100 times), after the
# pass-through check, the DAW-sync renders and the state check; any death of the
# exporter fails it. Needs the Release build (scripts/test.sh --quick).
#
#   scripts/ardour-exports.sh [EXPORTS] [lv2|vst3]
#   PELKA_LV2=path/to/PelkaDravish.lv2 scripts/ardour-exports.sh 300   another build, such
#                                      as one made with AddressSanitizer (then also set
#                                      LD_PRELOAD to the sanitizer's runtime)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
EXPORTS="${1:-100}" FORMAT="${2:-lv2}"
if [ "$FORMAT" = vst3 ]; then
    BUNDLE="${PELKA_VST3:-$ROOT/build/PelkaDravish_artefacts/Release/VST3/PelkaDravish.vst3}"
    PLUGIN=PelkaDravish
else
    BUNDLE="${PELKA_LV2:-$ROOT/build/PelkaDravish_artefacts/Release/LV2/PelkaDravish.lv2}"
    PLUGIN="$(grep -m1 -o 'set(LV2_URI *"[^"]*"' "$ROOT/CMakeLists.txt" | sed 's/.*"\(.*\)"/\1/')"
fi
[ -d "$BUNDLE" ] || { echo "no bundle at $BUNDLE: build first"; exit 1; }
STRICT=1 bash "$ROOT/tests/host/ardour-export.sh" "$FORMAT" "$BUNDLE" "$PLUGIN" \
    "$ROOT/build/host-tests/ardour-long-$FORMAT" "$EXPORTS"
