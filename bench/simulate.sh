#!/usr/bin/env bash
# simulate.sh - what the installation adds to extracting the same bytes.
#
# Usage: bench/simulate.sh [RUNS]          (default 3 runs, the best one counts)
#   ORVEL=path/to/orvel   the tool (default: build/bin/orvel)
#   CORPUS=folder         the product set (default: bench/corpus/product;
#                         bench/make-corpus.sh recreates it)
#   WORK=folder           scratch space (default: a temporary folder)
#
# The product set becomes a setup payload three times, once per method
# (store, lz, bs): every file one file record (the last one stands for the
# uninstaller), plus an Orvel.ini and a catalogue. Each payload is then
# extracted with `orvel extract` and installed with `orvel simulate --root`
# (the simulated machine's drives below a host folder, so the files are
# really written), side by side in the same run, best of RUNS each. Both
# wall time and processor time (user + system) are shown; the installation
# may take at most 10% more processor time than the extraction (wall time on
# a loaded machine says more about the other programs), and the script exits
# 1 when it takes more.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ORVEL=$(realpath "${ORVEL:-$HERE/../build/bin/orvel}")
CORPUS=$(realpath "${CORPUS:-$HERE/corpus/product}")
RUNS=${1:-3}
LIMIT=1.10
[ -x "$ORVEL" ] || { echo "simulate.sh: no orvel at $ORVEL (set ORVEL=...)" >&2; exit 2; }
[ -d "$CORPUS" ] || { echo "simulate.sh: no corpus at $CORPUS (run bench/make-corpus.sh)" >&2; exit 2; }
WORK=${WORK:-$(mktemp -d)}
trap 'rm -rf "$WORK"' EXIT

# The configuration: one record per file, in a fixed order.
cd "$CORPUS"
mapfile -t FILES < <(find . -type f -printf '%P\n' | LC_ALL=C sort)
{
  printf '[General]\r\nTitle=Benchmark\r\nProduct name=Benchmark Product\r\n'
  printf 'Registry key=SOFTWARE\\Orvel\\Benchmark\r\nDefault folder=\\Benchmark\r\n'
  printf 'Default program folder=Benchmark\r\nNumber of files=%d\r\n' "${#FILES[@]}"
  for i in "${!FILES[@]}"; do
    printf '[%d]\r\nName=%s\r\nCreate name=%s\r\nCan uninstall=1\r\n' \
      "$i" "${FILES[$i]}" "${FILES[$i]//\//\\}"
  done
} >"$WORK/Orvel.ini"
printf '[Main]\r\ncomplete=Done\r\n' >"$WORK/English.clg"

# Prints "wall cpu" in seconds for one run of a command (cpu: user + system,
# which the load of other programs on the machine disturbs far less).
timed() {
  /usr/bin/time -f '%e %U %S' -o "$WORK/time" "$@" >/dev/null 2>"$WORK/err" ||
    { cat "$WORK/err" >&2; exit 1; }
  awk '{printf "%.3f %.3f\n", $1, $2 + $3}' "$WORK/time"
}
smaller() { awk -v a="$1" -v b="$2" 'BEGIN{print (b == "" || a < b) ? a : b}'; }

status=0
printf '%-6s %10s %12s %12s %12s %12s %10s\n' method bytes extract-wall simulate-wall \
  extract-cpu simulate-cpu cpu-ratio
for method in store lz bs; do
  arc="$WORK/product-$method.arc"
  rm -f "$arc"
  (cd "$WORK" && "$ORVEL" add -q "$arc" --method lz Orvel.ini English.clg)
  "$ORVEL" add -q "$arc" --method "$method" "${FILES[@]}"
  bytes=$(du -sb "$CORPUS" | cut -f1)
  # Best of RUNS; the previous run's output is removed outside the timed part.
  ew=""; sw=""; ec=""; sc=""
  for _ in $(seq "$RUNS"); do
    rm -rf "$WORK/x" "$WORK/root"
    read -r w c < <(timed "$ORVEL" extract -q "$arc" -C "$WORK/x")
    ew=$(smaller "$w" "$ew"); ec=$(smaller "$c" "$ec")
    read -r w c < <(timed "$ORVEL" simulate "$arc" --root "$WORK/root")
    sw=$(smaller "$w" "$sw"); sc=$(smaller "$c" "$sc")
  done
  ratio=$(awk -v a="$sc" -v b="$ec" 'BEGIN{printf "%.3f", a/b}')
  printf '%-6s %10d %11ss %11ss %11ss %11ss %10s\n' "$method" "$bytes" "$ew" "$sw" "$ec" "$sc" "$ratio"
  if awk -v r="$ratio" -v l="$LIMIT" 'BEGIN{exit !(r>l)}'; then
    echo "simulate.sh: $method: the installation takes more than 10% longer than the extraction" >&2
    status=1
  fi
done
exit $status
