#!/usr/bin/env python3
"""Writes the seed inputs of the script fuzzer (fuzz/corpus/script/) from
readable call lists, in the input format fuzz_script.cpp decodes.

A call names its global by a 32-bit hash of the name (name_hash in
fuzz_script.cpp), so seeds never change target when the registry grows. The
callable globals are read from the engine binary itself (`ember --api`);
SPECIALS and STRINGS mirror __specials and __strings in fuzz_script.cpp: keep
them in step. Run from anywhere: python3 fuzz/script_corpus.py [EMBER]
(default EMBER: build/ember).
"""
import math
import os
import re
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

EXCLUDED = {"abort", "abort_brutal", "url", "clipboard"}


def names(ember):
    """The callable globals, as the binary's API reference lists them."""
    reference = subprocess.run([ember, "--api"], check=True, capture_output=True, text=True).stdout
    return [n for n in re.findall(r"^\| `([A-Za-z_0-9]+)` \|", reference, re.M) if n not in EXCLUDED]


def name_hash(name):
    h = 2166136261
    for c in name.encode():
        h = ((h ^ c) * 16777619) & 0xFFFFFFFF
    return h


NAN = float("nan")
INF = float("inf")
SPECIALS = [
    NAN, -NAN, INF, -INF, 1e300, -1e300, 1e-300, -0.0,
    0.5, -0.5, 1.5, 2.5, -2.5, 255.5, 0.49999999999999994, 127, 128, 255, 256, 65535, 65536, 2147483647.0,
    2147483648.0, -2147483648.0, -2147483649.0, 4294967295.0, 4294967296.0, 4294967296.5, 9007199254740993.0,
    -1, 16384, 16385, 0x4800, 163840, 1e10, -1e10, 3.4e38, 3.5e38, 1.2e-38,
]
STRINGS = [
    "", "sheet", "1", "2", "fz", "_ember_", "c1", "c2", "default", "smol", "__ember__", "w1", "w2",
    "a.png", "font.png", "missing.png", ".png", "pico8", "oxu_splendor128", "PICO8",
    "h4:0123456789ABCDEF", "4:0001020304050607", "h2:", "0:", "h:1", "h99999999999:1", "-4:00", "1:",
    "3|41=0303000|FFFF", "5|", "|", "2|20AC=0202000|F|41=FFFFFF0|", "A|41=0808FF0|00",
    "wmode", "smode", "screen", "title", "top", "trsp", "lay", "display", "focus",
    "resize", "fullscreen", "borderless", "fixed", "stretch", "intscale", "scale",
    "0x10", "  12  ", "1e400", "-7.5", "nan", "0x7FFFFFFF", "-0x80000000", "AbC", "\xff\xfe\x80",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 !?.,", "\t\n\r",
]


class Special:
    """A value of the specials table, by index (NaN cannot be looked up)."""
    def __init__(self, value):
        self.index = next(i for i, v in enumerate(SPECIALS)
                          if (math.isnan(v) and math.isnan(value) and math.copysign(1, v) == math.copysign(1, value))
                          or (not math.isnan(v) and v == value and math.copysign(1, v) == math.copysign(1, value)))


class List(list):
    pass


class Map(dict):
    pass


class Func:
    pass


def enc(v):
    if v is None:
        return bytes([0])
    if isinstance(v, bool):
        return bytes([1, int(v)])
    if isinstance(v, Special):
        return bytes([6, v.index])
    if isinstance(v, int):
        if -128 <= v < 128:
            return bytes([2, v & 255])
        if -32768 <= v < 32768:
            return bytes([3]) + struct.pack("<h", v)
        return bytes([4]) + struct.pack("<i", v)
    if isinstance(v, float):
        return bytes([5]) + struct.pack("<d", v)
    if isinstance(v, (str, bytes)):
        b = v.encode("latin-1") if isinstance(v, str) else v
        if isinstance(v, str) and v in STRINGS:
            return bytes([8, STRINGS.index(v)])
        assert len(b) < 48, v
        return bytes([10, len(b)]) + b
    if isinstance(v, List):
        return bytes([13, len(v)]) + b"".join(enc(x) for x in v)
    if isinstance(v, Map):
        return bytes([14, len(v)]) + b"".join(struct.pack("<h", k) + enc(x) for k, x in v.items())
    if isinstance(v, Func):
        return bytes([15, 1])
    raise TypeError(v)


def call(table, name, *args):
    assert len(args) <= 8 and name in table, name
    return struct.pack("<I", name_hash(name)) + bytes([len(args)]) + b"".join(enc(a) for a in args)


