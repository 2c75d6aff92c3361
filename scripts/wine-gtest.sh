#!/usr/bin/env bash
# Runs one GoogleTest executable under Wine and passes only when GoogleTest's
# own summary says so: a 32-bit program without Wine's 32-bit part exits 0
# having run nothing, and that must not count as a pass.
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp)
"$here/wine-run.sh" "$@" 2>&1 | tr -d '\r' | tee "$out"
status=${PIPESTATUS[0]}
summary=$(grep -E '^\[  PASSED  \] [0-9]+ tests?\.' "$out" | tail -n 1)
failed=$(grep -c -E '^\[  FAILED  \]' "$out")
rm -f "$out"
if [ "$status" -ne 0 ] || [ -z "$summary" ] || [ "$failed" -ne 0 ]; then
  echo "wine-gtest: $1: exit status $status, summary '${summary:-none}', $failed failed" >&2
  exit 1
fi
echo "wine-gtest: $1: $summary"
