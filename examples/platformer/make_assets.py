#!/usr/bin/env python3
"""Writes the platformer's sprite sheet (tiles.png, in the engine's default
palette) and its level (level.tmj, a Tiled map with a background and a ground
layer). Edit the pictures and rows below and run it again, or open level.tmj
in Tiled and paint there."""
import json
import struct
import zlib

PALETTE = [0x000000, 0x1D2B53, 0x065AB5, 0x29ADFF, 0x742F29, 0xAB5236, 0xFF6E59, 0xFFCCAA, 0x125359,
           0x008751, 0x00E436, 0xA8E72E, 0xF3EF7D, 0xFFA300, 0xFF004D, 0x422136, 0x444444]

# Sprites 1 ... 10 as 8 x 8 pictures: "." is colour 0 (transparent), hex
# digits are colours, "g" is colour 16. Sprite 0 stays empty.
SPRITES = {
    1: ["AAAAAAAA", "9A9AA9A9", "54555455", "45545554", "55455545", "54555455", "45545554", "55455545"],  # grass
    2: ["54555455", "45545554", "55455545", "54555455", "45545554", "55455545", "54555455", "45545554"],  # dirt
    3: ["55555554", "55555554", "44444444", "55545555", "55545555", "44444444", "55555554", "44444444"],  # brick
    4: ["........", "..DDDD..", ".DCCDDD.", ".DCDDDD.", ".DDDDDD.", ".DDDDDD.", "..DDDD..", "........"],  # coin
    5: ["........", "........", "...g....", "...g...g", "..ggg..g", "..ggg.gg", ".ggggggg", "gggggggg"],  # spikes
    6: ["........", "........", "....777.", "..77777.", ".7777777", "77777777", ".7777777", "........"],  # cloud, left
    7: ["........", ".77.....", "7777....", "77777...", "777777..", "7777777.", "777777..", "........"],  # cloud, right
    8: ["..EEEE..", ".EEEEEE.", ".E7171..", ".E7777..", "..EEEE..", ".7EEEE7.", "..1..1..", ".11..11."],  # runner
    9: ["..EEEE..", ".EEEEEE.", ".E7171..", ".E7777..", "..EEEE..", ".7EEEE7.", "..1.1...", "..11.1.."],  # runner, step
    10: ["gEEE....", "gEEEEE..", "gEEE....", "g.......", "g.......", "g.......", "g.......", "g......."],  # goal
}

# The level, 64 x 16 cells, one character per cell.
GROUND = {".": 0, "=": 1, "#": 2, "B": 3, "o": 4, "^": 5, "F": 10}
def ground_rows():
    """The ground layer, built column by column: floor with gaps, a wall,
    spikes, brick platforms with coins above them, coins along the way and
    the goal at the far end."""
    g = [["."] * 64 for _ in range(16)]
    for x in range(64):
        if x in (10, 11, 12, 27, 28, 46, 47, 48):
            continue
        g[13][x] = "="
        g[14][x] = g[15][x] = "#"
    for x in (20, 21):
        g[11][x] = g[12][x] = "B"
    for x in (36, 37):
        g[12][x] = "^"
    for x0, x1, y in ((14, 18, 7), (31, 35, 8), (40, 44, 6), (54, 58, 8)):
        for x in range(x0, x1 + 1):
            g[y][x] = "B"
            g[y - 1][x] = "o" if x0 < x < x1 else "."
    for x, y in ((5, 11), (6, 11), (7, 11), (10, 10), (11, 9), (12, 10), (24, 12), (25, 12), (30, 12),
                 (47, 9), (51, 11), (52, 11)):
        g[y][x] = "o"
    g[12][61] = "F"
    return ["".join(r) for r in g]


GROUND_ROWS = ground_rows()
SKY = {".": 0, "<": 6, ">": 7}
SKY_ROWS = [
    "................................................................",
    "...<>.............<>....................<>..............<>......",
    "..........<>.............................................<>.....",
    "........................<>..........<>..........................",
    "................................................................",
    "..............<>...........................<>...................",
] + ["." * 64] * 10


def png(path, width, height, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(pixels[y * width:(y + 1) * width]) for y in range(height))
    plte = b"".join(struct.pack(">I", c)[1:] for c in PALETTE)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)) +
                chunk(b"PLTE", plte) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def sheet():
    w, h = 128, 32
    px = [0] * (w * h)
    for n, rows in SPRITES.items():
        ox, oy = n % 16 * 8, n // 16 * 8
        for y, row in enumerate(rows):
            for x, ch in enumerate(row):
                px[(oy + y) * w + ox + x] = 0 if ch == "." else 16 if ch == "g" else int(ch, 16)
    png("tiles.png", w, h, px)


def layer(lid, name, rows, table):
    assert len(rows) == 16 and all(len(r) == 64 for r in rows), name
    # Global tile ids: sprite n is tile n of the one tileset (firstgid 1).
    data = [table[ch] + 1 if table[ch] else 0 for row in rows for ch in row]
    return {"data": data, "height": 16, "id": lid, "name": name, "opacity": 1, "type": "tilelayer",
            "visible": True, "width": 64, "x": 0, "y": 0}


def level():
    doc = {"compressionlevel": -1, "height": 16, "infinite": False,
           "layers": [layer(1, "background", SKY_ROWS, SKY), layer(2, "ground", GROUND_ROWS, GROUND)],
           "nextlayerid": 3, "nextobjectid": 1, "orientation": "orthogonal", "renderorder": "right-down",
           "tiledversion": "1.10.2", "tileheight": 8,
           "tilesets": [{"firstgid": 1, "columns": 16, "image": "tiles.png", "imageheight": 32, "imagewidth": 128,
                         "margin": 0, "name": "tiles", "spacing": 0, "tilecount": 64, "tileheight": 8,
                         "tilewidth": 8}],
           "tilewidth": 8, "type": "map", "version": "1.10", "width": 64}
    with open("level.tmj", "w") as f:
        json.dump(doc, f, separators=(",", ":"))
        f.write("\n")


sheet()
level()