S = Special
SEEDS = {
    "surface_draw": [
        ("newsrf", 8, 8), ("target", "1"), ("circfill", 4, 4, 3, 7), ("print", "hi", 0, 0), ("expsrf",),
        ("srfinfo",), ("target",), ("delsrf", "1"), ("delsrf", "1"),
    ],
    "memory": [
        ("newchk", 100, "c1"), ("poke", 5, 1), ("poke4", 98, -1), ("modchk", 0), ("peek", 5),
        ("write", 0, "FF", False), ("read", 0, 10, True), ("chkinfo",), ("chunk", "_ember_"),
        ("transfer", 0, "c1", 0, 300), ("memcpy", 10, 0, 100000), ("memset", 163830, 100, 7), ("delchk", "c1"),
        ("delchk", "_ember_"),
    ],
    "png_files": [
        ("palette", "a.png"), ("newsrf", "a.png"), ("spritesheet", "1"), ("sprgrid", 2, 3), ("spr", 0, 0, 0, 9, 9),
        ("aspr", 1, 60, 60, 0.125, 2, 2, 3.0, -1.0), ("palette", "pico8"), ("palette", List([255, -1, 0x123456])),
        ("pal", Map({3: 7, 300: 1}), True), ("palette", "missing.png"),
    ],
    "fonts": [
        ("newfnt", "font.png", "ABC"), ("font", "1"), ("print", "ABCD", 0, 0), ("expfnt",), ("fntinfo",),
        ("newfnt", "3|41=0303000|FFFF", "fz", 0x4800), ("font", "fz"), ("strwidth", "AAA"), ("delfnt", "1"),
        ("delfnt", "default"), ("print", "x", 0, 0), ("font", None),
    ],
    "windows": [
        ("winspec", "screen", 64, 64), ("cls", 3), ("ember_step",), ("winspec", "smode", "stretch"),
        ("newwin", "w1", 32, 32, 2), ("window", "w1"), ("rect", -5, -5, 40, 40, 9), ("flip",),
        ("winspec", "lay", 10, 10, 100, 50), ("winspec", "title", 12), ("winspec", "trsp", 0, True),
        ("delwin", "w1"), ("delwin", "__ember__"), ("pset", 1, 1, 1), ("ember_step",),
    ],
    "extremes": [
        ("circ", 0, 0, S(NAN)), ("line", S(-INF), 0, S(INF), 5), ("spr", 0, 0, 0, S(1e300), S(1e300)),
        ("sspr", S(-2147483648.0), 0, S(4294967295.0), 8, 0, 0, S(2147483647.0), -1), ("circfill", 64, 64, S(1e10)),
        ("trifill", S(-2147483648.0), 0, S(2147483647.0), 5, 0, S(2147483647.0)), ("clip", 5, 5, S(-1e10), 3),
        ("camera", S(2147483647.0), S(-2147483648.0)), ("rectfill", 0, 0, 127, 127), ("hex", S(-1e300)),
        ("print", S(NAN), 0, 0), ("rnd", List([])), ("irnd", 0), ("pow", -8, S(0.5)),
    ],
    "time_input": [
        ("sleep", S(1e300)), ("freeze", 5), ("fpslimit", 0), ("ember_step",), ("btn", -1, 99), ("btnp", 123),
        ("btnv", 300, 0), ("require_exit",), ("sfx", 3), ("sfx_volume", S(NAN)), ("music", -1, True),
        ("ltime",), ("gtime",), ("assert", None, "x"),
    ],
    "odd_arguments": [
        ("log", Func()), ("w_log", List([1, 2])), ("newsrf", List([]), "x"), ("newsrf", "h4:0123456789ABCDEF", 7),
        ("newsrf", 65536, 65536), ("newsrf", -1, -1), ("target", 1), ("file", "fuzz.txt", "data"),
        ("file", "fuzz.txt"), ("srfshot", 2, "shot"), ("color", S(65535)), ("fillp", -1, 1),
        ("pal", 3, 7), ("pal",), ("palt", 300, True),
    ],
    # srfshot of a surface without width once indexed an empty image
    "regress_srfshot_zero_width": [("newsrf", 0, 2), ("target", "1"), ("srfshot", 1, "fuzz_shot")],
}


def main():
    table = names(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "ember"))
    out = os.path.join(HERE, "corpus", "script")
    os.makedirs(out, exist_ok=True)
    for name, calls in SEEDS.items():
        data = b"".join(call(table, *c) for c in calls)
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
