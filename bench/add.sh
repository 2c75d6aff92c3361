#!/usr/bin/env bash
# Parallel adding: `orvel add -j 1` against `-j 2` on every file of the
# product set, with the block-sorting (bs) and the LZ (lz) method.
#
# usage: bench/add.sh [-r RUNS] [METHOD...]      (methods: bs lz; default both)
#   ORVEL=path/to/orvel   use this build instead of building build-bench/
#
# The files are those below bench/corpus/product/, in byte order of their
# paths, added under their paths relative to that folder; every run starts
# without an archive. For each method: times both job counts side by side
# with hyperfine (RUNS runs each, default 3), checks that both archives are
# byte for byte the same, and prints the times and the speed-up of -j 2,
# from the mean times and from the fastest runs (on a busy machine the
# fastest runs are those least held up by other work; with fewer free cores
# than jobs no speed-up can show).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
runs=3
if [ "${1:-}" = "-r" ]; then runs=$2; shift 2; fi
methods=("$@")
[ ${#methods[@]} -gt 0 ] || methods=(bs lz)
for tool in hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "add.sh: $tool is needed" >&2; exit 2; }
done

source "$here/orvel-build.sh"

product=$here/corpus/product
if [ ! -d "$product" ]; then
  bash "$here/make-corpus.sh" "$here/corpus" >&2
fi
out=$here/out/add
mkdir -p "$out"

# One fixed list of files, in one fixed order, for every run.
list=$out/files.txt
(cd "$product" && find . -type f -printf '%P\n' | LC_ALL=C sort) > "$list"
count=$(wc -l < "$list")
bytes=$(cd "$product" && tr '\n' '\0' < "$list" | xargs -0 stat -c %s | awk '{s += $1} END {print s}')
echo "product set: $count files, $bytes bytes"
load=$(cut -d' ' -f1 /proc/loadavg 2>/dev/null || echo 0)
if awk -v l="$load" 'BEGIN {exit !(l >= 1)}'; then
  echo "add.sh: load average $load: other work runs, so -j 2 may not get two cores" >&2
fi

# A run: remove the archive, then add all files to a new one. The time stamps
# are pinned so that the archives can be compared byte for byte.
runner() { # method jobs -> path of a script that does one run
  local script=$out/add-$1-j$2.sh
  {
    echo '#!/usr/bin/env bash'
    echo "cd '$product' || exit 2"
    echo "rm -f '$out/$1-j$2.res'"
    printf 'export SOURCE_DATE_EPOCH=1700000000\n'
    printf 'exec %q add -q %q --method %s -j %s' "$ORVEL" "$out/$1-j$2.res" "$1" "$2"
    while IFS= read -r f; do printf ' %q' "$f"; done < "$list"
    echo
  } > "$script"
  chmod +x "$script"
  echo "$script"
}

status=0
summary=()
for m in "${methods[@]}"; do
  one=$(runner "$m" 1); two=$(runner "$m" 2)
  hyperfine --style basic --runs "$runs" --export-json "$out/$m.json" \
    -n "$m -j 1" "$one" -n "$m -j 2" "$two" >&2
  if cmp -s "$out/$m-j1.res" "$out/$m-j2.res"; then same=identical; else same=DIFFERENT; status=1; fi
  line=$(python3 - "$out/$m.json" "$bytes" "$same" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
size, same = int(sys.argv[2]), sys.argv[3]
(n1, r1), (n2, r2) = sorted(results.items())
m1, m2 = r1["mean"], r2["mean"]
f1, f2 = r1["min"], r2["min"]
print(f"{n1.split()[0]:<6} {m1:>9.2f} s {m2:>9.2f} s {m1/m2:>8.2f}x  {f1:>8.2f} s {f2:>8.2f} s {f1/f2:>8.2f}x"
      f"   {size/m1/1e6:>6.1f} {size/m2/1e6:>6.1f}   {same}")
PY
)
  summary+=("$line")
done
echo
echo "mean and fastest of $runs runs; MB/s from the mean times"
echo "method  -j 1 mean   -j 2 mean  speed-up   -j 1 min   -j 2 min  speed-up   MB/s j1  MB/s j2  archives"
for line in "${summary[@]}"; do echo "$line"; done
[ $status = 0 ] || echo "add.sh: the archives of -j 1 and -j 2 differ" >&2
exit $status
