#!/usr/bin/env bash
# Opens the plug-in's own LV2 UI in jalv.gtk3 under Xvfb, checks it is our UI at
# 950 x 800, saves a screenshot and compares the glyph areas (title-bar buttons,
# playlist transport) with the window as our own test renders it.
#   lv2-jalv-gui.sh LV2_BUNDLE_DIR PLUGIN_URI WORK_DIR TEST_BINARY
set -euo pipefail

BUNDLE="$(realpath "$1")" URI="$2" WORK="$3" TESTS="$4"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mkdir -p "$WORK"
cd "$WORK"
rm -f jalv-window.png reference-*.png shot-*.png

source "$HERE/jalv-common.sh"
JALV_PID="" ECA_PID=""
HOSTS="ECA_PID JALV_PID"

# The reference: the dark window exactly as the unit tests render it.
"$TESTS" --gtest_filter='EditorSnapshot.*' > reference.log 2>&1 || { cat reference.log; exit 1; }
REFERENCE="$(dirname "$TESTS")/snapshots/editor-dark.png"

start_xvfb 120
start_jack 120 512

timeout 100 stdbuf -oL -eL jalv.gtk3 --no-menu -n plug "$URI" > jalv.log 2>&1 &
JALV_PID=$!

WINDOW="$(wait_for_window)"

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

# The window's cost in the host: CPU time of jalv.gtk3 (the plug-in's window runs on
# its GUI thread) and of the X server, while stereo pink noise plays for 4 s.
# Reported, not asserted: a shared machine's figures vary from run to run.
ticks() { # pid: user + system clock ticks so far
    awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0
}
XVFB_SERVER_PID="$(pgrep -n -f "Xvfb $DISPLAY" || echo "$XVFB_PID")"
JALV_REAL_PID="$(pgrep -n -x jalv.gtk3 || echo "$JALV_PID")"
sox -n -r 48000 -c 2 -b 32 -e floating-point pink.wav synth 6 pinknoise vol 0.5 2> /dev/null
timeout 30 ecasound -q -z:nodb -G:jack,eca,notransport -f:f32_le,2,48000 \
    -a:play -i pink.wav -o jack,plug -t:5.5 > ecasound-pink.log 2>&1 &
ECA_PID=$!
sleep 1
hz="$(getconf CLK_TCK)"
jalv0="$(ticks "$JALV_REAL_PID")" x0="$(ticks "$XVFB_SERVER_PID")" t0="$(date +%s.%N)"
sleep 4
jalv1="$(ticks "$JALV_REAL_PID")" x1="$(ticks "$XVFB_SERVER_PID")" t1="$(date +%s.%N)"
wait "$ECA_PID" || true
ECA_PID=""
awk -v j="$((jalv1 - jalv0))" -v x="$((x1 - x0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN {
    secs = t1 - t0
    printf "host CPU share while pink noise plays: jalv.gtk3 %.0f %%, Xvfb %.0f %%, together %.0f %% of a core\n",
        100 * j / hz / secs, 100 * x / hz / secs, 100 * (j + x) / hz / secs }' | tee cpu-share.txt
