#!/usr/bin/env bash
# memory.sh - peak memory of the verbs that decode a payload, with one large
# file in it.
#
# Usage: bench/memory.sh [SIZE_MB]          (default 300)
#   ORVEL=path/to/orvel   the tool (default: builds build-bench/bin/orvel)
#   WORK=folder           scratch space (default: a temporary folder; it
#                         needs about 3 x SIZE_MB of disk)
#
# A product of two file records, a generated file of SIZE_MB megabytes (text
# lines mixed with random bytes, so that both codecs have work) and a small
# uninstaller, is packed once per method (store, lz, bs). For each payload,
# `orvel test`, `orvel extract` and `orvel simulate --root` run under
# /usr/bin/time, which reports their peak resident memory; the same verbs on
# the payload without the large file give the program's own size. The script
# prints one table and exits 1 when any verb needs 64 MiB or more beyond the
# program itself, or when an extracted or installed file differs from the
# generated one.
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

status=0
printf '%-6s %-9s %12s %12s %12s\n' method verb "peak KiB" "alone KiB" "beyond KiB"
for method in store lz bs; do
  for kind in small large; do
    (cd "$WORK/$kind" && "$ORVEL" add -q "$WORK/$kind-$method.arc" --method "$method" \
      Orvel.ini English.clg uninst.exe $([ "$kind" = large ] && echo big.bin)) >/dev/null
  done
  for verb in test extract simulate; do
    rm -rf "$WORK/out" "$WORK/root"
    case $verb in
      test) args=(test -q) ;;
      extract) args=(extract -q -C "$WORK/out") ;;
      simulate) args=(simulate --root "$WORK/root") ;;
    esac
    alone=$(peak "${args[@]}" "$WORK/small-$method.arc")
    rm -rf "$WORK/out" "$WORK/root"
    large=$(peak "${args[@]}" "$WORK/large-$method.arc")
    beyond=$((large - alone))
    printf '%-6s %-9s %12d %12d %12d\n' "$method" "$verb" "$large" "$alone" "$beyond"
    [ "$beyond" -lt "$LIMIT_KIB" ] || status=1
    if [ "$verb" != test ]; then
      where=$WORK/out
      [ "$verb" = simulate ] && where=$WORK/root
      got=$(find "$where" -name big.bin -exec sha256sum {} + | cut -d' ' -f1)
      [ "$got" = "$want" ] || { echo "memory.sh: $verb wrote a different big.bin" >&2; status=1; }
    fi
  done
done
[ $status = 0 ] || echo "memory.sh: a verb needed 64 MiB or more beyond the program, or wrote wrong bytes" >&2
exit $status
