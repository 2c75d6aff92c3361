#!/usr/bin/env bash
# setup.exe under Wine with a damaged payload, met as a user who downloaded a
# damaged setup meets it: the dialog opens, Install is pressed, one message
# says that the setup file is damaged, the program ends with status 1, and
# the Wine prefix is as it was before: the files below drive_c (path and
# size of each, the Windows folder included, where one of the product's
# files would go) and the registry (HKEY_LOCAL_MACHINE\SOFTWARE and
# HKEY_CURRENT_USER\Software as the system's reg tool exports them, less
# HKEY_CURRENT_USER\Software\Wine, where Wine keeps the display settings of
# its session) are compared before and after each run.
#
# Cases, one damaged entry each: a block-sorted entry damaged inside its
# stream, an LZ entry, a stored entry (its CRC no longer matches).
#
# ORVEL_CHECK_UNDAMAGED=1 leaves the payloads intact, to prove that the
# check can fail: the installation then runs and every comparison must fail.
#
# usage: check-setup-damaged.sh SETUP_EXE WINDOW_PROBE_EXE PROCESSOR
#   (PROCESSOR: i686 or x86_64; the native orvel is $ORVEL or build/bin/orvel)
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
setup_exe=$1
probe_exe=$2
processor=$3
checker=check-setup-damaged
source "$here/wine-checks.sh"
require_tools xdotool python3 iconv
work=$(mktemp -d)
source "$here/setup-driving.sh"
begin_dialog_test "Orvel Damaged"
windows_file="orvel-damaged-$tag.bin"

# What an installation would leave (only the proving run makes one).
cleanup_install() {
  rm -rf "$(unix_path "$program_files")/Orvel Damaged $tag" "$drive_c/windows/$windows_file"
  find "$drive_c/users" \( -name "Orvel Damaged $tag" -o -name "Orvel Damaged Main $tag.lnk" \) \
    -prune -exec rm -rf {} + 2>/dev/null
  delete_product_keys
}
trap end_dialog_test EXIT

# ---- the payload ----
fixture=$work/fixture
mkdir -p "$fixture"
python3 - "$fixture" <<'EOF'
import os, random, sys
d = sys.argv[1]
rng = random.Random(13)
words = [b'setup ', b'archive ', b'entry ', b'damaged ', b'download\r\n']
def text(n):
    out = bytearray()
    while len(out) < n:
        out += rng.choice(words)
    return bytes(out[:n])
open(os.path.join(d, 'main.exe'), 'wb').write(b'MZ' + text(150000))
open(os.path.join(d, 'readme.txt'), 'wb').write(text(60000))
open(os.path.join(d, 'data.bin'), 'wb').write(bytes(rng.getrandbits(8) for _ in range(30000)))
open(os.path.join(d, 'uninst.exe'), 'wb').write(b'MZ' + bytes(rng.getrandbits(8) for _ in range(5000)))
EOF
printf '%s\r\n' "[General]" "Title=$title" "Product name=$product" "Registry key=$record_key" \
  "Default folder=\\Orvel Damaged $tag" "Default program folder=Orvel Damaged $tag" \
  "Main executable=0" "Readme=1" "Run with '/install'=1" "Advanced options=15" \
  "Advanced options def=3" "Number of files=4" \
  "[0]" "Name=main.exe" "Create name=main.exe" "Shortcut name=Orvel Damaged Main $tag" \
  "Can uninstall=1" \
  "[1]" "Name=readme.txt" "Create name=docs\\readme.txt" "Can uninstall=1" \
  "[2]" "Name=data.bin" "Create name=$windows_file" "To windows folder=1" "Can uninstall=1" \
  "[3]" "Name=uninst.exe" "Create name=uninst.exe" "Can uninstall=1" >"$fixture/Orvel.ini"
printf '%s\r\n' "[Main]" "1001=Install" "1027=Exit" "complete=The installation is complete." \
  >"$fixture/English.clg"
payload=$work/payload.arc
(cd "$fixture" && "$orvel" add "$payload" --method lz Orvel.ini English.clg readme.txt >/dev/null &&
  "$orvel" add "$payload" --method store data.bin uninst.exe >/dev/null &&
  "$orvel" add "$payload" --method bs main.exe >/dev/null) ||
  { echo "$checker: orvel could not build the payload" >&2; exit 1; }

# A copy of the payload with one byte of an entry's stored bytes changed, in
# the middle of the entry (the payload starts at the file's first byte).
damaged_copy() {  # ENTRY OUTPUT
  cp "$payload" "$2"
  [ "${ORVEL_CHECK_UNDAMAGED:-0}" = 1 ] && return
  local offset packed
  read -r offset packed < <("$orvel" list --tsv "$payload" | awk -F'\t' -v n="$1" '$1 == n { print $2, $3 }')
  python3 - "$2" $((offset + packed / 2)) <<'EOF'
import sys
path, at = sys.argv[1], int(sys.argv[2])
data = bytearray(open(path, 'rb').read())
data[at] ^= 0x5A
open(path, 'wb').write(bytes(data))
EOF
}

# ---- the snapshot ----
snapshot() { snapshot_prefix "$1"; }  # NAME
expect_unchanged() {  # WHAT
  snapshot after
  expect_same_snapshots "$1"
}

# Start Wine's processes and let the prefix settle before the first look, so
# the snapshot does not catch Wine's own first-run changes.
"$run" "$reg_tool" query 'HKLM\SOFTWARE' >/dev/null 2>&1
snapshot before

for entry in main.exe readme.txt uninst.exe; do
  case $entry in
    main.exe) what="block-sorted entry" ;;
    readme.txt) what="LZ entry" ;;
    *) what="stored entry" ;;
  esac
  damaged_copy "$entry" "$work/damaged.arc"
  start_setup "$(windows_path "$work/damaged.arc")"
  if wait_window "$title"; then
    click "$title" 1002
    keys Return
    message=$(answer_message "$product")
    case $message in
      "The setup file is damaged, so nothing was installed."*) pass ;;
      *) fail "$what: the message was '$message'" ;;
    esac
    expect_eq "$what: exit status" 1 "$(finish_setup)"
  else
    fail "$what: the dialog did not appear"
    finish_setup >/dev/null
  fi
  expect_unchanged "$what"
  cleanup_install
done

checks_summary
