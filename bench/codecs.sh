#!/usr/bin/env bash
# Codec benchmark: orvel's block-sorting (bs) and LZ (lz) codecs against
# bzip2 -9, gzip -6, xz -6 and zstd -3, one thread each, on the corpus sets;
# orvel bs compresses and decodes on two threads, "orvel bs -t1" does both
# with --threads 1 (the same stream).
#
# usage: bench/codecs.sh [-r RUNS] [SET...]      (sets: product text binary)
#   ORVEL=path/to/orvel   use this build instead of building build-bench/
#
# For each set: builds the corpus (bench/make-corpus.sh, checked against
# corpus-streams.sha256), checks that orvel's streams are exactly the
# reference streams and decode back to the tar, times compression and
# decompression of every tool with hyperfine (RUNS runs each, default 3;
# decompression after one warm-up run, as a text-set decode takes only
# about 50 ms and one cold run would outweigh the others),
# measures peak RSS with /usr/bin/time -v, and prints one table per set with
# wall and processor times (user + system) and the ratios of bs to bzip2 and
# of lz to gzip, by wall time and by processor time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
runs=3
if [ "${1:-}" = "-r" ]; then runs=$2; shift 2; fi
sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(product text binary)
for tool in hyperfine bzip2 gzip xz zstd python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "codecs.sh: $tool is needed" >&2; exit 2; }
done

corpus=$here/corpus
out=$here/out
mkdir -p "$corpus" "$out"

# ------------------------------------------------------------------ orvel
source "$here/orvel-build.sh"

# ------------------------------------------------------------------ corpus
sums=$here/corpus-streams.sha256
expected() { awk -v f="$1" '$2 == f {print $1}' "$sums"; }
need_corpus=0
for s in "${sets[@]}"; do
  if [ ! -f "$corpus/$s.tar" ] || [ "$(sha256sum < "$corpus/$s.tar" | cut -d' ' -f1)" != "$(expected "$s.tar")" ]; then
    need_corpus=1
  fi
done
if [ $need_corpus = 1 ]; then bash "$here/make-corpus.sh" "$corpus" >&2; fi

# ------------------------------------------------------------------ tools
# name | compress command (IN OUT) | decompress command (IN OUT) | suffix
tools=(
  "orvel bs|$ORVEL compress --method bs {in} {out}|$ORVEL decompress --method bs {in} {out}|bs"
  "orvel bs -t1|$ORVEL compress --method bs --threads 1 {in} {out}|$ORVEL decompress --method bs --threads 1 {in} {out}|bs1"
  "orvel lz|$ORVEL compress --method lz {in} {out}|$ORVEL decompress --method lz {in} {out}|lz"
  "bzip2 -9|bzip2 -9 -c {in} > {out}|bzip2 -d -c {in} > {out}|bz2"
  "gzip -6|gzip -6 -c {in} > {out}|gzip -d -c {in} > {out}|gz"
  "xz -6 -T1|xz -6 -T1 -c {in} > {out}|xz -d -T1 -c {in} > {out}|xz"
  "zstd -3 -T1|zstd -q -3 -T1 -c {in} > {out}|zstd -q -d -c {in} > {out}|zst"
)
fill() { local t=${1//\{in\}/$2}; echo "${t//\{out\}/$3}"; }

peak_kb() { # command -> max RSS in KiB
  /usr/bin/time -v bash -c "$1" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ {gsub(/ /,"",$2); print $2}'
}

status=0
for s in "${sets[@]}"; do
  tar=$corpus/$s.tar
  size=$(stat -c %s "$tar")
  rows=$out/$s.rows
  : > "$rows"
  # Exactness first: orvel's streams against the reference checksums.
  for m in bs lz; do
    "$ORVEL" compress --method $m "$tar" "$out/$s.tar.$m"
    got=$(sha256sum < "$out/$s.tar.$m" | cut -d' ' -f1)
    if [ "$got" != "$(expected "$s.tar.$m")" ]; then
      echo "codecs.sh: $s.tar.$m differs from the reference stream" >&2; status=1
    fi
    "$ORVEL" decompress --method $m "$out/$s.tar.$m" "$out/$s.tar.$m.back"
    cmp -s "$out/$s.tar.$m.back" "$tar" || { echo "codecs.sh: $s.tar.$m does not decode back" >&2; status=1; }
    rm -f "$out/$s.tar.$m.back"
  done
  cargs=(); dargs=()
  for entry in "${tools[@]}"; do
    IFS='|' read -r name ccmd dcmd suffix <<<"$entry"
    packed=$out/$s.tar.$suffix
    c=$(fill "$ccmd" "$tar" "$packed"); d=$(fill "$dcmd" "$packed" "$out/$s.back.$suffix")
    bash -c "$c"
    cargs+=(-n "$name" "$c"); dargs+=(-n "$name" "$d")
    printf '%s|%s|%s|%s\n' "$name" "$(stat -c %s "$packed")" "$(peak_kb "$c")" "$(peak_kb "$d")" >> "$rows"
  done
  hyperfine --style none --runs "$runs" --export-json "$out/$s.compress.json" "${cargs[@]}" >/dev/null
  hyperfine --style none --warmup 1 --runs "$runs" --export-json "$out/$s.decompress.json" "${dargs[@]}" >/dev/null
  rm -f "$out"/$s.back.*
  python3 - "$s" "$size" "$rows" "$out/$s.compress.json" "$out/$s.decompress.json" <<'PY'
import json, sys
name, size, rows, cj, dj = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
def load(path):
    return {r["command"]: r for r in json.load(open(path))["results"]}
ct, dt = load(cj), load(dj)
def cpu(r):
    return r["user"] + r["system"]
table = []
for line in open(rows):
    tool, packed, crss, drss = line.rstrip("\n").split("|")
    c, d = ct[tool], dt[tool]
    table.append((tool, int(packed), size / c["median"] / 1e6, size / d["median"] / 1e6,
                  int(crss) / 1024, int(drss) / 1024, c["median"], cpu(c), d["median"], cpu(d)))
print(f"\n{name}.tar: {size} bytes (wall: median of the runs; cpu: mean user + system)")
print(f"{'tool':<16} {'size':>11} {'ratio':>6} {'comp MB/s':>10} {'dec MB/s':>9} "
      f"{'comp wall s':>11} {'comp cpu s':>10} {'dec wall s':>10} {'dec cpu s':>9} "
      f"{'comp RSS MiB':>13} {'dec RSS MiB':>12}")
for t in table:
    print(f"{t[0]:<16} {t[1]:>11} {t[1]/size:>6.3f} {t[2]:>10.2f} {t[3]:>9.2f} "
          f"{t[6]:>11.3f} {t[7]:>10.3f} {t[8]:>10.3f} {t[9]:>9.3f} {t[4]:>13.1f} {t[5]:>12.1f}")
by = {t[0]: t for t in table}
for ours, peer in (("orvel bs", "bzip2 -9"), ("orvel bs -t1", "bzip2 -9"), ("orvel lz", "gzip -6")):
    o, p = by[ours], by[peer]
    print(f"{ours} vs {peer}: size {o[1]/p[1]:.3f}x, compress speed {o[2]/p[2]:.2f}x "
          f"(cpu {p[7]/o[7]:.2f}x), decompress speed {o[3]/p[3]:.2f}x (cpu {p[9]/o[9]:.2f}x)")
PY
done
exit $status
