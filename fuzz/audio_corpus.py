#!/usr/bin/env python3
"""Writes the seed inputs of the sound file fuzzer (fuzz/corpus/audio/): small
WAV, AIFF, AIFF-C, 8SVX and VOC files of every coding the loaders know, a few
broken headers, and music of every listed format. Run from anywhere:
python3 fuzz/audio_corpus.py
"""
import math
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "audio")


def pad(body):
    return body + b"\0" if len(body) % 2 else body


def chunk_le(cid, body):
    return cid + struct.pack("<I", len(body)) + pad(body)


def chunk_be(cid, body):
    return cid + struct.pack(">I", len(body)) + pad(body)


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def fmt(tag, channels, rate, align, bits, extra=b""):
    return chunk_le(b"fmt ", struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits) + extra)


def tone(frames, bits=16, channels=1):
    out = bytearray()
    for i in range(frames):
        v = math.sin(2 * math.pi * 440 * i / 22050)
        for _ in range(channels):
            if bits == 8:
                out += struct.pack("B", int(128 + 100 * v))
            elif bits == 16:
                out += struct.pack("<h", int(12000 * v))
            else:
                out += struct.pack("<f", 0.4 * v)
    return bytes(out)


def form(kind, *chunks):
    body = kind + b"".join(chunks)
    return b"FORM" + struct.pack(">I", len(body)) + body


def extended(rate):
    e = int(math.floor(math.log2(rate)))
    return struct.pack(">HQ", 16383 + e, int(rate * 2 ** (63 - e)))


def comm(channels, frames, bits, rate, compression=b""):
    return chunk_be(b"COMM", struct.pack(">HIH", channels, frames, bits) + extended(rate) + compression)


def voc(*blocks):
    return b"Creative Voice File\x1a" + struct.pack("<HHH", 26, 0x010A, 0x1129) + b"".join(blocks) + b"\0"


def block(kind, body):
    return bytes([kind]) + struct.pack("<I", len(body))[:3] + body


be16 = tone(200)
be16 = b"".join(be16[i + 1:i + 2] + be16[i:i + 1] for i in range(0, len(be16), 2))
guid_pcm = struct.pack("<IHH", 1, 0, 0x10) + b"\x80\x00\x00\xaa\x00\x38\x9b\x71"

SEEDS = {
    "wav_pcm8_mono": riff(fmt(1, 1, 11025, 1, 8), chunk_le(b"data", tone(200, 8))),
    "wav_pcm16_stereo": riff(fmt(1, 2, 22050, 4, 16), chunk_le(b"data", tone(200, 16, 2))),
    "wav_float32": riff(fmt(3, 1, 44100, 4, 32), chunk_le(b"data", tone(200, 32))),
    "wav_extensible": riff(fmt(0xFFFE, 1, 22050, 2, 16, struct.pack("<HHI", 22, 16, 4) + guid_pcm),
                           chunk_le(b"data", tone(200))),
    "wav_ima_adpcm": riff(fmt(0x11, 1, 22050, 256, 4, struct.pack("<HH", 2, 505)),
                          chunk_le(b"fact", struct.pack("<I", 505)), chunk_le(b"data", bytes(256))),
    "wav_alaw": riff(fmt(6, 1, 8000, 1, 8), chunk_le(b"data", bytes(range(256)))),
    "wav_tags_and_loop": riff(fmt(1, 1, 22050, 2, 16),
                              chunk_le(b"LIST", b"INFOINAM" + struct.pack("<I", 6) + b"tunes\0"),
                              chunk_le(b"smpl", bytes(28) + struct.pack("<II", 1, 0) + struct.pack("<6I", 0, 0, 10, 150, 0, 0)),
                              chunk_le(b"data", tone(200))),
    "wav_no_channels": riff(fmt(1, 0, 22050, 2, 16), chunk_le(b"data", tone(200))),
    "wav_one_hertz": riff(fmt(1, 1, 1, 2, 16), chunk_le(b"data", tone(200))),
    "aiff_pcm16": form(b"AIFF", comm(1, 200, 16, 22050), chunk_be(b"SSND", bytes(8) + be16)),
    "aifc_sowt": form(b"AIFC", chunk_be(b"FVER", struct.pack(">I", 0xA2805140)),
                      comm(1, 200, 16, 22050, b"sowt\0\0"), chunk_be(b"SSND", bytes(8) + tone(200))),
    "8svx": form(b"8SVX", chunk_be(b"VHDR", bytes(12) + struct.pack(">H", 8000) + bytes(6)),
                 chunk_be(b"BODY", tone(200, 8))),
    "voc_pcm8": voc(block(1, bytes([131, 0]) + tone(200, 8))),
    "voc_pcm16_silence": voc(block(9, struct.pack("<IBBH", 11025, 16, 1, 4) + bytes(4) + tone(100)),
                             block(3, struct.pack("<HB", 99, 165))),
    "voc_extended_stereo": voc(block(8, struct.pack("<HBB", 65536 - 256000000 // 22050, 0, 1)),
                               block(1, bytes([0, 0]) + tone(100, 8, 2))),
}

# Music: a bare header of each format the engine passes to the mixer, the
# example module and MIDI piece, and content that crashes or hangs the
# tracker library (a GUS patch, ABC notation).
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def read(*path):
    with open(os.path.join(ROOT, *path), "rb") as f:
        return f.read()


SEEDS.update({
    "ogg_vorbis_head": b"OggS\0\2" + bytes(22) + b"\x01vorbis" + bytes(40),
    "ogg_opus_head": b"OggS\0\2" + bytes(22) + b"OpusHead\x01\x02" + bytes(40),
    "flac_head": b"fLaC\x80\0\0\x22" + bytes(34),
    "mp3_id3": b"ID3\x04\0\0\0\0\0\0" + b"\xff\xfb\x90\x64" + bytes(413),
    "mp3_frame": b"\xff\xfb\x90\x64" + bytes(413),
    "xm_head": b"Extended Module: " + b"tune".ljust(20) + b"\x1a" + b"FastTracker v2.00   " + struct.pack("<HI", 0x104, 276) + bytes(60),
    "it_head": b"IMPM" + b"tune".ljust(26, b"\0") + bytes(64),
    "s3m_head": b"tune".ljust(28, b"\0") + b"\x1a\x10" + bytes(14) + b"SCRM" + bytes(48),
    "mod_example": read("examples", "soundboard", "music", "0.mod"),
    "mid_example": read("examples", "soundboard", "music", "1.mid"),
    "gus_patch": read("tests", "fixtures", "audio_hostile", "music", "0.mod"),
    "abc_notation": read("tests", "fixtures", "audio_hostile", "music", "1.it"),
})

os.makedirs(OUT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
print("wrote %d seeds to %s" % (len(SEEDS), OUT))
