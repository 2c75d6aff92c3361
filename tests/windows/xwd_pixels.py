#!/usr/bin/env python3
"""Reads pixels of an X window dump (xwd -root) for the screenshot checks.

usage: xwd_pixels.py FILE X,Y [X,Y ...]
Prints one line "X,Y RRGGBB" per point (hexadecimal, as 0xRRGGBB reads).
Only the true-colour dumps that Xvfb makes (24 or 32 bits per pixel, either
byte order) are read; anything else is an error (status 2).
"""
import struct
import sys


def load(path):
    data = open(path, 'rb').read()
    fields = struct.unpack_from('>25I', data, 0)
    (header_size, version, pixmap_format, depth, width, height, _xoffset, byte_order,
     _unit, _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual, red_mask,
     green_mask, blue_mask, _bits_per_rgb, _entries, ncolors) = fields[:20]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError(f'{path}: not a true-colour ZPixmap dump')
    start = header_size + 12 * ncolors
    return {
        'data': data, 'start': start, 'width': width, 'height': height,
        'bpp': bits_per_pixel // 8, 'stride': bytes_per_line,
        'little': byte_order == 0, 'masks': (red_mask, green_mask, blue_mask),
    }


def channel(value, mask):
    shift = (mask & -mask).bit_length() - 1
    return (value & mask) >> shift


def pixel(image, x, y):
    if not (0 <= x < image['width'] and 0 <= y < image['height']):
        raise ValueError(f'point {x},{y} outside the {image["width"]}x{image["height"]} dump')
    at = image['start'] + y * image['stride'] + x * image['bpp']
    raw = image['data'][at:at + image['bpp']]
    value = int.from_bytes(raw, 'little' if image['little'] else 'big')
    r, g, b = (channel(value, m) for m in image['masks'])
    return (r << 16) | (g << 8) | b


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 64
    try:
        image = load(sys.argv[1])
        for point in sys.argv[2:]:
            x, y = (int(v) for v in point.split(','))
            print(f'{x},{y} {pixel(image, x, y):06X}')
    except (OSError, ValueError, struct.error) as error:
        print(f'xwd_pixels: {error}', file=sys.stderr)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main())
