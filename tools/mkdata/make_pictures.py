#!/usr/bin/env python3
"""Draws the event-kind pictures of BITMAPS.DB as 16 x 16 PNG files.

Run from the source tree: tools/mkdata/make_pictures.py data/bitmaps
Each picture is a character grid; every character picks a colour of PALETTE
('.' is transparent). Uses only the standard library (zlib, struct).
"""
import os
import struct
import sys
import zlib

PALETTE = {
    ".": (0, 0, 0, 0),
    "k": (32, 32, 32, 255),
    "s": (150, 150, 150, 255),
    "w": (255, 255, 255, 255),
    "r": (200, 40, 40, 255),
    "g": (40, 150, 60, 255),
    "b": (40, 90, 190, 255),
    "l": (150, 190, 240, 255),
    "y": (250, 220, 90, 255),
    "o": (235, 140, 40, 255),
}

PICTURES = {
    "call": [
        "................",
        "................",
        "..kkkkkkkkkkkk..",
        ".krrrrrrrrrrrrk.",
        ".krrkkkrrkkkrrk.",
        ".krk...kk...krk.",
        ".kk..kkkkkk..kk.",
        "....krrrrrrk....",
        "...krrkrrkrrk...",
        "...krrrrrrrrk...",
        "..krrkrrkrrkrk..",
        "..krrrrrrrrrrk..",
        "..krrkrrkrrkrk..",
        "..krrrrrrrrrrk..",
        "..kkkkkkkkkkkk..",
        "................",
    ],
    "attempt": [
        "...........o....",
        ".........o..o...",
        "..kkkkkk..o..o..",
        ".krrrrrrk..o..o.",
        ".krrkkkrrk......",
        ".krk...krk......",
        ".kk..kkkkkk.....",
        "....krrrrrrk....",
        "...krrkrrkrrk...",
        "...krrrrrrrrk...",
        "..krrkrrkrrkrk..",
        "..krrrrrrrrrrk..",
        "..krrkrrkrrkrk..",
        "..krrrrrrrrrrk..",
        "..kkkkkkkkkkkk..",
        "................",
    ],
    "meeting": [
        "................",
        "...kkk....kkk...",
        "..kyyyk..kyyyk..",
        "..kyyyk..kyyyk..",
        "..kyyyk..kyyyk..",
        "...kkk....kkk...",
        "..kbbbk..kgggk..",
        ".kbbbbbkkgggggk.",
        ".kbbbbbkkgggggk.",
        ".kbkbbbkkgggkgk.",
        ".kbkbbbkkgggkgk.",
        ".kkkbbbkkgggkkk.",
        "...kbkbk.kgkgk..",
        "...kbkbk.kgkgk..",
        "...kkkkk.kkkkk..",
        "................",
    ],
    "to-do": [
        "................",
        "..............g.",
        ".............gg.",
        ".kkkkkkkkkk.gg..",
        ".kwwwwwwwwkgg...",
        ".kwwwwwwwgggk...",
        ".kwwwwwwggwwk...",
        ".kwggwwggwwwk...",
        ".kwgggggwwwwk...",
        ".kwwgggwwwwwk...",
        ".kwwwgwwwwwwk...",
        ".kwwwwwwwwwwk...",
        ".kwwwwwwwwwwk...",
        ".kkkkkkkkkkkk...",
        "................",
        "................",
    ],
    "letter": [
        "................",
        "................",
        "................",
        "kkkkkkkkkkkkkkkk",
        "kkwwwwwwwwwwwwkk",
        "kwkwwwwwwwwwwkwk",
        "kwwkwwwwwwwwkwwk",
        "kwwwkwwwwwwkwwwk",
        "kwwwwkwwwwkwwwwk",
        "kwwwkwkkkkwkwwwk",
        "kwwkwwwwwwwwkwwk",
        "kwkwwwwwwwwwwkwk",
        "kkwwwwwwwwwwwwkk",
        "kkkkkkkkkkkkkkkk",
        "................",
        "................",
    ],
    "note": [
        "...k..k..k..k...",
        "..kskkskkskkskk.",
        "..kykkykkykkykk.",
        "..kyyyyyyyyyyyk.",
        "..kybbbbbbbbbyk.",
        "..kyyyyyyyyyyyk.",
        "..kybbbbbbbbbyk.",
        "..kyyyyyyyyyyyk.",
        "..kybbbbbbbbyyk.",
        "..kyyyyyyyyyyyk.",
        "..kybbbbbbbbbyk.",
        "..kyyyyyyyyyyyk.",
        "..kybbbbbyyyyyk.",
        "..kyyyyyyyyyyyk.",
        "..kkkkkkkkkkkkk.",
        "................",
    ],
}


def png(rows):
    height = len(rows)
    width = len(rows[0])
    raw = bytearray()
    for row in rows:
        assert len(row) == width, row
        raw.append(0)  # filter: none
        for ch in row:
            raw.extend(PALETTE[ch])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else "data/bitmaps"
    os.makedirs(target, exist_ok=True)
    for name, rows in PICTURES.items():
        with open(os.path.join(target, name + ".png"), "wb") as f:
            f.write(png(rows))


if __name__ == "__main__":
    main()
