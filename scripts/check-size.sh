#!/usr/bin/env bash
# Measures a program stripped of its symbols against its size budget; over the
# budget fails.
# usage: check-size.sh STRIP PROGRAM BUDGET-BYTES
set -u
strip=$1
program=$2
budget=$3
stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
if ! "$strip" -o "$stripped" "$program"; then
  echo "check-size: $strip could not strip $program" >&2
  exit 1
fi
size=$(stat -c %s "$stripped")
kb() { echo "$(( ($1 + 1023) / 1024 )) KB"; }
echo "check-size: $(basename "$program") stripped: $size bytes ($(kb "$size")); budget $(kb "$budget"), $((budget - size)) bytes left"
if [ "$size" -gt "$budget" ]; then
  echo "check-size: $program is over its budget by $((size - budget)) bytes" >&2
  exit 1
fi
