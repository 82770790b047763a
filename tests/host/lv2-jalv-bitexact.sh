#!/usr/bin/env bash
# Runs the built LV2 in jalv on a private JACK server, plays a float test signal
# through it with ecasound and checks the recording is the input, bit for bit,
# apart from the host's fixed delay.
#   lv2-jalv-bitexact.sh LV2_BUNDLE_DIR PLUGIN_URI WORK_DIR
set -euo pipefail

BUNDLE="$(realpath "$1")" URI="$2" WORK="$3"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mkdir -p "$WORK"
cd "$WORK"
rm -f in.wav out.wav jalv.fifo

source "$HERE/jalv-common.sh"
JALV_PID="" ECA_PID=""
HOSTS="ECA_PID JALV_PID"

python3 "$HERE/wavtool.py" make in.wav

start_jack 120 512

start_jalv

# It is our plug-in in there: its own port symbols, under the URI we asked for.
jack_lsp | grep '^plug:' > ports.txt
for port in audio_in_1 audio_in_2 audio_out_1 audio_out_2; do
    grep -qx "plug:$port" ports.txt || { echo "jalv has no port $port:"; cat ports.txt jalv.log; exit 1; }
done
grep -q "Plugin: *$URI" jalv.log || { echo "jalv did not load $URI"; cat jalv.log; exit 1; }

timeout 60 ecasound -q -z:nodb -G:jack,eca,notransport -f:f32_le,2,48000 \
    -a:play -i in.wav -o jack,plug -a:rec -i jack,plug -o out.wav -t:4.5 > ecasound.log 2>&1 &
ECA_PID=$!

# While it runs, the recorder must hear the plug-in's outputs and nothing else.
pairs() { # "port peer" per connection
    jack_lsp -c 2>/dev/null | awk '/^[^ ]/ { port = $0; next } { sub(/^ +/, ""); print port, $0 }'
}
for _ in $(seq 50); do
    pairs > connections.txt || true
    grep -q '^eca:in_1 plug:audio_out_1$' connections.txt && grep -q '^eca:in_2 plug:audio_out_2$' connections.txt && break
    sleep 0.1
done
grep -q '^eca:in_1 plug:audio_out_1$' connections.txt || { echo "ecasound is not recording the plug-in"; cat connections.txt; exit 1; }
if grep '^eca:in_' connections.txt | grep -vq ' plug:audio_out_'; then
    echo "the recorder hears something besides the plug-in"; cat connections.txt; exit 1
fi
grep -q '^plug:audio_in_1 eca:out_1$' connections.txt || { echo "the player does not feed the plug-in"; cat connections.txt; exit 1; }

wait "$ECA_PID"
ECA_PID=""

python3 "$HERE/wavtool.py" compare in.wav out.wav
