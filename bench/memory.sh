#!/usr/bin/env bash
# memory.sh - peak memory of the programs that decode a payload, with one
# large file in it.
#
# Usage: bench/memory.sh [SIZE_MB]          (default 300)
#   ORVEL=path/to/orvel   the tool (default: builds build-bench/bin/orvel)
#   WORK=folder           scratch space (default: a temporary folder; it
#                         needs about 4 x SIZE_MB of disk)
#   SETUP_X64=setup.exe   the x86_64 setup program run under Wine (default
#                         build-win64/bin/setup.exe; left out when missing)
#   SETUP_I686=setup.exe  the i686 one (default build-win32/bin/setup.exe),
#                         run only where this machine executes 32-bit code
#   WINE=0                leaves the setup programs out
#
# A product of two file records, a generated file of SIZE_MB megabytes (text
# lines mixed with random bytes, so that both codecs have work) and a small
# uninstaller, is packed once per method (store, lz, bs). For each payload,
# `orvel test`, `orvel extract`, `orvel simulate --report` (the machine held
# in memory) and `orvel simulate --root` run under /usr/bin/time, which
# reports their peak resident memory; the same programs on the payload
# without the large file give the program's own size. Then setup.exe installs
# each payload unattended under Wine (`/S /LOG=... PAYLOAD /D=...`, in the
# project's prefix, scripts/wine-prefix.sh). For a Windows program the script
# reads the peak that the kernel keeps for the setup's own process (VmHWM in
# /proc/PID/status) every few milliseconds while it runs, rather than what
# /usr/bin/time says of the wine command; the peak is a high-water mark, so
# the last reading is the run's peak but for its last few milliseconds.
# The script prints one table and exits 1 when any program needs 64 MiB or
# more beyond the program itself, or when an extracted or installed file (or
# the digest a simulation reports for it) differs from the generated one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
SIZE_MB=${1:-300}
LIMIT_KIB=$((64 * 1024))
command -v /usr/bin/time >/dev/null || { echo "memory.sh: /usr/bin/time is needed" >&2; exit 2; }
source "$here/orvel-build.sh"
WORK=${WORK:-$(mktemp -d)}
mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT

# The product: big.bin and uninst.exe, and a small one without big.bin.
product() {  # product FOLDER WITH_BIG
  local dir=$1 n=1
  mkdir -p "$dir"
  printf 'MZ uninstaller\n' >"$dir/uninst.exe"
  [ "$2" = 1 ] && n=2
  {
    printf '[General]\r\nTitle=Memory\r\nProduct name=Memory Product\r\n'
    printf 'Registry key=SOFTWARE\\Orvel\\Memory\r\nDefault folder=\\Memory\r\n'
    printf 'Default program folder=Memory\r\nNumber of files=%d\r\n' "$n"
    if [ "$2" = 1 ]; then printf '[0]\r\nName=big.bin\r\nCreate name=big.bin\r\nCan uninstall=1\r\n'; fi
    printf '[%d]\r\nName=uninst.exe\r\nCreate name=uninst.exe\r\nCan uninstall=1\r\n' $((n - 1))
  } >"$dir/Orvel.ini"
  printf '[Main]\r\ncomplete=Done\r\n' >"$dir/English.clg"
}
product "$WORK/small" 0
product "$WORK/large" 1
python3 - "$WORK/large/big.bin" "$SIZE_MB" <<'EOF'
import random, sys
path, mb = sys.argv[1], int(sys.argv[2])
rng = random.Random(300)
words = [b"setup ", b"archive ", b"entry ", b"window ", b"stream ", b"block ", b"\r\n"]
chunk = bytearray()
for _ in range(40000):
    chunk += words[rng.randrange(len(words))]
chunk += rng.randbytes(64 * 1024)
with open(path, "wb") as f:
    left = mb * 1000 * 1000
    while left > 0:
        piece = bytes(chunk[: min(left, len(chunk))])
        f.write(piece)
        left -= len(piece)
        chunk = chunk[4099:] + chunk[:4099]  # no two pieces alike
EOF
want=$(sha256sum "$WORK/large/big.bin" | cut -d' ' -f1)

# Prints the peak resident memory in KiB of one run of orvel.
peak() {
  /usr/bin/time -f '%M' -o "$WORK/rss" "$ORVEL" "$@" >/dev/null 2>"$WORK/err" ||
    { echo "memory.sh: orvel $* failed:" >&2; cat "$WORK/err" >&2; exit 1; }
  cat "$WORK/rss"
}

# The SHA-256 that a simulation's JSON report lists for big.bin.
reported_digest() {
  python3 -c 'import json, sys
for f in json.load(open(sys.argv[1]))["files"]:
    if f["path"].endswith("\\big.bin"): print(f.get("sha256", ""))' "$1"
}

