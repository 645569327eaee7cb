#!/usr/bin/env python3
"""Writes the sound effects of the example games as small 16-bit mono WAV files
at 22,050 Hz (the mixer's own rate). Each game loads "sfx/<n>.wav" as effect n.

usage: examples/make_sounds.py   (run from anywhere; writes into examples/*/sfx/)
"""
import math
import os
import struct
import wave

RATE = 22050
HERE = os.path.dirname(os.path.abspath(__file__))


def tone(freq_from, freq_to, seconds, gain=0.35, duty=0.5, decay=6.0):
    """A pulse wave gliding from one pitch to another, with a quick attack and
    an exponential decay, so it sounds like an old console's blip."""
    n = int(RATE * seconds)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        f = freq_from + (freq_to - freq_from) * (i / max(1, n - 1))
        phase = (phase + f / RATE) % 1.0
        v = 1.0 if phase < duty else -1.0
        attack = min(1.0, i / (RATE * 0.003))
        out.append(gain * attack * math.exp(-t * decay) * v)
    return out


def seq(*parts):
    out = []
    for p in parts:
        out.extend(p)
    return out


def write(path, samples):
    fade = min(len(samples), int(RATE * 0.006))
    for i in range(fade):  # end without a click
        samples[-1 - i] *= i / fade
    data = b"".join(struct.pack("<h", int(round(max(-1.0, min(1.0, s)) * 32767))) for s in samples)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data)


def breakout():
    d = os.path.join(HERE, "breakout", "sfx")
    write(os.path.join(d, "0.wav"), tone(392, 392, 0.06, duty=0.5, decay=30))           # paddle
    write(os.path.join(d, "1.wav"), tone(784, 988, 0.07, duty=0.25, decay=30))          # brick
    write(os.path.join(d, "2.wav"), tone(262, 262, 0.03, gain=0.2, decay=40))           # wall
    write(os.path.join(d, "3.wav"), tone(620, 110, 0.45, duty=0.5, decay=3))            # ball lost
    write(os.path.join(d, "4.wav"), seq(tone(1047, 1047, 0.06, 0.3, 0.25, 20),          # bonus coin
                                        tone(1568, 1568, 0.12, 0.3, 0.25, 18)))
    write(os.path.join(d, "5.wav"), seq(*[tone(f, f, 0.08, 0.3, 0.5, 10)                 # level start
                                          for f in (523, 659, 784, 1047)]))
    write(os.path.join(d, "6.wav"), seq(*[tone(f, f * 0.97, 0.16, 0.32, 0.5, 6)          # game over
                                          for f in (392, 330, 262, 196)]))


if __name__ == "__main__":
    breakout()
