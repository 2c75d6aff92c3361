#!/usr/bin/env bash
# Worst cases of the block-sorting compressor's rotation sort: each shape of
# bench/worstcase-gen.py compressed by `orvel compress --method bs` and by
# `bzip2 -9`, side by side in one hyperfine run, on the same bytes.
#
# usage: bench/worstcase.sh [-r RUNS] [-t SECONDS] [SHAPE...]   (default: all)
#   ORVEL=path/to/orvel   use this build instead of building build-bench/
#   -t: a shape whose orvel run takes longer than this is reported as such
#       and not timed further (default 60)
#
# Prints one row per shape: input size, median wall time and mean processor
# time (user + system) of both tools, and the ratios orvel / bzip2 of both
# (target: at most 2.0). Each orvel stream must decode back to its input.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
runs=3
limit=60
while [ $# -gt 0 ]; do
  case $1 in
    -r) runs=$2; shift 2 ;;
    -t) limit=$2; shift 2 ;;
    *) break ;;
  esac
done
for tool in hyperfine bzip2 python3 timeout; do
  command -v "$tool" >/dev/null || { echo "worstcase.sh: $tool is needed" >&2; exit 2; }
done
source "$here/orvel-build.sh"

work=$here/out/worstcase
mkdir -p "$work"
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || mapfile -t shapes < <(python3 "$here/worstcase-gen.py" --list)
python3 "$here/worstcase-gen.py" "$work" "${shapes[@]}"

status=0
rows=$work/rows
: > "$rows"
for s in "${shapes[@]}"; do
  in=$work/$s
  start=$(date +%s.%N)
  if ! timeout "$limit" "$ORVEL" compress --method bs "$in" "$in.bs"; then
    echo "$s|$(stat -c %s "$in")|timeout" >> "$rows"
    continue
  fi
  first=$(echo "$(date +%s.%N) - $start" | bc)
  "$ORVEL" decompress --method bs "$in.bs" "$in.back"
  cmp -s "$in" "$in.back" || { echo "worstcase.sh: $s does not decode back" >&2; status=1; }
  rm -f "$in.back"
  n=$runs
  # A shape that takes many seconds is timed once.
  if [ "$(echo "$first > 10" | bc)" = 1 ]; then n=1; fi
  # hyperfine's warnings about outliers on a loaded machine are left out.
  hyperfine --style none --warmup 1 --runs "$n" --export-json "$work/$s.json" \
    -n orvel "$ORVEL compress --method bs $in $in.bs" \
    -n bzip2 "bzip2 -9 -c $in > $in.bz2" >/dev/null 2>"$work/$s.warnings" ||
    { cat "$work/$s.warnings" >&2; exit 1; }
  echo "$s|$(stat -c %s "$in")|$work/$s.json" >> "$rows"
done

python3 - "$rows" <<'PY'
import json, sys
print(f"{'shape':<18} {'bytes':>9} {'orvel s':>8} {'cpu s':>7} {'bzip2 s':>8} {'cpu s':>7} {'ratio':>6} {'cpu ratio':>9}")
worst = 0.0
for line in open(sys.argv[1]):
    shape, size, result = line.rstrip("\n").split("|")
    if result == "timeout":
        print(f"{shape:<18} {int(size):>9} {'(timed out)':>8}")
        worst = float("inf")
        continue
    r = {x["command"]: x for x in json.load(open(result))["results"]}
    o, b = r["orvel"], r["bzip2"]
    ratio = o["median"] / b["median"]
    worst = max(worst, ratio)
    ocpu, bcpu = o["user"] + o["system"], b["user"] + b["system"]
    print(f"{shape:<18} {int(size):>9} {o['median']:>8.3f} {ocpu:>7.3f} "
          f"{b['median']:>8.3f} {bcpu:>7.3f} {ratio:>5.2f}x {ocpu / bcpu:>8.2f}x")
print(f"largest ratio: {worst:.2f}x (target: at most 2.00x)")
PY
exit $status
