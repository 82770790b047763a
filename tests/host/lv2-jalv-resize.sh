#!/usr/bin/env bash
# A window that fits its host: jalv.qt5 opens windows at two thirds of the screen and
# takes a resize request without growing its window. A state with a larger saved size,
# chosen from its Presets menu while the window is open (this jalv.qt5 takes no state
# on its command line), must leave the whole editor inside the host's window, not cut
# off at the right and bottom; jalv.gtk3, restoring it at start, must grow to the saved
# size. Screenshots are kept in the work folder.
#   lv2-jalv-resize.sh LV2_BUNDLE_DIR PLUGIN_URI WORK_DIR
set -euo pipefail

BUNDLE="$(realpath "$1")" URI="$2" WORK="$3"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mkdir -p "$WORK"
cd "$WORK"
rm -rf start presets ./*.png ./*.log

source "$HERE/jalv-common.sh"
JALV_PID=""
HOSTS="JALV_PID"
start_xvfb 200
start_jack 200 512

big='<PelkaDravish version="1"><View width="1100" height="900" lightTheme="1"/></PelkaDravish>'
python3 "$HERE/dawsync.py" write-state "$WORK/start" "$URI" "$big"
# The same state as a preset the host lists in its menu.
python3 "$HERE/dawsync.py" write-state "$WORK/presets/big.lv2" "$URI" "$big"
sed -i 's|    lv2:appliesTo|    rdfs:label "Big" ;\n    lv2:appliesTo|' "$WORK/presets/big.lv2/manifest.ttl"
export LV2_PATH="$LV2_PATH:$WORK/presets"

# The host's top-level window and, deepest in it, the plug-in's own window, with
# their places on the screen: "topW topH editorX editorY editorW editorH".
geometry() { # top-level window id
    xwininfo -root -tree | python3 -c '
import re, sys
top = int(sys.argv[1], 0)
lines = [l for l in sys.stdin if re.match(r"\s+0x[0-9a-f]+ ", l)]
row = lambda l: (len(l) - len(l.lstrip()), int(l.split()[0], 16),
                 *map(int, re.search(r"(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+?(-?\d+)\+?(-?\d+)\s*$", l).groups()))
rows = [row(l) for l in lines]
start = next(i for i, r in enumerate(rows) if r[1] == top)
depth, _, tw, th, tx, ty = rows[start]
inner = rows[start]
for r in rows[start + 1:]:
    if r[0] <= depth:
        break
    if r[0] >= inner[0]:
        inner = r
print(tw, th, inner[4] - tx, inner[5] - ty, inner[2], inner[3])' "$1"
}

check_fits() { # host label
    local window="$1" label="$2"
    sleep 2 # the editor looks at its host's window for about a second
    import -window "$window" "$label.png"
    read -r tw th ex ey ew eh < <(geometry "$window")
    echo "$label: host window ${tw}x${th}, editor ${ew}x${eh} at +${ex}+${ey}"
    [ $((ex + ew)) -le "$tw" ] && [ $((ey + eh)) -le "$th" ] \
        || { echo "$label: the editor is cut off by its host's window"; exit 1; }
    background="$(convert "$label.png" -format "%[hex:p{$((ex + ew / 2)),$((ey + 25))}]" info:)"
    [ "${background:0:6}" = "F0F0F3" ] || { echo "$label: the state was not restored (#$background)"; exit 1; }
    # The bottom-right corner holds the editor's resize grip: drawn, not the host's blank.
    colours="$(convert "$label.png" -crop "40x40+$((ex + ew - 40))+$((ey + eh - 40))" +repage -format '%k' info:)"
    [ "$colours" -gt 2 ] || { echo "$label: nothing drawn at the editor's bottom-right"; exit 1; }
    LAST_SIZE="${ew}x${eh}"
}

timeout 60 jalv.qt5 "$URI" > jalv.log 2>&1 &
JALV_PID=$!
WINDOW="$(wait_for_window)"
sleep 1.5
xdotool mousemove --window "$WINDOW" 70 10 click 1 # the Presets menu
sleep 1
xdotool key Down
sleep 0.3
xdotool key Return
check_fits "$WINDOW" qt5-preset-while-open
kill "$JALV_PID"; wait "$JALV_PID" 2>/dev/null || true

# jalv.gtk3 grows its window to the size asked for.
timeout 60 jalv.gtk3 --no-menu -n plug -l "$WORK/start" "$URI" > jalv.log 2>&1 &
JALV_PID=$!
WINDOW="$(wait_for_window)"
check_fits "$WINDOW" gtk3-restored-at-start
[ "$LAST_SIZE" = "1100x900" ] || { echo "jalv.gtk3 shows the editor at $LAST_SIZE, saved 1100x900"; exit 1; }
