#!/usr/bin/env python3
"""Writes the example music made without any tracker: a four-channel
ProTracker module (examples/soundboard/music/0.mod) and a standard MIDI file
(examples/soundboard/music/1.mid), both small and both our own.

usage: tools/make_music.py   (run from anywhere)
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "examples", "soundboard", "music")

# ---- the module ---------------------------------------------------------------------

# Amiga periods of octaves 1..3, C to B.
PERIODS = [
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
]
NAMES = {"c": 0, "c#": 1, "d": 2, "d#": 3, "e": 4, "f": 5, "f#": 6, "g": 7, "g#": 8, "a": 9, "a#": 10, "b": 11}


def period(note):
    """'c2' or 'f#1' to its period."""
    return PERIODS[(int(note[-1]) - 1) * 12 + NAMES[note[:-1]]]


def square(n=32, duty=0.5, level=60):
    return bytes((level if i < n * duty else -level) & 0xFF for i in range(n))


def triangle(n=32, level=90):
    out = []
    for i in range(n):
        v = 4 * i / n - 1 if i < n / 2 else 3 - 4 * i / n
        out.append(int(v * level) & 0xFF)
    return bytes(out)


def noise(n=512, level=50):
    seed, out = 12345, []
    for _ in range(n):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(((seed >> 16) % (2 * level) - level) & 0xFF)
    return bytes(out)


def cell(sample=0, note=None, effect=0, param=0):
    p = period(note) if note else 0
    return bytes([(sample & 0xF0) | (p >> 8), p & 0xFF, ((sample & 0x0F) << 4) | effect, param])


def module():
    samples = [  # name, data, looped
        ("lead", square(duty=0.25), True),
        ("bass", triangle(), True),
        ("hat", noise(), False),
    ]
    lead = "e2 g2 c3 g2 a2 g2 e2 d2 c2 e2 g2 e2 d2 c2 d2 -"
    bass = "c1 c1 a1 a1 f1 f1 g1 g1"
    rows = []
    for r in range(64):
        ch = [cell() for _ in range(4)]
        if r == 0:
            ch[3] = cell(effect=0xF, param=4)  # 4 ticks a row
        if r % 4 == 0:
            n = lead.split()[(r // 4) % 16]
            if n != "-":
                ch[0] = cell(1, n, 0xC, 40)
            ch[1] = cell(2, bass.split()[(r // 8) % 8], 0xC, 48)
        if r % 2 == 0 and r % 8 != 0:
            ch[2] = cell(3, "c3", 0xC, 12 if r % 4 else 20)
        rows.append(b"".join(ch))
    head = b"ember soundboard".ljust(20, b"\0")
    for i in range(31):
        if i < len(samples):
            name, data, looped = samples[i]
            words = len(data) // 2
            head += name.encode().ljust(22, b"\0") + struct.pack(">HBBHH", words, 0, 64, 0, words if looped else 1)
        else:
            head += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    head += bytes([1, 127]) + bytes(128) + b"M.K."
    return head + b"".join(rows) + b"".join(d for _, d, _ in samples)


# ---- the MIDI file --------------------------------------------------------------------


def varlen(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.insert(0, 0x80 | (v & 0x7F))
        v >>= 7
    return bytes(out)


def midi():
    ticks = 96  # per quarter note
    track = varlen(0) + b"\xff\x51\x03" + (400000).to_bytes(3, "big")  # 150 beats a minute
    track += varlen(0) + b"\xc0\x50"  # a square lead
    for note in [60, 64, 67, 72, 67, 64, 60]:
        track += varlen(0) + bytes([0x90, note, 100])
        track += varlen(ticks // 2) + bytes([0x80, note, 0])
    track += varlen(0) + b"\xff\x2f\x00"
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, ticks) + b"MTrk" + struct.pack(">I", len(track)) + track


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in (("0.mod", module()), ("1.mid", midi())):
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
