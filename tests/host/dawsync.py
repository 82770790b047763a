#!/usr/bin/env python3
"""Fixtures and the check for the DAW-sync host test.

  dawsync.py coded OUT.wav SECONDS      stereo 48 kHz float WAV whose every sample tells
                                        its frame: left (frame + 1) / 2^20, right minus that
  dawsync.py state DIR URI FILE         a jalv state directory: the plug-in with FILE in its
                                        playlist, selected, and DAW sync on
  dawsync.py check RECORD FILE_FRAMES   checks what jack_transport_probe recorded
  dawsync.py write-state DIR URI XML    a jalv state directory holding this state XML
"""
import struct
import sys

RATE = 48000
CODE = float(1 << 20)
# After the host jumps, the file's audio at the new place must arrive within this.
MAX_GAP = RATE // 20  # 50 ms


def coded(path, seconds):
    frames = int(seconds * RATE)
    data = bytearray()
    for n in range(frames):
        v = (n + 1) / CODE
        data += struct.pack("<ff", v, -v)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16,
                         3, 2, RATE, RATE * 8, 8, 32, b"data", len(data))
    with open(path, "wb") as f:
        f.write(header + bytes(data))


def juce_base64(blob):
    """JUCE's MemoryBlock::toBase64Encoding: the size, a dot, then 6-bit groups of the
    bytes read as one little-endian number, in JUCE's own alphabet."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    value = int.from_bytes(blob, "little")
    count = (len(blob) * 8 + 5) // 6
    return str(len(blob)) + "." + "".join(table[(value >> (6 * i)) & 63] for i in range(count))


def state(directory, uri, audio_file):
    from xml.sax.saxutils import quoteattr
    write_state(directory, uri, '<PelkaDravish version="1"><View viewMode="0"/>'
                '<Playlist selected="0" dawSync="1"><Item path=%s/></Playlist></PelkaDravish>' % quoteattr(audio_file))


def write_state(directory, uri, xml):
    """A jalv state directory holding the plug-in's state blob with this XML."""
    import os
    os.makedirs(directory, exist_ok=True)
    blob = b"PelkaDravishState\n" + xml.encode("utf-8")
    prefixes = ("@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n")
    with open(os.path.join(directory, "manifest.ttl"), "w") as f:
        f.write(prefixes + "<state.ttl>\n    a pset:Preset ;\n    lv2:appliesTo <%s> ;\n"
                "    rdfs:seeAlso <state.ttl> .\n" % uri)
    with open(os.path.join(directory, "state.ttl"), "w") as f:
        f.write(prefixes + "<>\n    a pset:Preset ;\n    lv2:appliesTo <%s> ;\n    state:state [\n"
                "        <%s:StateString> \"%s\"\n    ] .\n" % (uri, uri, juce_base64(blob)))


def check(record_path, file_frames):
    with open(record_path, "rb") as f:
        blob = f.read()
    period, cycles = struct.unpack("<ii", blob[:8])
    size = 5 + 8 * period
    problems, gaps, exact = [], [], 0
    previous_end = None  # where the file would continue if nothing moved
    resumed_at = None
    waiting_since = None  # frames of silence since a jump, while the new place decodes

    for c in range(cycles):
        base = 8 + c * size
        rolling, frame = struct.unpack("<BI", blob[base:base + 5])
        left = struct.unpack("<%df" % period, blob[base + 5:base + 5 + 4 * period])
        right = struct.unpack("<%df" % period, blob[base + 5 + 4 * period:base + size])

        if not rolling:
            if any(v != 0.0 for v in left + right):
                problems.append(f"cycle {c}: audio while the transport is stopped")
            if previous_end is not None:
                resumed_at = previous_end
            previous_end = None
            continue

        if frame != previous_end:
            # A jump (start or locate): a short gap is allowed unless it resumes where it stopped.
            waiting_since = 0 if frame != resumed_at else None
        resumed_at = None

        for i in range(period):
            expected = frame + i
            got = round(left[i] * CODE) - 1
            if -got - 2 != round(right[i] * CODE) - 1:
                problems.append(f"cycle {c} sample {i}: channels disagree")
                break
            if expected >= file_frames:
                if got != -1:
                    problems.append(f"cycle {c} sample {i}: frame {got} past the file's end (host {expected})")
                    break
                continue
            if got == -1 and waiting_since is not None:
                waiting_since += 1
                continue
            if got != expected:
                problems.append(f"cycle {c} sample {i}: frame {got}, host at {expected}")
                break
            if waiting_since is not None:
                gaps.append(waiting_since)
                waiting_since = None
            exact += 1
        previous_end = frame + period

    if gaps and max(gaps) > MAX_GAP:
        problems.append(f"longest silence after a jump: {max(gaps)} frames (at most {MAX_GAP})")
    if exact < RATE:
        problems.append(f"only {exact} frames of file audio checked")
    if problems:
        raise SystemExit("\n".join(problems[:20]))
    print(f"{exact} frames sample-exact against the host; silence after jumps: {gaps} frames")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "coded":
        coded(sys.argv[2], float(sys.argv[3]))
    elif len(sys.argv) == 5 and sys.argv[1] == "state":
        state(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 5 and sys.argv[1] == "write-state":
        write_state(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 4 and sys.argv[1] == "check":
        check(sys.argv[2], int(sys.argv[3]))
    else:
        raise SystemExit(__doc__)
