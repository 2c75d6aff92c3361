#!/usr/bin/env bash
# Building a setup: `orvel build` of the product set against makensis (NSIS,
# run as a black box) building the same files with anchor.nsi and its bzip2
# and lzma compressors.
#
# usage: bench/build.sh [-r RUNS]
#   ORVEL=path/to/orvel   use this build instead of building build-bench/
#   STUB=path/to/exe      the setup stub (default: build-win64/bin/setup.exe,
#                         which matches anchor.nsi's amd64 target)
#
# The orvel product folder is made in bench/out/build/product: an Orvel.ini
# with one file record per file of bench/corpus/product (in byte order of
# their paths, each with a "Source" key naming the corpus file, so nothing
# is copied), the sample product's catalogue and logo. Every tool builds the
# same files RUNS times (default 3) under hyperfine; the table shows mean
# times, setup sizes, and both as ratios to makensis bzip2.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
runs=3
if [ "${1:-}" = "-r" ]; then runs=$2; shift 2; fi
for tool in hyperfine makensis python3; do
  command -v "$tool" >/dev/null || { echo "build.sh: $tool is needed (scripts/install-deps.sh --bench)" >&2; exit 2; }
done
# anchor.nsi lives in shared/bench beside the clone (or beside the folder
# that holds the worktrees); ANCHOR=path overrides.
anchor=${ANCHOR:-}
for d in "$root/../shared/bench" "$root/../../shared/bench"; do
  [ -n "$anchor" ] || [ ! -f "$d/anchor.nsi" ] || anchor=$d/anchor.nsi
done
[ -f "$anchor" ] || { echo "build.sh: anchor.nsi not found in ../shared/bench (set ANCHOR)" >&2; exit 2; }

source "$here/orvel-build.sh"
stub=${STUB:-$root/build-win64/bin/setup.exe}
[ -f "$stub" ] || { echo "build.sh: no stub at $stub (build build-win64, or set STUB)" >&2; exit 2; }

corpus=$here/corpus/product
[ -d "$corpus" ] || bash "$here/make-corpus.sh" "$here/corpus" >&2
out=$here/out/build
product=$out/product
rm -rf "$product"
mkdir -p "$product"
cp "$root/examples/demo/English.clg" "$root/examples/demo/logo.bmp" "$product/"

# Orvel.ini naming every corpus file; the first is the main program, the last
# the uninstaller.
(cd "$corpus" && find . -type f -printf '%P\n' | LC_ALL=C sort) > "$out/files.txt"
count=$(wc -l < "$out/files.txt")
bytes=$(cd "$corpus" && tr '\n' '\0' < "$out/files.txt" | xargs -0 stat -c %s | awk '{s += $1} END {print s}')
{
  printf '[General]\r\nTitle=Anchor Product Setup\r\nProduct name=Anchor Product\r\n'
  printf 'Registry key=SOFTWARE\\Anchor\\Product\r\nDefault folder=\\AnchorProduct\r\n'
  printf 'Default program folder=Anchor Product\r\nNumber of files=%d\r\n' "$count"
  n=0
  # Windows ignores case in names, and orvel check refuses two records that
  # create one file: a corpus file whose name differs from an earlier one only
  # in case (docs/manual/FAQ.html, docs/manual/faq.html) is installed as
  # NAME~N.EXT instead, so every file is still packed and installed.
  declare -A created=()
  while IFS= read -r f; do
    win=${f//\//\\}
    if [ -n "${created[${win,,}]:-}" ]; then
      base=${win##*\\}
      if [[ $base == ?*.* ]]; then win="${win%.*}~$n.${win##*.}"; else win="$win~$n"; fi
    fi
    created[${win,,}]=1
    printf '[%d]\r\nName=%s\r\nCreate name=%s\r\nSource=%s\r\nCan uninstall=1\r\n' "$n" "$f" "$win" "$corpus/$f"
    n=$((n + 1))
  done < "$out/files.txt"
} > "$product/Orvel.ini"
"$ORVEL" check "$product" >/dev/null

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "product set: $count files, $bytes bytes; stub $(stat -c %s "$stub") bytes; load average before: $load_before"
export SOURCE_DATE_EPOCH=1700000000
hyperfine --style basic --runs "$runs" --export-json "$out/build.json" \
  -n "orvel bs -j 2" "$(printf '%q build -q -j 2 --method bs --stub %q -o %q %q' "$ORVEL" "$stub" "$out/orvel-bs.exe" "$product")" \
  -n "orvel lz -j 2" "$(printf '%q build -q -j 2 --method lz --stub %q -o %q %q' "$ORVEL" "$stub" "$out/orvel-lz.exe" "$product")" \
  -n "makensis bzip2" "$(printf 'makensis -V1 -DPRODUCT_DIR=%q -DOUTFILE=%q -DCOMPRESSOR=bzip2 %q' "$corpus" "$out/nsis-bzip2.exe" "$anchor")" \
  -n "makensis lzma" "$(printf 'makensis -V1 -DPRODUCT_DIR=%q -DOUTFILE=%q -DCOMPRESSOR=lzma %q' "$corpus" "$out/nsis-lzma.exe" "$anchor")" >&2
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

python3 - "$out" <<'PY'
import json, os, sys
out = sys.argv[1]
files = {"orvel bs -j 2": "orvel-bs.exe", "orvel lz -j 2": "orvel-lz.exe",
         "makensis bzip2": "nsis-bzip2.exe", "makensis lzma": "nsis-lzma.exe"}
results = {r["command"]: r for r in json.load(open(os.path.join(out, "build.json")))["results"]}
base_t = results["makensis bzip2"]["mean"]
base_s = os.path.getsize(os.path.join(out, files["makensis bzip2"]))
print(f"{'tool':<16}{'mean s':>9}{'min s':>9}{'size MB':>10}{'time / bzip2':>14}{'size / bzip2':>14}")
for name, exe in files.items():
    r = results[name]
    size = os.path.getsize(os.path.join(out, exe))
    print(f"{name:<16}{r['mean']:>9.2f}{r['min']:>9.2f}{size / 1e6:>10.2f}{r['mean'] / base_t:>14.2f}{size / base_s:>14.3f}")
PY
echo "load average after: $load_after (2 cores; above 2 other work shared them)"
