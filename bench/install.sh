#!/usr/bin/env bash
# install.sh - an unattended installation of the product set, against the
# NSIS installers of the same files and against plain copying.
#
# Usage: bench/install.sh [RUNS]            (default 5 runs of each, medians count)
#   ORVEL=path/to/orvel      the tool (default: build/bin/orvel)
#   STUB64, STUB32           setup.exe of x86_64 and i686 (default: build-win64/bin,
#                            build-win32/bin)
#   PROCESSORS="x86_64 i686" the stubs to measure (default: both; i686 only
#                            where the machine runs 32-bit code, here perhaps
#                            emulated, which the table says)
#   CORPUS=folder            the product set (default: bench/corpus/product;
#                            bench/make-corpus.sh recreates it)
#   ANCHOR=file.nsi          the NSIS script (default: shared/bench/anchor.nsi
#                            beside the project or its worktree folder)
#   WORK=folder              scratch space (default: a temporary folder)
#
# Per processor, four installers of the same files: an Orvel setup with the
# block-sorting codec (bs) and one with LZ (lz), both every file one record
# with the uninstaller last, as bench/simulate.sh makes them; NSIS installers
# built by makensis from the anchor script with bzip2 and with lzma. Each is
# installed with /S /D=FOLDER into a fresh folder of a Wine prefix made
# afresh for this benchmark (wineboot), the four alternating run by run, so
# that a change of the machine's load falls on all of them. The floor is
# `cp -r` of the same files into the prefix. The Wine server of the prefix
# is started before the runs, so its start-up is not timed. Times are wall
# clock from the start of the installer to its end.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
ORVEL=$(realpath "${ORVEL:-$ROOT/build/bin/orvel}")
STUB64=$(realpath "${STUB64:-$ROOT/build-win64/bin/setup.exe}")
STUB32=$(realpath "${STUB32:-$ROOT/build-win32/bin/setup.exe}")
CORPUS=$(realpath "${CORPUS:-$HERE/corpus/product}")
if [ -z "${ANCHOR:-}" ]; then
  for ANCHOR in "$ROOT/../shared/bench/anchor.nsi" "$ROOT/../../shared/bench/anchor.nsi" "$HERE/anchor.nsi"; do
    [ -f "$ANCHOR" ] && break
  done
fi
RUNS=${1:-5}
PROCESSORS=${PROCESSORS:-x86_64 i686}
fail() { echo "install.sh: $*" >&2; exit 2; }
[ -x "$ORVEL" ] || fail "no orvel at $ORVEL (set ORVEL=...)"
[ -d "$CORPUS" ] || fail "no corpus at $CORPUS (run bench/make-corpus.sh bench/corpus)"
[ -f "$ANCHOR" ] || fail "no anchor.nsi (set ANCHOR=...)"
command -v makensis >/dev/null || fail "makensis is missing (apt-get install nsis)"
WORK=${WORK:-$(mktemp -d)}
export WINEPREFIX=$WORK/prefix HOME=$WORK/home WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$HOME"

# ---- the Orvel payloads ----
cd "$CORPUS"
mapfile -t FILES < <(find . -type f -printf '%P\n' | LC_ALL=C sort)
# Names that differ in letter case only are one file on Windows.
count=$(printf '%s\n' "${FILES[@]}" | tr 'A-Z' 'a-z' | sort -u | wc -l)
{
  printf '[General]\r\nTitle=Benchmark\r\nProduct name=Benchmark Product\r\n'
  printf 'Registry key=SOFTWARE\\Orvel\\Benchmark\r\nDefault folder=\\Benchmark\r\n'
  printf 'Default program folder=Benchmark\r\nNumber of files=%d\r\n' "$count"
  for i in "${!FILES[@]}"; do
    printf '[%d]\r\nName=%s\r\nCreate name=%s\r\nCan uninstall=1\r\n' \
      "$i" "${FILES[$i]}" "${FILES[$i]//\//\\}"
  done
} >"$WORK/Orvel.ini"
printf '[Main]\r\ncomplete=Done\r\n' >"$WORK/English.clg"
for method in bs lz; do
  (cd "$WORK" && "$ORVEL" add -q "payload-$method.arc" --method lz Orvel.ini English.clg)
  "$ORVEL" add -q "$WORK/payload-$method.arc" --method "$method" "${FILES[@]}"
done
cd "$WORK"

