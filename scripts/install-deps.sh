#!/usr/bin/env bash
# Installs what building and testing Orvel needs on Debian 12, when missing.
# usage: scripts/install-deps.sh [--bench]
set -euo pipefail
packages=(
  cmake make g++ pkg-config git
  googletest libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 wine32:i386 xvfb liblnk-utils osslsigncode openssl xdotool x11-apps python3 python3-jsonschema locales
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(hyperfine bzip2 gzip xz-utils zstd time nsis)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  # Wine's 32-bit part comes through multiarch.
  dpkg --print-foreign-architectures | grep -q i386 || $SUDO dpkg --add-architecture i386
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
# Wine takes both the ANSI code page and the character set of Unix file names
# from the locale: the Windows tests that start programs from folders with
# Cyrillic or Chinese names under an English or a Russian code page need
# these locales generated (without them Wine cannot even open such a file).
for loc in en_US ru_RU; do
  locale -a 2>/dev/null | grep -qix "$loc.utf-\?8" || $SUDO localedef -i "$loc" -f UTF-8 "$loc.UTF-8"
done
