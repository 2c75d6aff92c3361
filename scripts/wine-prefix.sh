#!/usr/bin/env bash
# Creates the project's Wine prefix once, quietly and without questions.
# It must be made after Wine's 32-bit part is installed, or 32-bit programs
# fail to start in it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/.wine/prefix}
export HOME=${ORVEL_WINE_HOME:-$root/.wine/home}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ -f "$WINEPREFIX/.orvel-ready" ]; then exit 0; fi
mkdir -p "$HOME" "$(dirname "$WINEPREFIX")"
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
/usr/lib/wine/wine64 reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
  /v Debugger /t REG_SZ /d '' /f >/dev/null 2>&1 || true
/usr/lib/wine/wineserver -w || true
# The profile folders of a new prefix link to $HOME; make them real folders so
# nothing a test writes lands outside the prefix.
for link in "$WINEPREFIX"/drive_c/users/*/*; do
  if [ -L "$link" ]; then rm -f "$link" && mkdir -p "$link"; fi
done
touch "$WINEPREFIX/.orvel-ready"
