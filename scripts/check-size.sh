#!/usr/bin/env bash
# Measures a program stripped of its symbols against its size budget and a
# ceiling. Over the ceiling fails; over the budget (a goal the program does not
# meet yet) is reported on its own line so that every run shows the gap.
# usage: check-size.sh STRIP PROGRAM BUDGET-BYTES CEILING-BYTES
set -u
strip=$1
program=$2
budget=$3
ceiling=$4
stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
if ! "$strip" -o "$stripped" "$program"; then
  echo "check-size: $strip could not strip $program" >&2
  exit 1
fi
size=$(stat -c %s "$stripped")
kb() { echo "$(( ($1 + 1023) / 1024 )) KB"; }
echo "check-size: $(basename "$program") stripped: $size bytes ($(kb "$size")); budget $(kb "$budget"), ceiling $(kb "$ceiling")"
if [ "$size" -gt "$budget" ]; then
  echo "check-size: over the budget by $((size - budget)) bytes"
fi
if [ "$size" -gt "$ceiling" ]; then
  echo "check-size: $program is over its ceiling by $((size - ceiling)) bytes" >&2
  exit 1
fi