status=0
row() {  # METHOD PROGRAM PEAK ALONE
  local beyond=$(($3 - $4))
  printf '%-6s %-19s %10d %10d %10d\n' "$1" "$2" "$3" "$4" "$beyond"
  [ "$beyond" -lt "$LIMIT_KIB" ] || status=1
}
printf '%-6s %-19s %10s %10s %10s\n' method program "peak KiB" "alone KiB" "beyond KiB"
for method in store lz bs; do
  for kind in small large; do
    (cd "$WORK/$kind" && "$ORVEL" add -q "$WORK/$kind-$method.arc" --method "$method" \
      Orvel.ini English.clg uninst.exe $([ "$kind" = large ] && echo big.bin)) >/dev/null
  done
  for verb in test extract simulate simulate-root; do
    case $verb in
      test) args=(test -q) ;;
      extract) args=(extract -q -C "$WORK/out") ;;
      simulate) args=(simulate --report "$WORK/report.json") ;;
      simulate-root) args=(simulate --root "$WORK/root") ;;
    esac
    rm -rf "$WORK/out" "$WORK/root"
    alone=$(peak "${args[@]}" "$WORK/small-$method.arc")
    rm -rf "$WORK/out" "$WORK/root"
    large=$(peak "${args[@]}" "$WORK/large-$method.arc")
    row "$method" "orvel $verb" "$large" "$alone"
    got=$want
    case $verb in
      extract) got=$(find "$WORK/out" -name big.bin -exec sha256sum {} + | cut -d' ' -f1) ;;
      simulate) got=$(reported_digest "$WORK/report.json") ;;
      simulate-root) got=$(find "$WORK/root" -name big.bin -exec sha256sum {} + | cut -d' ' -f1) ;;
    esac
    [ "$got" = "$want" ] || { echo "memory.sh: orvel $verb: big.bin differs" >&2; status=1; }
  done
done
rm -rf "$WORK/out" "$WORK/root"

# ---- setup.exe under Wine ----
wine_run=$root/scripts/wine-run.sh
prefix=${WINEPREFIX:-$root/.wine/prefix}
target=orvel-memory-$$
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Runs setup.exe under Wine and prints the peak resident memory in KiB of its
# process. wine-run.sh and the loader exec one another in the process started
# here, which then runs the setup.
wine_peak() {  # SETUP_EXE ARGUMENTS...
  "$wine_run" "$@" >/dev/null 2>&1 &
  local pid=$! hwm=0 key value unit
  while [ -r "/proc/$pid/status" ]; do
    while read -r key value unit; do
      if [ "$key" = VmHWM: ]; then hwm=$value; fi
    done <"/proc/$pid/status" 2>/dev/null || true
    sleep 0.005
  done
  if ! wait "$pid"; then
    echo "memory.sh: setup.exe $* failed; its log:" >&2
    cat "$WORK/setup.log" >&2 2>/dev/null
    exit 1
  fi
  echo "$hwm"
}

# Takes what an installation left out of the prefix again.
remove_installation() {  # [/reg:32]
  rm -rf "${prefix:?}/drive_c/$target" "$WORK/setup.log"
  find "$prefix/drive_c/users" -path '*Start Menu/Programs/Memory' -prune -exec rm -rf {} + 2>/dev/null || true
  local key
  for key in 'HKLM\SOFTWARE\Orvel\Memory' 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Memory Product'; do
    "$wine_run" reg delete "$key" /f "$@" >/dev/null 2>&1 || true
  done
}

setups=()
if [ "${WINE:-1}" = 0 ]; then
  echo "memory.sh: WINE=0: setup.exe left out"
elif [ ! -x /usr/lib/wine/wine64 ]; then
  echo "memory.sh: no Wine here: setup.exe left out"
else
  x64=${SETUP_X64:-$root/build-win64/bin/setup.exe}
  i686=${SETUP_I686:-$root/build-win32/bin/setup.exe}
  if [ -f "$x64" ]; then setups+=("x86_64:$x64"); else echo "memory.sh: no $x64: the x86_64 setup left out"; fi
  if ! /usr/lib/i386-linux-gnu/ld-linux.so.2 --version >/dev/null 2>&1; then
    echo "memory.sh: this machine does not execute 32-bit code: the i686 setup left out"
  elif [ -f "$i686" ]; then
    setups+=("i686:$i686")
  else
    echo "memory.sh: no $i686: the i686 setup left out"
  fi
  if [ ${#setups[@]} -gt 0 ]; then bash "$root/scripts/wine-prefix.sh"; fi
fi
for setup in "${setups[@]}"; do
  arch=${setup%%:*} exe=${setup#*:} view=()
  if [ "$arch" = i686 ]; then view=(/reg:32); fi
  for method in store lz bs; do
    for kind in small large; do
      remove_installation "${view[@]}"
      peak_kib=$(wine_peak "$exe" /S "/LOG=$(winpath "$WORK/setup.log")" \
        "$(winpath "$WORK/$kind-$method.arc")" "/D=C:\\$target")
      if [ "$kind" = small ]; then alone=$peak_kib; else large=$peak_kib; fi
    done
    row "$method" "setup.exe $arch" "$large" "$alone"
    got=$(sha256sum "$prefix/drive_c/$target/big.bin" 2>/dev/null | cut -d' ' -f1)
    [ "$got" = "$want" ] || { echo "memory.sh: setup.exe $arch: big.bin differs" >&2; status=1; }
    grep -q '^Result: complete' "$WORK/setup.log" ||
      { echo "memory.sh: setup.exe $arch: its log has no complete result" >&2; status=1; }
  done
  remove_installation "${view[@]}"
done
[ $status = 0 ] || echo "memory.sh: a program needed 64 MiB or more beyond itself, or wrote wrong bytes" >&2
exit $status
