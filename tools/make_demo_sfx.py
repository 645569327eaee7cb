#!/usr/bin/env python3
"""Writes the demo's sound effect: a short two-note chime, 16-bit mono WAV at
22,050 Hz (the mixer's own rate, so it plays without resampling).

usage: tools/make_demo_sfx.py [OUT]   (default examples/demo/sfx/0.wav)
"""
import math
import struct
import sys
import wave

RATE = 22050


def note(freq, seconds, start_gain):
    """A soft bell tone: fundamental plus a quiet octave, quick attack, decay."""
    n = int(RATE * seconds)
    out = []
    for i in range(n):
        t = i / RATE
        attack = min(1.0, i / (RATE * 0.004))
        decay = math.exp(-t * 28.0)
        v = math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(4 * math.pi * freq * t)
        out.append(start_gain * attack * decay * v / 1.3)
    return out


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "examples/demo/sfx/0.wav"
    # E6 then B6, the second note overlapping the tail of the first.
    a = note(1318.5, 0.15, 0.55)
    b = note(1975.5, 0.10, 0.45)
    offset = int(RATE * 0.05)
    samples = a[:]
    for i, v in enumerate(b):
        samples[offset + i] += v
    # Fade the last few milliseconds so the sound ends without a click.
    fade = int(RATE * 0.01)
    for i in range(fade):
        samples[-1 - i] *= i / fade
    data = b"".join(struct.pack("<h", int(round(max(-1.0, min(1.0, s)) * 32767))) for s in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data)


if __name__ == "__main__":
    main()
