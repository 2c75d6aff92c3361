#!/usr/bin/env bash
# build-demo.sh ARCHIVE: packs examples/demo into a payload archive.
# The configuration and catalogues are LZ-packed, the files block-sorted.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ORVEL=${ORVEL:-$HERE/../build/bin/orvel}
OUT=$(realpath -m "$1")
rm -f "$OUT"
cd "$HERE/demo"
"$ORVEL" add "$OUT" --method lz Orvel.ini English.clg Russian.clg
"$ORVEL" add "$OUT" --method store logo.bmp
"$ORVEL" add "$OUT" --method bs demo.exe readme.txt langs/english.lng uninst.exe
