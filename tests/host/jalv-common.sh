# Shared by the jalv host tests, sourced once BUNDLE is set and the work folder is the
# current directory: a private JACK server, and an X server for the window tests, that
# end with the script after the processes the script started in front of them.
#   HOSTS="ECA_PID JALV_PID"    the variables holding the script's own background
#                               processes, stopped first
#   start_xvfb TIMEOUT          an X server on a display of its own, exported as DISPLAY
#   start_jack TIMEOUT PERIOD   jackd on the dummy driver at 48 kHz, once it answers
#   start_jalv [ARGS...]        jalv (console) as JACK client "plug" for URI, with its
#                               stdin held open on jalv.fifo, once its ports are up
#   wait_for_window [LOG]       the id of the visible window named PelkaDravish, once
#                               there is one (10 s at most: else LOG is shown and the
#                               script fails)

export JACK_DEFAULT_SERVER="pelka-$(basename "$0" .sh)-$$"
export LV2_PATH="$(dirname "$BUNDLE")"
export JACK_NO_AUDIO_RESERVATION=1
HOSTS="" XVFB_PID="" JACKD_PID=""

jalv_cleanup() {
    local name
    for name in $HOSTS; do
        [ -n "${!name}" ] && kill "${!name}" 2>/dev/null || true
    done
    exec 3>&- 2>/dev/null || true # a FIFO held open as jalv's input
    for name in $HOSTS; do
        [ -n "${!name}" ] && wait "${!name}" 2>/dev/null || true
    done
    # The servers last, so JACK removes its /dev/shm files.
    [ -n "$JACKD_PID" ] && kill "$JACKD_PID" 2>/dev/null && wait "$JACKD_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null || true
    rm -rf /tmp/jalv-?????? 2>/dev/null || true
    rm -f /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_* 2>/dev/null || true
}
trap jalv_cleanup EXIT

start_xvfb() { # timeout
    export DISPLAY=":$((90 + $$ % 900))"
    timeout "$1" Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp > xvfb.log 2>&1 &
    XVFB_PID=$!
}

start_jack() { # timeout period
    timeout "$1" jackd --no-realtime -S -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$2" > jackd.log 2>&1 &
    JACKD_PID=$!
    timeout 20 jack_wait -w > /dev/null
}

start_jalv() { # extra jalv arguments
    # jalv quits at the end of its input: hold its stdin open on a FIFO.
    mkfifo jalv.fifo
    timeout 100 stdbuf -oL -eL jalv -x -n plug "$@" "$URI" < jalv.fifo > jalv.log 2>&1 &
    JALV_PID=$!
    exec 3> jalv.fifo
    for _ in $(seq 100); do
        jack_lsp 2>/dev/null | grep -q '^plug:audio_out_2$' && break
        sleep 0.1
    done
}

wait_for_window() { # log to show when no window comes
    local found=""
    for _ in $(seq 100); do
        found="$(xdotool search --onlyvisible --name '^PelkaDravish$' 2>/dev/null | head -1 || true)"
        [ -n "$found" ] && break
        sleep 0.1
    done
    [ -n "$found" ] || { echo "no PelkaDravish window" >&2; cat "${1:-jalv.log}" >&2; exit 1; }
    echo "$found"
}
