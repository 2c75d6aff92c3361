#!/usr/bin/env bash
# setup.exe under Wine over an older installation of the sample product, when
# the installation fails half-way, run unattended (/S) as an update is often
# deployed:
# - a file of the older installation is held open by another process (as a
#   running older program holds it): the setup ends with status 1, its log
#   names that file, and the prefix is as it was before: the files below
#   drive_c (path and size of each, and the bytes of the product's own),
#   HKEY_LOCAL_MACHINE\SOFTWARE and HKEY_CURRENT_USER\Software as the reg tool
#   exports them; the older installation's files still hold the older bytes;
# - the disk fills up half-way (the product's folder on a drive letter mapped
#   to a small file system mounted for the test, where the machine allows
#   mounting one; otherwise the case says so and is left out): the same.
# ORVEL_CHECK_NO_FAULT=1 runs the newer setup without the fault, to prove that
# the comparisons can fail: the installation then completes and they must.
#
# usage: check-setup-rollback.sh SETUP_EXE HOLD_FILE_EXE PROCESSOR
#   (PROCESSOR: i686 or x86_64; the native orvel is $ORVEL or build/bin/orvel)
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
setup_exe=$1
hold_exe=$2
processor=$3
checker=check-setup-rollback
source "$here/wine-checks.sh"
require_tools python3 iconv md5sum
orvel=${ORVEL:-$root/build/bin/orvel}
[ -x "$orvel" ] || { echo "$checker: no native orvel at $orvel" >&2; exit 1; }
work=$(mktemp -d)
tag="$processor$$$RANDOM"
folder="Orvel Rollback $tag"
record_key="SOFTWARE\\Orvel Rollback\\$tag"
product="Orvel Rollback $tag"
mount_point=$work/small
mounted=
drive=

