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
# Whether 32-bit code runs now (natively or under a registered emulator): a
# prefix made while it could not stays unable to start 32-bit programs, so it
# is made again once it can.
if /usr/lib/i386-linux-gnu/ld-linux.so.2 --version >/dev/null 2>&1; then i686=i686; else i686=no-i686; fi
if [ -f "$WINEPREFIX/.orvel-ready" ]; then
  if [ "$i686" = no-i686 ] || [ "$(cat "$WINEPREFIX/.orvel-ready")" != no-i686 ]; then exit 0; fi
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
fi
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
echo "$i686" >"$WINEPREFIX/.orvel-ready"
