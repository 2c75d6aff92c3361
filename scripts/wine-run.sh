#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's quiet, throwaway prefix.
# The prefix is made by scripts/wine-prefix.sh; WINEPREFIX may point elsewhere.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/.wine/prefix}
export HOME=${ORVEL_WINE_HOME:-$root/.wine/home}
# ORVEL_WINEDEBUG and ORVEL_WINEDLLOVERRIDES let a check ask for Wine's traces
# or a DLL search order of its own (before the quiet defaults).
export WINEDEBUG=${ORVEL_WINEDEBUG:--all}
# Wine keeps file names in the Unix locale's character set: without a UTF-8
# locale, names with ANSI letters above 127 cannot be created.
if [ -z "${LC_ALL:-}${LANG:-}" ]; then export LANG=C.UTF-8; fi
export WINEDLLOVERRIDES="${ORVEL_WINEDLLOVERRIDES:+$ORVEL_WINEDLLOVERRIDES;}mscoree,mshtml=;winemenubuilder.exe=d"
if [ "${1:-}" = "--stop" ]; then
  exec /usr/lib/wine/wineserver -k
fi
exec /usr/lib/wine/wine64 "$@"
