#!/usr/bin/env python3
"""Float WAV fixtures for the host tests.

  wavtool.py make OUT.wav            stereo 48 kHz float: 0.5 s silence, 2 s of signal
                                     with quiet detail, 1 s silence
  wavtool.py compare IN.wav OUT.wav  passes when OUT is IN delayed by a whole number of
                                     samples, bit for bit; prints the delay
"""
import math
import random
import struct
import sys

RATE = 48000


def write_float_wav(path, frames):
    data = b"".join(struct.pack("<ff", l, r) for l, r in frames)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16,
                         3, 2, RATE, RATE * 8, 8, 32, b"data", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


def read_float_wav(path):
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a WAV file")
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(blob):
        cid, size = struct.unpack("<4sI", blob[pos:pos + 8])
        body = blob[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif cid == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt is None or data is None:
        raise SystemExit(f"{path}: no fmt or data chunk")
    tag, channels, rate, _, _, bits = fmt
    if tag not in (3, 0xFFFE) or bits != 32 or channels != 2:
        raise SystemExit(f"{path}: expected stereo 32-bit float, got tag {tag}, {channels} ch, {bits} bit")
    count = len(data) // 8
    values = struct.unpack("<%df" % (count * 2), data[:count * 8])
    return [(values[2 * i], values[2 * i + 1]) for i in range(count)]


def make(path):
    rng = random.Random(7)
    frames = [(0.0, 0.0)] * (RATE // 2)
    for n in range(2 * RATE):
        t = n / RATE
        # A tone with quiet detail riding on it: noise around -120 dB and single
        # tiny values, which any gain stage, dither or conversion would alter.
        l = 0.5 * math.sin(2 * math.pi * 441.0 * t) + rng.uniform(-1e-6, 1e-6)
        r = 0.25 * math.sin(2 * math.pi * 1234.5 * t + 0.3) + (3e-8 if n % 97 == 0 else 0.0)
        frames.append((struct.unpack("<f", struct.pack("<f", l))[0], struct.unpack("<f", struct.pack("<f", r))[0]))
    frames += [(0.0, 0.0)] * RATE
    write_float_wav(path, frames)


def compare(reference_path, recorded_path):
    ref = read_float_wav(reference_path)
    out = read_float_wav(recorded_path)
    first = next(i for i, f in enumerate(ref) if f != (0.0, 0.0))
    last = max(i for i, f in enumerate(ref) if f != (0.0, 0.0))
    starts = [i for i, f in enumerate(out) if f != (0.0, 0.0)]
    if not starts:
        raise SystemExit("recording is silent")
    delay = starts[0] - first
    if delay < 0:
        raise SystemExit(f"recording starts before the signal (delay {delay})")
    if delay + last >= len(out):
        raise SystemExit(f"recording too short for delay {delay}")
    mismatches = [i for i in range(first, last + 1) if out[i + delay] != ref[i]]
    if mismatches:
        i = mismatches[0]
        raise SystemExit(f"{len(mismatches)} frames differ; first at {i}: {ref[i]} vs {out[i + delay]}")
    trailing = [f for f in out[delay + last + 1:] if f != (0.0, 0.0)]
    if trailing:
        raise SystemExit(f"{len(trailing)} non-silent frames after the signal")
    print(f"bit-exact over {last - first + 1} frames, delay {delay} frames")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "compare":
        compare(sys.argv[2], sys.argv[3])
    else:
        raise SystemExit(__doc__)
