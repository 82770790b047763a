#!/usr/bin/env bash
# The LV2 in Ardour 7 run headless: a project with the plug-in on the master bus,
# built by Ardour's Lua session tool on its dummy audio back end, rendered by Ardour's
# own exporter (ardour7-export).
#   - DAW sync renders from ten positions: each export is the frame-coded file from the
#     range's first sample, bit for bit (float in, float out);
#   - the state through the host's project: loaded and saved straight away, the saved
#     state still holds the playlist and DAW sync;
#   - EXPORTS exports in a row (default 3; scripts/ardour-exports.sh runs 100 or more),
#     each exact.
#   ardour-export.sh LV2_BUNDLE_DIR PLUGIN_URI WORK_DIR [EXPORTS]
set -euo pipefail

BUNDLE_DIR="$(realpath "$(dirname "$1")")" URI="$2" WORK="$3" EXPORTS="${4:-3}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
TOOL="$HERE/ardourtool.py"
mkdir -p "$WORK"
cd "$WORK"
rm -rf session ./*.wav ./*.log ./*.lua

export LV2_PATH="$BUNDLE_DIR"
# The hosts' own files (configuration, caches) stay in the work folder.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_CACHE_HOME="$WORK/home/.cache"
mkdir -p "$HOME"
unset DISPLAY || true

python3 "$HERE/dawsync.py" coded "$WORK/coded.wav" 10

cat > create.lua <<LUA
ARDOUR.config():set_hide_dummy_backend (false)
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_device_name ("Silence")
assert (create_session ("$WORK/session", "session", 48000), "no session")
local p = ARDOUR.LuaAPI.new_plugin (Session, "$URI", ARDOUR.PluginType.LV2, "")
assert (not p:isnil (), "Ardour does not find the plug-in")
assert (Session:master_out ():add_processor_by_index (p, 0, nil, true) == 0, "not added to the master bus")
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
# frees its export channels) or hangs (its butler, at the start of an export): about one
# export in ten here, with this plug-in on the master bus, with Ardour's own a-delay in its
# place, and with no plug-in at all. An export that dies is tried again (at most three
# times) and counted; with STRICT=1 (the long run) any death fails.
DEATHS=0
export_range() { # start-frame frames output
    python3 "$TOOL" prepare "$WORK/session" "$1" "$2" "$URI" "$WORK/coded.wav"
    for attempt in 1 2 3; do
        rm -f "$3"
        if timeout 60 ardour7-export -b float -o "$3" "$WORK/session" session > "$3.log" 2>&1; then
            python3 "$TOOL" check-export "$3" "$1" "$2"
            return
        fi
        DEATHS=$((DEATHS + 1))
        echo "ardour7-export died (attempt $attempt): $(tail -c 300 "$3.log" | tr '\r\n' '  ')"
        [ "${STRICT:-0}" = 1 ] && return 1
    done
    return 1
}

echo "== renders with DAW sync from ten positions (48 kHz frames)"
for start in 0 1 24000 59257 96001 159999 228000 244811 319999 407999; do
    export_range "$start" 60000 "render-$start.wav"
done

echo "== the state saved straight after loading the project"
python3 "$TOOL" prepare "$WORK/session" 0 48000 "$URI" "$WORK/coded.wav"
timeout 120 ardour7-lua resave.lua > resave.log 2>&1 || { cat resave.log; exit 1; }
state="$(python3 "$TOOL" saved-state "$WORK/session")"
echo "$state"
grep -q "path=\"$WORK/coded.wav\"" <<< "$state" || { echo "the playlist was lost"; exit 1; }
grep -q 'dawSync="1"' <<< "$state" || { echo "DAW sync was lost"; exit 1; }

echo "== $EXPORTS exports in a row"
for i in $(seq "$EXPORTS"); do
    export_range 96000 96000 "repeat.wav" > repeat.out || { cat repeat.out; echo "export $i of $EXPORTS failed"; exit 1; }
    grep "died" repeat.out || true
done
echo "$EXPORTS exports, every one exact; the exporter died $DEATHS times in all"
