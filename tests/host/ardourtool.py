#!/usr/bin/env python3
"""Helpers for the Ardour host test.

  ardourtool.py prepare lv2|vst3 SESSION_DIR START_FRAME FRAMES PLUGIN FILE|none
        sets the session's range at 48 kHz (which Ardour's exporter renders) and puts the plug-in's
        state in its saved plug-in state: FILE in the playlist, selected, DAW sync on (none: no file)
  ardourtool.py check-export OUT.wav START_FRAME FRAMES
        the export is the frame-coded file from START_FRAME on, from its first sample
  ardourtool.py check-passthrough OUT.wav FRAMES
        the export is the test signal, unchanged: consecutive frame codes
  ardourtool.py saved-state lv2|vst3 SESSION_DIR
        prints the plug-in's state XML as the host last saved it
"""
import base64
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


def session_file(session):
    name = os.path.basename(os.path.normpath(session))
    return os.path.join(session, name + ".ardour")


def state_xml(audio_file):
    from xml.sax.saxutils import quoteattr
    if audio_file == "none":
        return '<PelkaDravish version="1"><View viewMode="0"/></PelkaDravish>'
    return ('<PelkaDravish version="1"><View viewMode="0"/><Playlist selected="0" dawSync="1">'
            '<Item path=%s/></Playlist></PelkaDravish>' % quoteattr(audio_file))


# Ardour keeps a VST3's state as a VST3 preset: a header with the class ID and the offset of a
# chunk list, the component's state, then the list ("Comp": its offset and size).
def vst3_chunk(xml, class_id):
    component = b"PelkaDravishState\n" + xml.encode("utf-8")
    head = b"VST3" + struct.pack("<i", 1) + class_id
    start = len(head) + 8
    return (head + struct.pack("<q", start + len(component)) + component + b"List"
            + struct.pack("<i", 1) + b"Comp" + struct.pack("<qq", start, len(component)))


def vst3_component(chunk):
    list_at = struct.unpack("<q", chunk[40:48])[0]
    if chunk[:4] != b"VST3" or chunk[list_at:list_at + 4] != b"List":
        sys.exit("not a VST3 preset chunk")
    count = struct.unpack("<i", chunk[list_at + 4:list_at + 8])[0]
    for k in range(count):
        entry = list_at + 8 + 20 * k
        if chunk[entry:entry + 4] == b"Comp":
            offset, size = struct.unpack("<qq", chunk[entry + 4:entry + 20])
            return chunk[offset:offset + size]
    sys.exit("no component state in the VST3 chunk")


CHUNK = re.compile(r"(<Processor [^>]*type=\"vst3\"[^>]*>.*?<chunk>)([^<]*)(</chunk>)", re.S)


def prepare(form, session, start, frames, plugin, audio_file):
    path = session_file(session)
    with open(path) as f:
        xml = f.read()
    location = ('<Locations>\n    <Location id="9999" name="session" start="a%d" end="a%d" '
                'flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>\n  </Locations>'
                % (start * SUPERCLOCK_PER_FRAME, (start + frames) * SUPERCLOCK_PER_FRAME))
    xml, count = re.subn(r"<Locations/>|<Locations>.*?</Locations>", location, xml, flags=re.S)
    if count != 1:
        sys.exit("no Locations in " + path)
    if form == "vst3":
        match = CHUNK.search(xml)
        if not match:
            sys.exit("no VST3 state in " + path)
        class_id = base64.b64decode(match.group(2))[8:40]
        chunk = base64.b64encode(vst3_chunk(state_xml(audio_file), class_id)).decode("ascii")
        xml = xml[:match.start(2)] + chunk + xml[match.end(2):]
    with open(path, "w") as f:
        f.write(xml)
    if form == "lv2":
        dawsync.write_state(state_dir(session), plugin, state_xml(audio_file))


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


def check_passthrough(path, frames):
    samples = read_frames(path)
    got = len(samples) // 2
    if got != frames:
        sys.exit("%s: %d frames, expected %d" % (path, got, frames))
    first = round(samples[0] * dawsync.CODE)
    for k in range(got):
        want = (first + k) / dawsync.CODE
        if samples[2 * k] != want or samples[2 * k + 1] != -want:
            sys.exit("%s: sample %d is (%r, %r), expected (%r, %r)"
                     % (path, k, samples[2 * k], samples[2 * k + 1], want, -want))
    print("%s: %d frames of the test signal, bit for bit" % (os.path.basename(path), got))


def juce_base64_decode(text):
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    size, _, digits = text.partition(".")
    value = 0
    for i, c in enumerate(digits):
        value |= table.index(c) << (6 * i)
    return (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def saved_state(form, session):
    if form == "vst3":
        with open(session_file(session)) as f:
            match = CHUNK.search(f.read())
        if not match:
            sys.exit("no VST3 state in the saved session")
        blob = vst3_component(base64.b64decode(match.group(2)))
    else:
        with open(os.path.join(state_dir(session), "state.ttl")) as f:
            ttl = f.read()
        match = re.search(r':StateString>\s+"([^"]*)"', ttl)
        if not match:
            sys.exit("no StateString in the saved state")
        blob = juce_base64_decode(match.group(1))
    xml = blob.split(b"\n", 1)[1]
    # JUCE's VST3 wrapper appends its own data after ours.
    print(xml[:xml.index(b"</PelkaDravish>") + len(b"</PelkaDravish>")].decode("utf-8"))


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "prepare":
        prepare(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), sys.argv[6], sys.argv[7])
    elif command == "check-export":
        check_export(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif command == "check-passthrough":
        check_passthrough(sys.argv[2], int(sys.argv[3]))
    elif command == "saved-state":
        saved_state(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
