#!/usr/bin/env python3
"""Inputs that make a block-sorting compressor's rotation sort slow.

usage: bench/worstcase-gen.py OUTDIR [SHAPE...]    (default: every shape)
       bench/worstcase-gen.py --list

Writes one file per shape into OUTDIR. The compressor turns its input into
blocks through a run-length pre-pass and then raises the bytes at positions
8000, 15983, 23983, ... by one before sorting; the "exact" shapes undo both,
so the block the sort sees is exactly a pattern repeated (checked here by
replaying the pre-pass). The other shapes are plain files as a user might
have them: periodic data that the perturbation leaves nearly periodic, long
copies that differ in a byte, and runs around the pre-pass's limit of 255.
"""
import random
import sys

BLOCK_FILL = 9 * 100000 - 19  # a block closes once it holds this many bytes
TERMINATOR = 0x2A


def spot_positions(last):
    p, d = 8000, 1
    succ = {1: 4, 4: 5, 5: 9, 9: 2, 2: 6, 6: 7, 7: 3, 3: 1}
    while p < last:
        yield p
        d = succ[d]
        p += 17 * d + 7915


def rle_block(source):
    """The block the pre-pass makes of a source that fits one block."""
    out = bytearray()
    i = 0
    while i < len(source):
        c = source[i]
        j = i + 1
        while j < len(source) and source[j] == c and j - i < 255:
            j += 1
        run = j - i
        if run < 4:
            out += bytes([c]) * run
        else:
            out += bytes([c]) * 4 + bytes([run - 4])
        i = j
    out.append(TERMINATOR)
    return out


def exact_periodic(pattern, total):
    """A source whose single (last) block is `pattern` repeated to `total`
    bytes, the terminator included: the pattern must end with it."""
    assert pattern[-1] == TERMINATOR and total % len(pattern) == 0
    assert total - 1 < BLOCK_FILL
    block = bytearray(pattern * (total // len(pattern)))
    for p in spot_positions(total - 1):
        block[p] = (block[p] - 1) & 0xFF
    source = bytes(block[:-1])
    check = rle_block(source)
    for p in spot_positions(len(check) - 1):
        check[p] = (check[p] + 1) & 0xFF
    if check != bytes(pattern * (total // len(pattern))):
        raise SystemExit(f"pattern {pattern[:16]!r}...: the pre-pass changes it")
    return source


def spread_pattern(length, seed):
    """A pattern of `length` bytes ending in the terminator, from even byte
    values only, so neither the pre-pass nor the perturbation joins bytes."""
    rnd = random.Random(seed)
    body = [rnd.randrange(0x30, 0xF0, 2) for _ in range(length - 1)]
    for k in range(1, len(body)):
        while body[k] == body[k - 1]:
            body[k] = rnd.randrange(0x30, 0xF0, 2)
    return bytes(body) + bytes([TERMINATOR])


def exact(period, seed=1, total=None):
    if total is None:
        total = (BLOCK_FILL - 1) // period * period
    return exact_periodic(spread_pattern(period, seed + period), total)


def periodic_file(pattern, size):
    return (pattern * (size // len(pattern) + 1))[:size]


def random_bytes(n, seed, alphabet=256):
    rnd = random.Random(seed)
    return bytes(rnd.randrange(alphabet) for _ in range(n))


def repeat_with_change(chunk, copies, every_copy_change=True):
    out = bytearray(chunk * copies)
    if every_copy_change:
        for k in range(1, copies):
            at = k * len(chunk) + len(chunk) // 3
            out[at] ^= 0x55
    else:
        out[len(out) // 2] ^= 0x55
    return bytes(out)


def runs(lengths, total, seed):
    rnd = random.Random(seed)
    out = bytearray()
    value = 0
    while len(out) < total:
        value = (value + 1 + rnd.randrange(3)) & 0xFF
        out += bytes([value]) * rnd.choice(lengths)
    return bytes(out[:total])


def text_like(n, seed):
    words = [b"the ", b"block ", b"sort ", b"of ", b"rotations ", b"and ", b"a ",
             b"stream\n", b"setup ", b"archive "]
    rnd = random.Random(seed)
    out = bytearray()
    while len(out) < n:
        out += rnd.choice(words)
    return bytes(out[:n])


MB2 = 2 * 1000 * 1000

SHAPES = {
    # exactly periodic blocks, one per period class
    "exact-p2": lambda: exact(2),
    "exact-p3": lambda: exact(3),
    "exact-p4": lambda: exact(4),
    "exact-p7": lambda: exact(7),
    "exact-p13": lambda: exact(13),        # buckets just above 65,535 rows
    "exact-p16": lambda: exact(16),
    "exact-p17": lambda: exact(17),
    "exact-p64": lambda: exact(64),
    "exact-p1000": lambda: exact(1000),
    "exact-p65536": lambda: exact(65536),
    "exact-p299993": lambda: exact(299993),  # three copies
    "exact-p449990": lambda: exact(449990),  # two copies
    # runs of 46 '*' become "****" and the length byte 42, also a '*': a block
    # of 8,001 '*' (the perturbation starts beyond it)
    "exact-star": lambda: b"*" * (46 * 1600),
    # periodic files, nearly periodic blocks after the perturbation
    "near-p3-2MB": lambda: periodic_file(b"\x10\x80\xff", MB2),
    "near-p64-2MB": lambda: periodic_file(random_bytes(64, 64), MB2),
    "near-p1-run": lambda: bytes([0xFB]) * MB2,           # runs of 255 give blocks of one byte
    "near-bmp24": lambda: periodic_file(b"\x20\xa0\xf0", MB2 - 54),  # a solid-colour bitmap
    # long repeats with a small change
    "copies2-random": lambda: repeat_with_change(random_bytes(449000, 5), 2),
    "copies3-text": lambda: repeat_with_change(text_like(299000, 6), 3),
    "copies-many-1k": lambda: repeat_with_change(random_bytes(1000, 7, 4), 1800, False),
    "copies-64k": lambda: repeat_with_change(random_bytes(65536, 8), 28),
    # runs around the pre-pass's limit
    "runs-3-4-5": lambda: runs([3, 4, 5], MB2, 9),
    "runs-254-255-256": lambda: runs([254, 255, 256], MB2, 10),
    "runs-255-zero": lambda: bytes(MB2),
}


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "--list":
        print("\n".join(SHAPES))
        return
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    outdir = sys.argv[1]
    names = sys.argv[2:] or list(SHAPES)
    for name in names:
        if name not in SHAPES:
            raise SystemExit(f"unknown shape {name}")
        with open(f"{outdir}/{name}", "wb") as f:
            f.write(SHAPES[name]())


if __name__ == "__main__":
    main()
