#!/usr/bin/env bash
# Loads the built VST3 with Ardour's scanner, as Ardour does before offering a
# plug-in, and checks what it indexed.
#   vst3-ardour-scan.sh VST3_BUNDLE WORK_DIR
set -euo pipefail

BUNDLE="$(realpath "$1")" WORK="$2"
mkdir -p "$WORK"
export XDG_CACHE_HOME="$WORK/cache"
rm -rf "$XDG_CACHE_HOME"

LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$BUNDLE"

index="$(find "$XDG_CACHE_HOME" -name '*.v3i' | head -1)"
[ -n "$index" ] || { echo "the scanner wrote no index"; exit 1; }
cat "$index"
grep -q 'name="PelkaDravish"' "$index"
grep -q 'n_inputs="2" n_outputs="2"' "$index"
grep -q 'n_midi_inputs="0" n_midi_outputs="0"' "$index"
