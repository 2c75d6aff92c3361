#!/usr/bin/env python3
"""Checks that a built x86_64 Windows program carries unwind data for its code.

The x86_64 calling convention requires a function table entry (.pdata,
pointing to unwind codes in .xdata) for every function that is not a leaf:
without one the system cannot unwind through the function's frame (an
exception raised below a window procedure, a crash report, a debugger's
stack). Compilers leave only leaf functions out, so nearly all code bytes
lie inside a table entry. Reads the exception directory; runs nothing.

usage: check-unwind.py PROGRAM [MIN-COVERAGE-PERCENT]
"""
import struct
import sys

import pe_image

AMD64 = 0x8664


def check(image, minimum):
    problems = []
    if image.machine != AMD64:
        return [f'not an x86_64 program (machine {image.machine:#x})']
    rva, size = image.directory(pe_image.EXCEPTION_DIRECTORY)
    if rva == 0 or size == 0:
        return ['no exception directory: no function has unwind data']
    text = image.section('.text')
    if text is None:
        return ['no .text section']
    text_start, text_size = text[1], image.virtual_sizes['.text']
    table = image.at_rva(rva, size)
    covered = 0
    previous_end = 0
    for i in range(size // 12):
        begin, end, unwind = struct.unpack_from('<III', table, 12 * i)
        if not (text_start <= begin < end <= text_start + text_size):
            problems.append(f'entry {i} ({begin:#x}-{end:#x}) lies outside .text')
            continue
        if begin < previous_end:
            problems.append(f'entry {i} ({begin:#x}) is out of order or overlaps the one before')
        try:
            image.at_rva(unwind & ~1, 4)
        except ValueError:
            problems.append(f'entry {i}: its unwind data at {unwind:#x} lies outside every section')
        previous_end = end
        covered += end - begin
    share = 100 * covered // text_size
    print(f'check-unwind: {size // 12} functions with unwind data cover {covered} of {text_size} '
          f'code bytes ({share}%)')
    if share < minimum:
        problems.append(f'unwind data covers {share}% of the code, expected at least {minimum}%')
    return problems


def main():
    path = sys.argv[1]
    minimum = int(sys.argv[2]) if len(sys.argv) > 2 else 90
    problems = check(pe_image.load(path), minimum)
    for problem in problems:
        print(f'check-unwind: {path}: {problem}', file=sys.stderr)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
