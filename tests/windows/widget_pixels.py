#!/usr/bin/env python3
"""Checks the setup dialog's own widgets in a screenshot (xwd -root).

usage: widget_pixels.py FILE LOGO PRODUCT_LINE BUTTON
Each rectangle is "LEFT TOP RIGHT BOTTOM" in screen pixels (right and bottom
exclusive), as window_probe's rect prints it. Checks, each failure a line on
standard output and exit status 1:
- the logo (a 48x96 picture: red rises upwards, blue to the right) is
  stretched into its whole frame: each corner of the frame shows the colour
  of the picture's corner, which a picture drawn at its own size would not;
- the etched product line is one shadow row directly above one highlight row;
- the button face is the owner-drawn one: its outer ring differs from the
  face inside, and the face is a gradient (its top and bottom rows differ),
  where the system's plain face is one flat colour.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xwd_pixels import load, pixel  # noqa: E402


def rgb(value):
    return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF


def brightness(value):
    return sum(rgb(value))


def check_logo(image, rect):
    left, top, right, bottom = rect
    inset = 3
    corners = {
        'top left (red)': ((left + inset, top + inset), lambda r, b: r > 200 and b < 80),
        'top right (red and blue)': ((right - 1 - inset, top + inset), lambda r, b: r > 200 and b > 200),
        'bottom left (dark)': ((left + inset, bottom - 1 - inset), lambda r, b: r < 80 and b < 80),
        'bottom right (blue)': ((right - 1 - inset, bottom - 1 - inset), lambda r, b: r < 80 and b > 200),
    }
    failures = []
    for name, ((x, y), good) in corners.items():
        r, _, b = rgb(pixel(image, x, y))
        if not good(r, b):
            failures.append(f'logo corner {name} at {x},{y} is {pixel(image, x, y):06X}')
    return failures


def check_line(image, rect):
    left, top, right, bottom = rect
    x = left + 3
    column = [pixel(image, x, y) for y in range(top, bottom)]
    background = column[0]
    pairs = [y for y in range(len(column) - 1)
             if column[y + 1] == 0xFFFFFF and brightness(column[y]) + 60 < brightness(background)]
    if len(pairs) != 1:
        shown = ' '.join(f'{c:06X}' for c in column)
        return [f'product line: expected one shadow row above one highlight row at x={x}: {shown}']
    return []


def check_button(image, rect):
    left, top, right, bottom = rect
    x = left + 6
    ring, face_top, face_bottom = (pixel(image, x, y) for y in (top, top + 4, bottom - 5))
    failures = []
    if ring == face_top:
        failures.append(f'button: the ring at {x},{top} looks like the face ({ring:06X})')
    if abs(brightness(face_top) - brightness(face_bottom)) < 8:
        failures.append(f'button: the face is flat ({face_top:06X} at the top, {face_bottom:06X} at the bottom)')
    return failures


def main():
    if len(sys.argv) != 5:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 64
    image = load(sys.argv[1])
    logo, line, button = (tuple(int(v) for v in arg.split()) for arg in sys.argv[2:])
    failures = check_logo(image, logo) + check_line(image, line) + check_button(image, button)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
