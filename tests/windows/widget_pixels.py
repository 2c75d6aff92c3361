#!/usr/bin/env python3
"""Checks the setup dialog's own widgets in a screenshot (xwd -root).

usage: widget_pixels.py FILE LOGO PRODUCT_LINE BUTTON
       widget_pixels.py --buttons FILE BUTTON [BUTTON ...]
       widget_pixels.py --same-frame FILE_A BUTTON_A FILE_B BUTTON_B
       widget_pixels.py --captions DPI FILE LINE [LINE ...]
Each rectangle is "LEFT TOP RIGHT BOTTOM" in screen pixels (right and bottom
exclusive), as window_probe's rect prints it. The first form checks the setup
dialog's widgets, --buttons only owner-drawn button faces (another dialog's
buttons at the same pixels), --same-frame that two buttons of one height show
the same frame: their three outer pixel columns on each side, top to bottom,
away from the caption and the focus mark, --captions that each etched line's
caption is drawn whole inside its control on a screen of DPI dots per inch. Checks, each failure a line on
standard output and exit status 1:
- the logo (a 48x96 picture: red rises upwards, blue to the right) is
  stretched into its whole frame: each corner of the frame shows the colour
  of the picture's corner, which a picture drawn at its own size would not;
- the etched product line is one shadow row directly above one highlight row;
- the button face is the owner-drawn one: its outer ring differs from the
  face inside, and the face is a gradient (its top and bottom rows differ),
  where the system's plain face is one flat colour;
- an etched line's caption (a text with "p", "j" or "g") shows text whose
  descenders reach as far below the baseline as the font draws them at
  that resolution: a caption taller than its control and centred on the
  line loses their last row at the control's bottom edge; and the lowest
  row of the caption leaves room for its emboss (the highlight copy one row
  lower) inside the control.
"""
import os
import sys
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xwd_pixels import load, pixel  # noqa: E402

# How deep the dialog font's "p", "j" and "g" reach below the baseline, in
# pixels at 96 DPI (2 there; a row cut off at the control's edge leaves
# 1.33 to 1.6 at 120 to 192 DPI).
MIN_DESCENDER = 1.8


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


def check_caption(image, rect, dpi):
    left, top, right, bottom = rect
    face = brightness(pixel(image, left, top))
    line_rows = (top + (bottom - top) // 2, top + (bottom - top) // 2 + 1)
    lowest = []
    for x in range(left, right):
        rows = [y for y in range(top, bottom)
                if y not in line_rows and brightness(pixel(image, x, y)) + 150 < face]
        if rows:
            lowest.append(max(rows))
    if not lowest:
        return [f'caption {rect}: no text drawn']
    # Most letters stand on the baseline; "p", "j" and "g" reach below it.
    baseline = Counter(lowest).most_common(1)[0][0]
    depth = max(lowest) - baseline
    if depth * 96 < MIN_DESCENDER * dpi:
        return [f'caption {rect}: its descenders reach {depth} pixels below the baseline '
                f'(row {baseline}) at {dpi} DPI: cut at the control\'s edge']
    # The caption is embossed: a highlight copy one row lower, which the
    # lowest dark row needs inside the control too.
    if max(lowest) >= bottom - 1:
        return [f'caption {rect}: its lowest row {max(lowest)} leaves no room for its emboss '
                f'above the control\'s bottom {bottom}']
    return []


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
    if len(args) >= 4 and args[0] == '--captions':
        dpi, image = int(args[1]), load(args[2])
        return [f for rect in args[3:] for f in check_caption(image, rectangle(rect), dpi)]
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
        print('\n'.join(__doc__.strip().splitlines()[2:6]), file=sys.stderr)
        return 64
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
