#!/usr/bin/env python3
"""Helpers for the Ardour host test.

  ardourtool.py prepare SESSION_DIR START_FRAME FRAMES URI FILE
        sets the session's range at 48 kHz (which Ardour's exporter renders) and puts the plug-in's
        state in its saved plug-in state: FILE in the playlist, selected, DAW sync on
  ardourtool.py check-export OUT.wav START_FRAME FRAMES
        the export is the frame-coded file from START_FRAME on, from its first sample
  ardourtool.py saved-state SESSION_DIR
        prints the plug-in's state XML as the host last saved it
"""
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dawsync  # noqa: E402

SUPERCLOCK_PER_FRAME = 282240000 // 48000  # Ardour 7's time unit, 282240000 ticks a second


def state_dir(session):
    found = [root for root, _, files in os.walk(os.path.join(session, "plugins")) if "state.ttl" in files]
    if not found:
        sys.exit("no saved plug-in state in " + session)
    return sorted(found)[-1]


def prepare(session, start, frames, uri, audio_file):
    name = os.path.basename(os.path.normpath(session))
    path = os.path.join(session, name + ".ardour")
    with open(path) as f:
        xml = f.read()
    location = ('<Locations>\n    <Location id="9999" name="session" start="a%d" end="a%d" '
                'flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>\n  </Locations>'
                % (start * SUPERCLOCK_PER_FRAME, (start + frames) * SUPERCLOCK_PER_FRAME))
    xml, count = re.subn(r"<Locations/>|<Locations>.*?</Locations>", location, xml, flags=re.S)
    if count != 1:
        sys.exit("no Locations in " + path)
    with open(path, "w") as f:
        f.write(xml)
    dawsync.state(state_dir(session), uri, audio_file)


def read_frames(path):
    with open(path, "rb") as f:
        blob = f.read()
    at, fmt = 12, None
    while at + 8 <= len(blob):
        cid, size = blob[at:at + 4], struct.unpack("<I", blob[at + 4:at + 8])[0]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", blob[at + 8:at + 24])
        if cid == b"data":
            data = blob[at + 8:at + 8 + size]
            if fmt is None or fmt[0] not in (3, 0xFFFE) or fmt[1] != 2 or fmt[5] != 32:
                sys.exit("the export is not stereo 32-bit float: %r" % (fmt,))
            return struct.unpack("<%df" % (len(data) // 4), data)
        at += 8 + size + (size & 1)
    sys.exit("no data in " + path)


def check_export(path, start_frame, frames):
    samples = read_frames(path)
    got = len(samples) // 2
    if got != frames:
        sys.exit("%s: %d frames, expected %d" % (path, got, frames))
    for k in range(got):
        left, right = samples[2 * k], samples[2 * k + 1]
        want = (start_frame + k + 1) / dawsync.CODE
        if left != want or right != -want:
            what = "silence" if left == 0.0 and right == 0.0 else "frame %d" % (round(left * dawsync.CODE) - 1)
            sys.exit("%s: sample %d is %s, expected frame %d" % (path, k, what, start_frame + k))
    print("%s: %d frames, the file from frame %d exactly" % (os.path.basename(path), got, start_frame))


def juce_base64_decode(text):
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    size, _, digits = text.partition(".")
    value = 0
    for i, c in enumerate(digits):
        value |= table.index(c) << (6 * i)
    return (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def saved_state(session):
    with open(os.path.join(state_dir(session), "state.ttl")) as f:
        ttl = f.read()
    match = re.search(r':StateString>\s+"([^"]*)"', ttl)
    if not match:
        sys.exit("no StateString in the saved state")
    blob = juce_base64_decode(match.group(1))
    print(blob.split(b"\n", 1)[1].decode("utf-8"))


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "prepare":
        prepare(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], sys.argv[6])
    elif command == "check-export":
        check_export(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif command == "saved-state":
        saved_state(sys.argv[2])
    else:
        sys.exit(__doc__)