# ---- the installers, per processor ----
build_installers() {  # PROCESSOR
  local p=$1 stub target
  if [ "$p" = x86_64 ]; then stub=$STUB64 target=amd64-unicode; else stub=$STUB32 target=x86-unicode; fi
  [ -f "$stub" ] || fail "no setup.exe for $p at $stub"
  for method in bs lz; do cat "$stub" "payload-$method.arc" >"orvel-$method-$p.exe"; done
  for compressor in bzip2 lzma; do
    makensis -V1 -DPRODUCT_DIR="$CORPUS" -DOUTFILE="$WORK/nsis-$compressor-$p.exe" \
      -DCOMPRESSOR="$compressor" -DTARGET="$target" "$ANCHOR" >/dev/null
  done
}

# Runs one installer into a new folder; prints the wall time in seconds.
install_once() {  # EXE FOLDER
  local start end status
  start=$(date +%s.%N)
  status=0
  "$wine" "$WORK/$1" /S "/D=C:\\$2" >/dev/null 2>&1 || status=$?
  end=$(date +%s.%N)
  [ "$status" = 0 ] || fail "$1 ended with status $status"
  # A short count is said (with the names missing), not fatal: the table
  # still compares the runs. NSIS adds its uninstaller.
  local installed
  installed=$(find "$WINEPREFIX/drive_c/$2" -type f | wc -l)
  if [ "$installed" -lt "$count" ]; then
    echo "install.sh: $1 installed $installed of $count files; missing:" >&2
    (cd "$WINEPREFIX/drive_c/$2" && find . -type f -printf '%P\n' | tr 'A-Z' 'a-z' | sort -u) >"$WORK/installed"
    printf '%s\n' "${FILES[@]}" | tr 'A-Z' 'a-z' | sort -u | comm -23 - "$WORK/installed" | head -n 5 >&2
  fi
  awk -v a="$start" -v b="$end" 'BEGIN{printf "%.2f\n", b - a}'
}
copy_once() {  # FOLDER
  local start end
  start=$(date +%s.%N)
  cp -r "$CORPUS" "$WINEPREFIX/drive_c/$1"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN{printf "%.2f\n", b - a}'
}
median() { tr ' ' '\n' | grep . | sort -n | awk '{v[NR]=$1} END{print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

echo "install.sh: a fresh Wine prefix..." >&2
"$wine" wineboot -i >/dev/null 2>&1
# Kept running between the runs (wineboot may have left it running already).
"$wineserver" -p || true
"$wine" cmd /c exit >/dev/null 2>&1

emulated() {
  if [ "$1" = i686 ] && grep -qs '^enabled' /proc/sys/fs/binfmt_misc/qemu-i386 2>/dev/null; then
    echo " (emulated by qemu-user)"
  fi
}
kinds="orvel-bs orvel-lz nsis-bzip2 nsis-lzma"
bytes=$(du -sb "$CORPUS" | cut -f1)
echo "product set: ${#FILES[@]} files ($count on Windows), $bytes bytes; $RUNS runs each, medians; load: $(uptime | sed 's/.*load/load/')"
for p in $PROCESSORS; do
  build_installers "$p"
  declare -A times=()
  copies=""
  n=0
  for run in $(seq "$RUNS"); do
    for kind in $kinds; do
      n=$((n + 1))
      t=$(install_once "$kind-$p.exe" "b$n")
      times[$kind]="${times[$kind]:-} $t"
      rm -rf "$WINEPREFIX/drive_c/b$n"
    done
    n=$((n + 1))
    copies="$copies $(copy_once "b$n")"
    rm -rf "$WINEPREFIX/drive_c/b$n"
  done
  floor=$(echo "$copies" | median)
  nsis=$(echo "${times[nsis-bzip2]}" | median)
  echo
  echo "$p$(emulated "$p"): installed silently under Wine"
  printf '%-12s %12s %10s %14s %14s  %s\n' installer bytes median "NSIS bzip2 /x" "x / cp -r" runs
  for kind in $kinds; do
    m=$(echo "${times[$kind]}" | median)
    printf '%-12s %12d %9ss %14s %14s %s\n' "$kind" "$(stat -c %s "$kind-$p.exe")" "$m" \
      "$(awk -v a="$nsis" -v b="$m" 'BEGIN{printf "%.2f", a/b}')" \
      "$(awk -v a="$m" -v b="$floor" 'BEGIN{printf "%.2f", a/b}')" "${times[$kind]}"
  done
  printf '%-12s %12d %9ss %14s %14s %s\n' "cp -r" "$bytes" "$floor" "-" "1.00" "$copies"
  unset times
done
echo "load at the end: $(uptime | sed 's/.*load/load/')"
