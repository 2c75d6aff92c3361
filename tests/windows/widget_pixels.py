#!/usr/bin/env python3
"""Checks the setup dialog's own widgets in a screenshot (xwd -root).

usage: widget_pixels.py FILE LOGO PRODUCT_LINE BUTTON
       widget_pixels.py --buttons FILE BUTTON [BUTTON ...]
       widget_pixels.py --same-frame FILE_A BUTTON_A FILE_B BUTTON_B
Each rectangle is "LEFT TOP RIGHT BOTTOM" in screen pixels (right and bottom
exclusive), as window_probe's rect prints it. The first form checks the setup
dialog's widgets, --buttons only owner-drawn button faces (another dialog's
buttons at the same pixels), --same-frame that two buttons of one height show
the same frame: their three outer pixel columns on each side, top to bottom,
away from the caption and the focus mark. Checks, each failure a line on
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


def frame_columns(image, rect):
    left, top, right, bottom = rect
    columns = [*range(left, left + 3), *range(right - 3, right)]
    return [[pixel(image, x, y) for y in range(top, bottom)] for x in columns]


def check_same_frame(image_a, rect_a, image_b, rect_b):
    if rect_a[3] - rect_a[1] != rect_b[3] - rect_b[1]:
        return [f'frames: the buttons differ in height ({rect_a} and {rect_b})']
    a, b = frame_columns(image_a, rect_a), frame_columns(image_b, rect_b)
    failures = []
    for index, (column_a, column_b) in enumerate(zip(a, b)):
        rows = [y for y, (pa, pb) in enumerate(zip(column_a, column_b)) if pa != pb]
        if rows:
            y = rows[0]
            failures.append(f'frames: outer column {index} differs in {len(rows)} rows, first at row {y}: '
                            f'{column_a[y]:06X} and {column_b[y]:06X}')
    return failures


def rectangle(arg):
    return tuple(int(v) for v in arg.split())


def run(args):
    if len(args) >= 3 and args[0] == '--buttons':
        image = load(args[1])
        return [f for rect in args[2:] for f in check_button(image, rectangle(rect))]
    if len(args) == 5 and args[0] == '--same-frame':
        return check_same_frame(load(args[1]), rectangle(args[2]), load(args[3]), rectangle(args[4]))
    if len(args) == 4 and not args[0].startswith('--'):
        image = load(args[0])
        logo, line, button = (rectangle(arg) for arg in args[1:])
        return check_logo(image, logo) + check_line(image, line) + check_button(image, button)
    return None


def main():
    failures = run(sys.argv[1:])
    if failures is None:
        print('\n'.join(__doc__.strip().splitlines()[2:5]), file=sys.stderr)
        return 64
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
