#!/usr/bin/env bash
# Packs the sample product into a payload, checks every entry and previews its
# installation on a simulated Windows machine.
# usage: scripts/sample-payload.sh ORVEL OUTDIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
orvel=$(realpath "$1")
out=$(realpath -m "$2")
mkdir -p "$out"
payload=$out/demo.arc
ORVEL=$orvel "$root/examples/build-demo.sh" "$payload"
echo "-- orvel list $payload"
"$orvel" list "$payload"
echo "-- orvel test $payload"
"$orvel" test "$payload"
echo "-- orvel simulate $payload (English, the dialog's defaults)"
"$orvel" simulate "$payload" --root "$out/machine" --report "$out/report.json" --reg-out "$out/changes.reg"
echo "-- written: $out/machine (the installed files), $out/report.json, $out/changes.reg"
