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

RT_ICON = 3
RT_GROUP_ICON = 14
# Icon 128: the big icon with a small version; icon 133: the small icon.
EXPECTED = {128: [32, 16], 133: [16]}


def sections(image):
    pe = struct.unpack_from('<I', image, 0x3C)[0]
    if image[pe:pe + 4] != b'PE\0\0':
        raise ValueError('not a PE file')
    count, optional_size = struct.unpack_from('<H12xH', image, pe + 6)
    magic = struct.unpack_from('<H', image, pe + 24)[0]
    directories = pe + 24 + (96 if magic == 0x10B else 112)
    resource_rva, _ = struct.unpack_from('<II', image, directories + 2 * 8)
    table = pe + 24 + optional_size
    found = []
    for i in range(count):
        virtual_size, rva, raw_size, raw_offset = struct.unpack_from('<8xIIII', image, table + 40 * i)
        found.append((rva, max(virtual_size, raw_size), raw_offset))
    return resource_rva, found


def at_rva(image, layout, rva, size):
    for start, length, raw in layout:
        if start <= rva and rva + size <= start + length:
            return image[raw + rva - start:raw + rva - start + size]
    raise ValueError(f'RVA {rva:#x} is outside every section')


def resources(image):
    """{(type, name): data} for numbered types and names, first language."""
    root_rva, layout = sections(image)
    if root_rva == 0:
        raise ValueError('no resource section')
    base = [s for s in layout if s[0] <= root_rva < s[0] + s[1]][0]
    rsrc = image[base[2] + root_rva - base[0]:base[2] + base[1]]

    def entries(offset):
        named, numbered = struct.unpack_from('<12xHH', rsrc, offset)
        for i in range(named + numbered):
            ident, target = struct.unpack_from('<II', rsrc, offset + 16 + 8 * i)
            yield ident, target

    found = {}
    for kind, kind_dir in entries(0):
        for name, name_dir in entries(kind_dir & 0x7FFFFFFF):
            _, leaf = next(entries(name_dir & 0x7FFFFFFF))
            data_rva, size = struct.unpack_from('<II', rsrc, leaf)
            found[(kind, name)] = at_rva(image, layout, data_rva, size)
    return found


def check(path):
    problems = []
    found = resources(open(path, 'rb').read())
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
