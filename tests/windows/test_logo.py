#!/usr/bin/env python3
"""Writes the dialog tests' logo: a 48x96 24-bit picture whose red rises to
the right and blue downwards, so that a stretched copy is easy to recognise
at its corners (widget_pixels.py checks them).

usage: test_logo.py FILE
"""
import struct
import sys


def logo_bmp():
    w, h = 48, 96
    row = (w * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(h):
        line = bytearray()
        for x in range(w):
            line += bytes((255 * x // w, 40, 255 * y // h))
        pixels += line + bytes(row - len(line))
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


if __name__ == '__main__':
    with open(sys.argv[1], 'wb') as f:
        f.write(logo_bmp())
