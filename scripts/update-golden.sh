#!/usr/bin/env bash
# Regenerates the golden outputs of the orvel tool (tests/data/golden/) from
# the tool as built now, then shows what changed: review that diff like code,
# and commit it with the change that caused it.
# usage: scripts/update-golden.sh [BUILD_DIR]   (default build, configured if needed)
source "$(dirname "$0")/common.sh"
build=${1:-build}
configure "$build" -DORVEL_TESTS=ON
cmake --build "$build" -j "$jobs" --target orvel tools_golden_test >/dev/null

golden=tests/data/golden
mkdir -p "$golden"
marker=$(mktemp)
trap 'rm -f "$marker"' EXIT
touch "$marker"
sleep 1  # so that every file written now is newer than the marker
log=$(ORVEL_UPDATE_GOLDEN=1 "$build/bin/tools_golden_test" 2>&1) || {
  printf '%s\n' "$log"
  echo "update-golden: the golden test failed; nothing is to be trusted" >&2
  exit 1
}
if grep -q '^\[  SKIPPED \]' <<<"$log"; then
  grep '^\[  SKIPPED \]' <<<"$log" >&2
  echo "update-golden: cases were skipped (no MinGW compiler?): their files are kept as they were" >&2
else
  # A file no case wrote belongs to a case that is gone.
  find "$golden" -type f ! -newer "$marker" -print -delete | sed 's/^/removed /'
fi
git status --short -- "$golden"
echo "update-golden: review the changes with: git diff -- $golden (new files: git status)"
