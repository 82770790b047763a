#!/usr/bin/env bash
# Opens the plug-in's own LV2 UI in jalv.gtk3 under Xvfb, checks it is our UI at
# 950 x 800, saves a screenshot and compares the glyph areas (title-bar buttons,
# playlist transport) with the window as our own test renders it.
#   lv2-jalv-gui.sh LV2_BUNDLE_DIR PLUGIN_URI WORK_DIR TEST_BINARY
set -euo pipefail

BUNDLE="$(realpath "$1")" URI="$2" WORK="$3" TESTS="$4"
mkdir -p "$WORK"
cd "$WORK"
rm -f jalv-window.png reference-*.png shot-*.png

DISPLAY_NUMBER=$((90 + $$ % 500))
export DISPLAY=":$DISPLAY_NUMBER"
export JACK_DEFAULT_SERVER="pelka-gui-$$"
export LV2_PATH="$(dirname "$BUNDLE")"

XVFB_PID="" JACKD_PID="" JALV_PID=""
cleanup() {
    [ -n "$JALV_PID" ] && kill "$JALV_PID" 2>/dev/null && wait "$JALV_PID" 2>/dev/null || true
    [ -n "$JACKD_PID" ] && kill "$JACKD_PID" 2>/dev/null && wait "$JACKD_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null || true
    rm -rf /tmp/jalv-?????? 2>/dev/null || true
    rm -f /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_* 2>/dev/null || true
}
trap cleanup EXIT

# The reference: the dark window exactly as the unit tests render it.
"$TESTS" --gtest_filter='EditorSnapshot.*' > reference.log 2>&1 || { cat reference.log; exit 1; }
REFERENCE="$(dirname "$TESTS")/snapshots/editor-dark.png"

timeout 120 Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp > xvfb.log 2>&1 &
XVFB_PID=$!
timeout 120 jackd --no-realtime -S -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > jackd.log 2>&1 &
JACKD_PID=$!
timeout 20 jack_wait -w > /dev/null

timeout 100 stdbuf -oL -eL jalv.gtk3 --no-menu "$URI" > jalv.log 2>&1 &
JALV_PID=$!

WINDOW=""
for _ in $(seq 100); do
    WINDOW="$(xdotool search --onlyvisible --name '^PelkaDravish$' 2>/dev/null | head -1 || true)"
    [ -n "$WINDOW" ] && break
    sleep 0.1
done
[ -n "$WINDOW" ] || { echo "no PelkaDravish window"; cat jalv.log; exit 1; }

grep -q "^UI: *$URI:UI" jalv.log || { echo "jalv did not open the plug-in's own UI"; cat jalv.log; exit 1; }

sleep 1.5 # let the window paint
import -window "$WINDOW" jalv-window.png

size="$(identify -format '%wx%h' jalv-window.png)"
[ "$size" = "950x800" ] || { echo "window is $size, expected 950x800"; exit 1; }

colours="$(identify -format '%k' jalv-window.png)"
[ "$colours" -gt 100 ] || { echo "window looks blank ($colours colours)"; exit 1; }

# Glyph areas: the title-bar buttons (the full-screen and sun glyphs) and the
# playlist transport strip (previous, play, stop, next). Drawn with missing glyphs
# they would show empty boxes and differ from the reference.
check_area() { # name geometry
    convert jalv-window.png -crop "$2" +repage "shot-$1.png"
    convert "$REFERENCE" -crop "$2" +repage "reference-$1.png"
    differing="$(compare -metric AE -fuzz 10% "shot-$1.png" "reference-$1.png" null: 2>&1 || true)"
    ink="$(convert "shot-$1.png" -colorspace gray -threshold 50% -format '%[fx:int(mean*w*h)]' info:)"
    echo "$1: $differing pixels differ from the reference, $ink bright pixels"
    [ "${differing%.*}" -le 40 ] || { echo "$1 does not look as it should"; exit 1; }
    [ "$ink" -ge 30 ] || { echo "$1 has no glyphs drawn"; exit 1; }
}
check_area title-buttons 66x40+872+2
check_area transport 200x36+15+750
