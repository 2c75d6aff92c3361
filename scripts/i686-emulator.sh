#!/usr/bin/env bash
# Lets a machine that cannot execute 32-bit code run the i686 programs, for one
# run only: qemu-user is fetched from Debian's bookworm-backports and registered
# with the kernel's binfmt_misc under names that carry the caller's process id.
# Debian 12's own qemu 7.2 is not enough (Wine's 32-bit part stops with "failed
# to map the shared user data"); 10.0 runs every i686 test, GUI ones included.
#
# usage: scripts/i686-emulator.sh register OWNER_PID   prints the emulator's version
#        scripts/i686-emulator.sh unregister OWNER_PID
#
# The caller unregisters in an EXIT trap. A run killed outright (SIGKILL) cannot
# do that: the next registration removes the entries whose owner is gone.
# The system's apt configuration is not touched: the backports list, its index
# and the package live under .emulator/ (kept, so later runs download nothing).
# Needs root (binfmt_misc and mounting it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binfmt=/proc/sys/fs/binfmt_misc
store=$root/.emulator
qemu=$store/qemu/usr/bin/qemu-i386
prefix=orvel-i386-

# The ELF header of an i686 program: 32-bit, little-endian, machine 3; the mask
# lets the type be 2 or 3 (executables, and shared objects such as the dynamic
# loader and position-independent programs). The F flag opens the emulator
# now, so it is found whatever root or mount namespace a program starts in.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

fail() { echo "i686-emulator: $*" >&2; exit 1; }

fetch() {
  [ -x "$qemu" ] && return 0
  mkdir -p "$store/apt/sources.list.d" "$store/apt/lists/partial" "$store/apt/archives/partial"
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  echo "deb [signed-by=$keyring] http://deb.debian.org/debian bookworm-backports main" >"$store/apt/sources.list"
  local apt_options=(
    -o "Dir::Etc::SourceList=$store/apt/sources.list" -o "Dir::Etc::SourceParts=$store/apt/sources.list.d"
    -o APT::Sandbox::User=root -o "Dir::State::Lists=$store/apt/lists" -o "Dir::Cache=$store/apt" -o "Dir::Cache::archives=$store/apt/archives"
  )
  apt-get "${apt_options[@]}" update -qq >/dev/null || fail "cannot read bookworm-backports' index"
  (cd "$store" && apt-get "${apt_options[@]}" download -qq qemu-user/bookworm-backports >/dev/null) ||
    fail "cannot download qemu-user from bookworm-backports"
  local deb
  deb=$(ls "$store"/qemu-user_*.deb | tail -n 1)
  rm -rf "$store/qemu"
  dpkg-deb -x "$deb" "$store/qemu"
  [ -x "$qemu" ] || fail "$deb holds no usr/bin/qemu-i386"
}

# The major version of the emulator, from "qemu-i386 version 10.0.2 (...)".
major_version() {
  "$qemu" --version | sed -n '1s/^qemu-i386 version \([0-9]*\)\..*/\1/p'
}

# Removes this script's entries whose owner process has ended.
remove_orphans() {
  local entry owner
  for entry in "$binfmt/$prefix"*; do
    [ -e "$entry" ] || continue
    owner=${entry##*-}
    if ! kill -0 "$owner" 2>/dev/null; then echo -1 >"$entry"; fi
  done
}

register() {
  local owner=$1
  fetch
  local major
  major=$(major_version)
  [ -n "$major" ] && [ "$major" -ge 10 ] || fail "$qemu is not qemu 10 or later: $("$qemu" --version | head -n 1)"
  grep -q " $binfmt binfmt_misc" /proc/mounts || mount -t binfmt_misc binfmt_misc "$binfmt"
  remove_orphans
  unregister "$owner"
  printf ':%s:M::%s:%s:%s:F\n' "$prefix$owner" "$magic" "$mask" "$qemu" >"$binfmt/register"
  "$qemu" --version | head -n 1
}

unregister() {
  if [ -e "$binfmt/$prefix$1" ]; then echo -1 >"$binfmt/$prefix$1"; fi
}

case "${1:-}:${2:-}" in
  register:?*) register "$2" ;;
  unregister:?*) unregister "$2" ;;
  *) echo "usage: $0 register|unregister OWNER_PID" >&2; exit 2 ;;
esac