cleanup() {
  rm -f "$work/release"
  wait 2>/dev/null
  rm -rf "$(unix_path "$program_files")/$folder"
  find "$drive_c/users" \( -name "$folder" -o -name "$folder.lnk" -o -name "Orvel Demo $tag.lnk" \) \
    -prune -exec rm -rf {} + 2>/dev/null
  local key
  for key in "$record_key" "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product" \
    "SOFTWARE\\Classes\\OrvelRollback.$tag" "SOFTWARE\\Classes\\.or1$tag" "SOFTWARE\\Classes\\.or2$tag"; do
    "$run" "$reg_tool" delete "HKLM\\$key" /f >/dev/null 2>&1
  done
  [ -n "$drive" ] && rm -f "$WINEPREFIX/dosdevices/$drive:"
  [ -n "$mounted" ] && umount "$mount_point" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# ---- the sample product, older and newer, with this run's own names ----
payload() {  # NAME OLDER(0|1) [BIG_BYTES]
  local dir=$work/$1
  mkdir -p "$dir/langs"
  cp "$root/examples/demo/"{English.clg,Russian.clg,logo.bmp,demo.exe,readme.txt,uninst.exe} "$dir/"
  cp "$root/examples/demo/langs/english.lng" "$dir/langs/"
  sed -e "s/^Product name=.*/Product name=$product/" \
      -e "s/^Registry key=.*/Registry key=SOFTWARE\\\\Orvel Rollback\\\\$tag/" \
      -e "s/^Default folder=.*/Default folder=\\\\$folder/" \
      -e "s/^Default program folder=.*/Default program folder=$folder/" \
      -e "s/^Shortcut name=Orvel Demo$/Shortcut name=Orvel Demo $tag/" \
      -e "s/^File type 0.Name=.*/File type 0.Name=OrvelRollback.$tag/" \
      -e "s/^File type 0.Extensions=.*/File type 0.Extensions=.or1$tag .or2$tag/" \
      "$root/examples/demo/Orvel.ini" >"$dir/Orvel.ini"
  if [ "$2" = 1 ]; then
    local f
    for f in demo.exe readme.txt uninst.exe; do printf ' (older)' >>"$dir/$f"; done
  fi
  if [ -n "${3:-}" ]; then  # a big language file, so that the disk fills up at it
    head -c "$3" /dev/urandom >"$dir/langs/english.lng"
  fi
  (cd "$dir" && "$orvel" add "$work/$1.arc" --method lz Orvel.ini English.clg Russian.clg logo.bmp \
    demo.exe readme.txt uninst.exe langs/english.lng >/dev/null) ||
    { echo "$checker: orvel could not build the payload" >&2; exit 1; }
}

# Runs setup.exe /S; prints its exit status.
silent() {  # ARCHIVE ARGS...
  local archive=$1
  shift
  rm -f "$work/setup.log"
  (unset DISPLAY; "$run" "$setup_exe" /S "/LOG=$(windows_path "$work/setup.log")" \
    "$(windows_path "$archive")" "$@" >/dev/null 2>&1)
  echo $?
}

# The prefix, the small drive's files when given, and the bytes of the
# product's files and shortcuts.
snapshot() {  # NAME [INSTALL_DIR_UNIX]
  snapshot_prefix "$1"
  if [ -n "${2:-}" ]; then
    (cd "$2" && find . -printf '%p %s\n' | LC_ALL=C sort) >>"$work/$1.files"
  fi
  (find "${2:-$(unix_path "$program_files")/$folder}" "$drive_c/users" -type f \
     \( -path "*$folder*" -o -name "Orvel Demo $tag.lnk" \) -print0 2>/dev/null |
     xargs -0 -r md5sum | LC_ALL=C sort) >>"$work/$1.files"
}
expect_unchanged() {  # WHAT [INSTALL_DIR_UNIX]
  snapshot after "${2:-}"
  expect_same_snapshots "$1"
}
fault() { [ "${ORVEL_CHECK_NO_FAULT:-0}" != 1 ]; }

"$run" "$reg_tool" query 'HKLM\SOFTWARE' >/dev/null 2>&1

# ---- a file of the older installation held open ----
payload older 1
payload newer 0
expect_eq "older installation: exit status" 0 "$(silent "$work/older.arc")"
install_dir=$(unix_path "$program_files")/$folder
snapshot before
held="$program_files\\$folder\\uninst.exe"  # the last file: everything before it is undone
if fault; then
  "$run" "$hold_exe" "$held" "$(windows_path "$work/ready")" "$(windows_path "$work/release")" \
    >/dev/null 2>&1 &
  for _ in $(seq 1 100); do [ -f "$work/ready" ] && break; sleep 0.1; done
  [ -f "$work/ready" ] || fail "the file could not be held open"
fi
status=$(silent "$work/newer.arc")
touch "$work/release"
wait
expect_eq "held open: exit status" 1 "$status"
if grep -qF "failed: $held" "$work/setup.log" 2>/dev/null; then pass; else
  fail "held open: the log does not name $held"
  cat "$work/setup.log" >&2 2>/dev/null
fi
expect_unchanged "held open"
if grep -q '(older)$' "$install_dir/demo.exe" 2>/dev/null; then pass; else
  fail "held open: the older demo.exe is not there"
fi

# ---- the disk full half-way ----
rm -rf "$install_dir"
for key in "$record_key"; do "$run" "$reg_tool" delete "HKLM\\$key" /f >/dev/null 2>&1; done
mkdir -p "$mount_point"
if mount -t tmpfs -o size=256k tmpfs "$mount_point" 2>/dev/null; then
  mounted=1
  for letter in m n o p q r s t; do
    [ -e "$WINEPREFIX/dosdevices/$letter:" ] || { drive=$letter; break; }
  done
  ln -s "$mount_point" "$WINEPREFIX/dosdevices/$drive:"
  big=400000
  fault || big=4000
  payload big 0 "$big"
  expect_eq "disk full: older installation" 0 "$(silent "$work/older.arc" "/D=$drive:\\$folder")"
  snapshot before "$mount_point"
  status=$(silent "$work/big.arc" "/D=$drive:\\$folder")
  expect_eq "disk full: exit status" 1 "$status"
  expect_unchanged "disk full" "$mount_point"
else
  echo "$checker: no small file system could be mounted here: the disk-full case is left out (it runs natively)"
fi

checks_summary
