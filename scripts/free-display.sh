#!/usr/bin/env bash
# Prints the number of an X display that nothing uses.
for n in $(seq 90 199); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
    echo "$n"
    exit 0
  fi
done
echo "free-display: no free display" >&2
exit 1
