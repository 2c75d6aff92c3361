#!/usr/bin/env python3
"""Draws the setup program's icons and writes them as resource data.

Icon 128 (the big icon, 32x32 and 16x16) and icon 133 (the small icon,
16x16): a blue box with a white arrow pointing down into it. Each image is a
16-colour bitmap with its 1-bit AND mask.

The images and the two icons' directories are written as the resources
themselves (not as .ico files), so that both icons share the one 16x16 image:
setup-32.dib and setup-16.dib are the images (resources 1 and 2 of type
RT_ICON), setup-big.grp and setup-small.grp the directories of icons 128 and
133 (type RT_GROUP_ICON) that name them.

usage: make-icons.py OUTDIR
"""
import struct
import sys


def pixel(size, x, y):
    """The colour (b, g, r, a) of one pixel of the drawing at this size."""
    s = size / 16.0
    # The box: the lower two thirds, with a darker rim.
    box = 5 * s <= y < 15 * s and 1 * s <= x < 15 * s
    rim = box and (y < 6 * s or y >= 14 * s or x < 2 * s or x >= 14 * s)
    # The arrow: a shaft and a head, centred, from the top into the box.
    cx = 8 * s
    shaft = abs(x + 0.5 - cx) < 1.5 * s and 1 * s <= y < 8 * s
    head = 7 * s <= y < 12 * s and abs(x + 0.5 - cx) < (12 * s - y)
    if shaft or head:
        return (255, 255, 255, 255)
    if rim:
        return (140, 60, 20, 255)
    if box:
        return (220, 130, 40, 255)
    return (0, 0, 0, 0)


# The drawing has four colours, so each image is a 16-colour bitmap: a
# quarter of a 32-bit one, and every Windows version reads it.
PALETTE = [(0, 0, 0, 0), (255, 255, 255, 255), (140, 60, 20, 255), (220, 130, 40, 255)]


def image(size):
    """BITMAPINFOHEADER, the 16-entry palette, bottom-up 4-bit rows, then the AND mask."""
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, 0, 0, 0, 0, 0)
    palette = b''.join(bytes((b, g, r, 0)) for b, g, r, _ in PALETTE)
    palette += bytes(4 * (16 - len(PALETTE)))
    colours = bytearray()
    mask = bytearray()
    colour_stride = ((size * 4 + 31) // 32) * 4
    mask_stride = ((size + 31) // 32) * 4
    for y in reversed(range(size)):
        row = bytearray(colour_stride)
        row_mask = bytearray(mask_stride)
        for x in range(size):
            index = PALETTE.index(pixel(size, x, y))
            row[x // 2] |= index << (4 if x % 2 == 0 else 0)
            if PALETTE[index][3] == 0:
                row_mask[x // 8] |= 0x80 >> (x % 8)
        colours += row
        mask += row_mask
    return header + palette + bytes(colours) + bytes(mask)


# Resource numbers of the images (RT_ICON), as setup.rc gives them.
IMAGE_IDS = {32: 1, 16: 2}


def directory(sizes, images):
    """An icon's directory (GRPICONDIR) naming the images by resource number."""
    out = struct.pack('<HHH', 0, 1, len(sizes))
    for s in sizes:
        out += struct.pack('<BBBBHHIH', s % 256, s % 256, 16, 0, 1, 4, len(images[s]), IMAGE_IDS[s])
    return out


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else '.'
    images = {s: image(s) for s in IMAGE_IDS}
    for s, data in images.items():
        with open(f'{out}/setup-{s}.dib', 'wb') as f:
            f.write(data)
    with open(f'{out}/setup-big.grp', 'wb') as f:
        f.write(directory([32, 16], images))
    with open(f'{out}/setup-small.grp', 'wb') as f:
        f.write(directory([16], images))


if __name__ == '__main__':
    main()
