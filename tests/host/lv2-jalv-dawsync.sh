#!/usr/bin/env bash
# DAW sync in a real host: jalv restores a state with a file whose samples encode their
# own frame number and DAW sync on; a JACK client starts, stops and locates the JACK
# transport at chosen cycles and records the plug-in's output, which must follow the
# host to the sample (silence only while stopped, past the file's end, or briefly while
# a new place is decoded).
#   lv2-jalv-dawsync.sh LV2_BUNDLE_DIR PLUGIN_URI WORK_DIR PROBE_BINARY
set -euo pipefail

BUNDLE="$(realpath "$1")" URI="$2" WORK="$3" PROBE="$4"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mkdir -p "$WORK"
cd "$WORK"
rm -rf state record.bin jalv.fifo

source "$HERE/jalv-common.sh"
JALV_PID=""
HOSTS="JALV_PID"

SECONDS_OF_FILE=10
python3 "$HERE/dawsync.py" coded "$WORK/coded.wav" "$SECONDS_OF_FILE"
python3 "$HERE/dawsync.py" state "$WORK/state" "$URI" "$WORK/coded.wav"

start_jack 120 256

start_jalv -l "$WORK/state"
jack_lsp | grep -q '^plug:audio_out_2$' || { echo "jalv did not start"; cat jalv.log; exit 1; }
# The restored playlist is listed and the file loaded in the background.
sleep 2

# Cycles of 256 frames (5.3 ms). Stop and start in place, a locate while rolling, a
# one-cycle stop, a locate while stopped, JACK's wrapped negative locate (2^32 - 48000),
# running past the end, and back into the file.
cat > steps.txt <<STEPS
20 start
300 stop
340 start
500 locate 240000
700 stop
701 start
900 stop
920 locate 100000
960 start
1200 locate 4294919296
1300 locate 479000
1500 locate 5000
STEPS

timeout 60 "$PROBE" steps.txt record.bin 1700 plug > probe.log 2>&1 || { echo "probe failed"; cat probe.log jalv.log; exit 1; }
kill -0 "$JALV_PID" 2>/dev/null || { echo "jalv died"; cat jalv.log; exit 1; }

python3 "$HERE/dawsync.py" check record.bin $((SECONDS_OF_FILE * 48000))
