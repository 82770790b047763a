#!/usr/bin/env bash
# Saved state restored by jalv.gtk3 through lilv: a state with a playlist of two files
# and every view setting changed comes back in the plug-in's window, which shows the
# playlist's rows, the light theme and the saved size. (Saving goes through jalv's menu,
# which a headless X server cannot reach; JUCE's LV2 host test saves and restores.)
#   lv2-jalv-state.sh LV2_BUNDLE_DIR PLUGIN_URI WORK_DIR
set -euo pipefail

BUNDLE="$(realpath "$1")" URI="$2" WORK="$3"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mkdir -p "$WORK"
cd "$WORK"
rm -rf start ./*.png ./*.log ./*.wav

source "$HERE/jalv-common.sh"
JALV_PID=""
HOSTS="JALV_PID"
start_xvfb 100
start_jack 100 512

sox -n -r 48000 -c 2 -b 16 "$WORK/first tone.wav" synth 1 sine 440 vol 0.3 2> /dev/null
sox -n -r 48000 -c 2 -b 16 "$WORK/second tone.wav" synth 1 sine 880 vol 0.3 2> /dev/null
python3 "$HERE/dawsync.py" write-state "$WORK/start" "$URI" \
    "<PelkaDravish version=\"1\"><View viewMode=\"2\" minDb=\"-90\" maxDb=\"-6\" minFreq=\"50\" maxFreq=\"12000\"
     logScale=\"1\" lightTheme=\"1\" importPanelShown=\"0\" width=\"1000\" height=\"850\" peakHold=\"1\"
     peakDecay=\"12\"/><Playlist selected=\"1\" dawSync=\"0\"><Item path=\"$WORK/first tone.wav\"/>
     <Item path=\"$WORK/second tone.wav\"/></Playlist></PelkaDravish>"

timeout 100 jalv.gtk3 --no-menu -n plug -l "$WORK/start" "$URI" > jalv-restore.log 2>&1 &
JALV_PID=$!
WINDOW="$(wait_for_window jalv-restore.log)"
sleep 2
import -window "$WINDOW" restored.png

size="$(identify -format '%wx%h' restored.png)"
echo "restored window: $size"
[ "$size" = "1000x850" ] || { echo "restored window is $size, expected 1000x850"; exit 1; }

# The light theme's window background beside the title.
background="$(convert restored.png -format '%[hex:p{600,25}]' info:)"
echo "restored background: #$background"
[ "${background:0:6}" = "F0F0F3" ] || { echo "the light theme was not restored"; exit 1; }

# Two playlist rows with text in them: dark ink on the light list, in the rows' area.
ink="$(convert restored.png -crop 240x60+20+90 +repage -colorspace gray -threshold 40% -negate \
    -format '%[fx:int(mean*w*h)]' info:)"
echo "restored playlist rows: $ink dark pixels of text"
[ "$ink" -ge 80 ] || { echo "the restored playlist shows no rows"; exit 1; }
