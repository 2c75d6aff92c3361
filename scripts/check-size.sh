#!/usr/bin/env bash
# Fails when a program, stripped of its symbols, is larger than its budget.
# usage: check-size.sh STRIP PROGRAM LIMIT-BYTES
set -u
strip=$1
program=$2
limit=$3
stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
if ! "$strip" -o "$stripped" "$program"; then
  echo "check-size: $strip could not strip $program" >&2
  exit 1
fi
size=$(stat -c %s "$stripped")
echo "check-size: $(basename "$program") stripped: $size bytes ($(( (size + 1023) / 1024 )) KB), budget $limit bytes ($((limit / 1024)) KB)"
if [ "$size" -gt "$limit" ]; then
  echo "check-size: $program is over its budget by $((size - limit)) bytes" >&2
  exit 1
fi
