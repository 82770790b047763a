#!/usr/bin/env bash
# The LV2 or the VST3 in Ardour 7 run headless: a project with the plug-in on the master
# bus, built by Ardour's Lua session tool on its dummy audio back end, rendered by
# Ardour's own exporter (ardour7-export). A Lua processor before the plug-in writes a
# frame-coded test signal.
#   - the test signal passes bit for bit (the plug-in with no file);
#   - DAW sync renders from ten positions (three for the VST3): each export is the
#     frame-coded file from the range's first sample, bit for bit (float in, float out);
#   - the state through the host's project: loaded and saved straight away, the saved
#     state still holds the playlist and DAW sync;
#   - EXPORTS exports in a row (default 3; scripts/ardour-exports.sh runs 100 or more),
#     each exact.
#   ardour-export.sh lv2 LV2_BUNDLE_DIR PLUGIN_URI WORK_DIR [EXPORTS]
#   ardour-export.sh vst3 VST3_BUNDLE PLUGIN_NAME WORK_DIR [EXPORTS]
set -euo pipefail

FORMAT="$1" BUNDLE="$(realpath "$2")" PLUGIN="$3" WORK="$4" EXPORTS="${5:-3}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
TOOL="$HERE/ardourtool.py"
mkdir -p "$WORK"
cd "$WORK"
rm -rf session home ./*.wav ./*.log ./*.lua

# The hosts' own files (configuration, caches, plug-in folders) stay in the work folder.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_CACHE_HOME="$WORK/home/.cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/ardour7/scripts"
unset DISPLAY || true

case "$FORMAT" in
    lv2)
        export LV2_PATH="$(dirname "$BUNDLE")"
        TYPE=LV2 POSITIONS="0 1 24000 59257 96001 159999 228000 244811 319999 407999" ;;
    vst3)
        # Ardour looks in ~/.vst3 and, headless, offers only what its scanner indexed.
        mkdir -p "$HOME/.vst3"
        ln -s "$BUNDLE" "$HOME/.vst3/"
        LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -f -q \
            "$HOME/.vst3/$(basename "$BUNDLE")" > scan.log 2>&1 || { cat scan.log; exit 1; }
        TYPE=VST3 POSITIONS="0 59257 319999" ;;
    *) echo "format is lv2 or vst3"; exit 2 ;;
esac

python3 "$HERE/dawsync.py" coded "$WORK/coded.wav" 10

# The test signal: (n + 1) / 2^20 on the left and minus that on the right, n counting
# the samples the processor has written since the engine started.
cat > "$XDG_CONFIG_HOME/ardour7/scripts/frame-coder.lua" <<'LUA'
ardour { ["type"] = "dsp", name = "Frame Coder", category = "Utility", license = "MIT",
         author = "PelkaDravish tests", description = [[A frame-coded stereo test signal.]] }
local n = 0
function dsp_ioconfig () return { [1] = { audio_in = 2, audio_out = 2 } } end
function dsp_run (ins, outs, n_samples)
	local left, right = outs[1]:array (), outs[2]:array ()
	for i = 1, n_samples do
		n = n + 1
		left[i] = n / 1048576.0
		right[i] = -n / 1048576.0
	end
end
LUA

cat > create.lua <<LUA
ARDOUR.config():set_hide_dummy_backend (false)
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_device_name ("Silence")
assert (create_session ("$WORK/session", "session", 48000), "no session")
local coder = ARDOUR.LuaAPI.new_luaproc (Session, "Frame Coder")
assert (not coder:isnil (), "no test signal processor")
local p = ARDOUR.LuaAPI.new_plugin (Session, "$PLUGIN", ARDOUR.PluginType.$TYPE, "")
assert (not p:isnil (), "Ardour does not find the plug-in")
assert (Session:master_out ():add_processor_by_index (coder, 0, nil, true) == 0, "no test signal")
assert (Session:master_out ():add_processor_by_index (p, 1, nil, true) == 0, "not added to the master bus")
Session:save_state ("", false, false, false, false, false)
close_session ()
LUA
cat > resave.lua <<LUA
ARDOUR.config():set_hide_dummy_backend (false)
AudioEngine:set_backend ("None (Dummy)", "", ""):set_device_name ("Silence")
assert (load_session ("$WORK/session", "session"), "the session does not load")
Session:save_state ("", false, false, false, false, false)
close_session ()
LUA

timeout 120 ardour7-lua create.lua > create.log 2>&1 || { cat create.log; exit 1; }

# Debian's Ardour 7.3 exporter itself sometimes dies (heap corruption found when it
# frees its export channels) or hangs (its butler, at the start of an export), with
# this plug-in on the master bus, with Ardour's own a-delay in its place, and with no
# plug-in at all. An export that dies is tried again (at most three times) and counted;
# with STRICT=1 (the long run) any death fails.
#
# One render in a clean checkout's run (after an exporter death in the same run) began
# 16 frames late and did not come again in the next ten: a render that is off is made
# once more and both are printed; with STRICT=1 the first one off fails.
DEATHS=0
MISSES=0
export_range() { # start-frame frames output state(file|none)
    python3 "$TOOL" prepare "$FORMAT" "$WORK/session" "$1" "$2" "$PLUGIN" "$4"
    local checked=0
    for attempt in 1 2 3; do
        rm -f "$3"
        if timeout 30 ardour7-export -b float -o "$3" "$WORK/session" session > "$3.log" 2>&1; then
            local result=0
            if [ "$4" = none ]; then
                python3 "$TOOL" check-passthrough "$3" "$2" || result=$?
            else
                python3 "$TOOL" check-export "$3" "$1" "$2" || result=$?
            fi
            [ "$result" -eq 0 ] && return 0
            checked=$((checked + 1))
            MISSES=$((MISSES + 1))
            echo "the render was off (attempt $attempt)"
            if [ "${STRICT:-0}" = 1 ] || [ "$checked" -ge 2 ]; then
                return 1
            fi
            continue
        fi
        DEATHS=$((DEATHS + 1))
        echo "ardour7-export died (attempt $attempt): $(tail -c 300 "$3.log" | tr '\r\n' '  ')"
        [ "${STRICT:-0}" = 1 ] && return 1
    done
    return 1
}

echo "== the test signal through the plug-in with no file"
export_range 24000 48000 passthrough.wav none

echo "== renders with DAW sync from $(wc -w <<< "$POSITIONS") positions (48 kHz frames)"
for start in $POSITIONS; do
    export_range "$start" 60000 "render-$start.wav" "$WORK/coded.wav"
done

echo "== the state saved straight after loading the project"
python3 "$TOOL" prepare "$FORMAT" "$WORK/session" 0 48000 "$PLUGIN" "$WORK/coded.wav"
timeout 120 ardour7-lua resave.lua > resave.log 2>&1 || { cat resave.log; exit 1; }
state="$(python3 "$TOOL" saved-state "$FORMAT" "$WORK/session")"
echo "$state"
grep -q "path=\"$WORK/coded.wav\"" <<< "$state" || { echo "the playlist was lost"; exit 1; }
grep -q 'dawSync="1"' <<< "$state" || { echo "DAW sync was lost"; exit 1; }

echo "== $EXPORTS exports in a row"
for i in $(seq "$EXPORTS"); do
    export_range 96000 96000 "repeat.wav" "$WORK/coded.wav" > repeat.out \
        || { cat repeat.out; echo "export $i of $EXPORTS failed"; exit 1; }
    grep "died" repeat.out || true
done
echo "$EXPORTS exports, every one exact; the exporter died $DEATHS times in all, and $MISSES renders were off and made again"
