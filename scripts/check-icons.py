#!/usr/bin/env python3
"""Checks the icons inside a built setup.exe as Windows will load them.

The icon directories (RT_GROUP_ICON 128 and 133) and their images (RT_ICON)
are written as raw resources, so nothing but this check sees whether a
directory names images that exist, with their real sizes and formats.
Reads the PE file's resource section; runs nothing.

usage: check-icons.py PROGRAM
"""
import struct
import sys

import pe_image

RT_ICON = 3
RT_GROUP_ICON = 14
# Icon 128: the big icon with a small version; icon 133: the small icon.
EXPECTED = {128: [32, 16], 133: [16]}


def check(path):
    problems = []
    found = pe_image.load(path).resources()
    for group, sizes in EXPECTED.items():
        directory = found.get((RT_GROUP_ICON, group))
        if directory is None:
            problems.append(f'icon {group} is missing')
            continue
        reserved, kind, count = struct.unpack_from('<HHH', directory)
        if (reserved, kind) != (0, 1) or len(directory) != 6 + 14 * count:
            problems.append(f'icon {group}: not an icon directory')
            continue
        listed = []
        for i in range(count):
            w, h, colours, _, planes, bits, size, image_id = struct.unpack_from('<BBBBHHIH', directory, 6 + 14 * i)
            listed.append(w or 256)
            data = found.get((RT_ICON, image_id))
            if data is None:
                problems.append(f'icon {group}: image {image_id} is missing')
                continue
            if len(data) != size:
                problems.append(f'icon {group}: image {image_id} has {len(data)} bytes, the directory says {size}')
            header, width, height, image_planes, image_bits = struct.unpack_from('<IiiHH', data)
            if (header, width, height, image_planes, image_bits) != (40, w or 256, 2 * (h or 256), planes, bits):
                problems.append(f'icon {group}: image {image_id} is not the {w}x{h} {bits}-bit image listed')
        if listed != sizes:
            problems.append(f'icon {group}: sizes {listed}, expected {sizes}')
    return problems


def main():
    problems = check(sys.argv[1])
    for problem in problems:
        print(f'check-icons: {sys.argv[1]}: {problem}', file=sys.stderr)
    if not problems:
        print(f'check-icons: {sys.argv[1]}: icons 128 and 133 are complete')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
