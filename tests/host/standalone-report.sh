#!/usr/bin/env bash
# The stand-alone app's report from the command line, without a window or a display:
# a folder of good, quiet, unreadable and hostile files (names with commas, quotes and
# non-ASCII), read back by Python's csv and json modules; the exit statuses.
#   standalone-report.sh APP_BINARY WORK_DIR
set -euo pipefail

APP="$(realpath "$1")" WORK="$2"
rm -rf "$WORK"
mkdir -p "$WORK/deliveries"
cd "$WORK"
unset DISPLAY

python3 - deliveries <<'PY'
import math, os, struct, sys, wave
folder = sys.argv[1]
def tone(name, amplitude, seconds=2.0):
    with wave.open(os.path.join(folder, name), "wb") as w:
        w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)
        w.writeframes(b"".join(struct.pack("<hh", *(2 * [int(amplitude * 32767 * math.sin(2 * math.pi * 997 * i / 48000))]))
                               for i in range(int(48000 * seconds))))
tone("loud master.wav", 0.25)
tone('mix, "final" v2.wav', 0.02)
tone("caf\u00e9 \u266b.wav", 0.25)
open(os.path.join(folder, "notes.wav"), "w").write("not audio")
# A header claiming 65 536 channels and a data chunk larger than the file.
header = b"RIFF" + struct.pack("<I", 0xfffffff0) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 65535, 48000, 0, 0, 16)
open(os.path.join(folder, "hostile.wav"), "wb").write(header + b"data" + struct.pack("<I", 0xfffffff0) + b"\0" * 64)
open(os.path.join(folder, "empty.wav"), "wb").close()
PY

status=0
"$APP" --report report.csv deliveries 2> progress.log || status=$?
[ "$status" -eq 1 ] || { echo "exit status $status, expected 1 (unreadable and failing files)"; cat progress.log; exit 1; }
grep -q "measured 6 files" progress.log || { echo "no progress said"; cat progress.log; exit 1; }

"$APP" --report report.json --target -16 deliveries 2> /dev/null || true

python3 - <<'PY'
import csv, json
rows = list(csv.DictReader(open("report.csv", newline="", encoding="utf-8")))
by = {r["name"]: r for r in rows}
assert len(rows) == 6, rows
assert by["loud master.wav"]["state"] == "measured" and by["loud master.wav"]["verdict"] in ("pass", "fail"), by["loud master.wav"]
assert by['mix, "final" v2.wav']["verdict"] == "fail", by['mix, "final" v2.wav']
assert by["caf\u00e9 \u266b.wav"]["duration_frames"] == "96000"
for name in ("notes.wav", "hostile.wav", "empty.wav"):
    assert by[name]["state"] == "unreadable" and by[name]["reason"], by[name]
assert by["empty.wav"]["reason"] == "the file is empty (0 bytes)"
rows = json.load(open("report.json", encoding="utf-8"))
assert len(rows) == 6 and all(r["target"].startswith("-16 LUFS") for r in rows)
lufs = [r["integrated_lufs"] for r in rows if r["state"] == "measured"]
assert len(lufs) == 3 and all(isinstance(v, float) for v in lufs), lufs
print("report read back:", len(rows), "rows")
PY

status=0
"$APP" --help > help.txt || status=$?
[ "$status" -eq 0 ] && grep -q -- "--report OUTPUT" help.txt || { echo "--help: status $status"; exit 1; }
status=0
"$APP" --report report.csv 2> usage.txt || status=$?
[ "$status" -eq 2 ] || { echo "a usage error gave status $status"; exit 1; }
echo "stand-alone report: statuses 1, 0 and 2 as they should be"
