#!/usr/bin/env bash
# setup.exe under Wine on an X display, driven from outside as a user would:
# keys and mouse clicks through xdotool, and what is on the screen read with
# window_probe (a second Windows program that asks the windows for their
# texts and states). Nothing in setup.exe knows it is being tested.
#
# Scenarios, each with payloads built here by the native orvel tool:
#   install   the ready dialog shows the catalogue's texts; switching the
#             language changes them; a typed path, an unticked and a re-ticked
#             option; Enter starts the installation; the installing layout;
#             Escape and the close box change nothing while it runs; the
#             completion message; then the files byte for byte, the registry
#             records and the shortcuts; exit status 0
#   exit      Exit leaves the machine untouched; exit status 2
#   appended  the stub with the payload behind its image installs from itself
#   damaged   an entry whose bytes were damaged: the failure message, never
#             "complete"; exit status 1
#   no-payload, truncated, damaged directory: a message, exit status 1
#   odd input over-long catalogue texts, a logo that is no picture and file
#             numbers outside the file list: no crash, the installation ends
# Screenshots of the ready and installing states are kept in
# ORVEL_SCREENSHOT_DIR when it is set.
#
# usage: check-setup-gui.sh SETUP_EXE WINDOW_PROBE_EXE PROCESSOR
#   (PROCESSOR: i686 or x86_64; the native orvel is $ORVEL or build/bin/orvel)
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
setup_exe=$1
probe_exe=$2
processor=$3
checker=check-setup-gui
source "$here/wine-checks.sh"
require_tools xdotool lnkinfo cmp python3
work=$(mktemp -d)
source "$here/setup-driving.sh"
begin_dialog_test "Orvel GUI"
link_name="Orvel GUI Main $tag"

# The big file's target in the Windows folder (a named pipe in the install
# scenario).
big_target="$drive_c/windows/orvel-gui-$tag-big.bin"

# What an installation of the test product leaves: folders, links, keys.
cleanup_install() {
  rm -rf "$drive_c/Orvel GUI $tag" "$big_target"
  find "$drive_c/users" \( -name "Orvel GUI $tag" -o -name "$link_name.lnk" \) -prune \
    -exec rm -rf {} + 2>/dev/null
  delete_product_keys "SOFTWARE\\Classes\\OrvelGui.$tag" "SOFTWARE\\Classes\\.og$tag"
}
cleanup() {
  if [ -n "${reader_pid:-}" ]; then kill "$reader_pid" 2>/dev/null; fi
  cleanup_install
  rm -rf "$(unix_path "$program_files")/Orvel GUI $tag"
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT

# Wine draws the windows' captions itself (there is no window manager), so
# the dialog has its close box.
"$run" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1

# ---- the payloads ----
fixture=$work/fixture
mkdir -p "$fixture/files"
python3 - "$fixture" <<'EOF'
import os, random, struct, sys
d = sys.argv[1]
rng = random.Random(1234)
def write(name, data):
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)
write('files/main.exe', b'MZ' + bytes(rng.getrandbits(8) for _ in range(30000)))
write('files/readme.txt', b'Orvel GUI test readme\r\n' * 200)
write('files/uninst.exe', b'MZ' + bytes(rng.getrandbits(8) for _ in range(5000)))
write('files/big.bin', bytes(rng.getrandbits(8) for _ in range(300000)))
EOF
python3 "$here/test_logo.py" "$fixture/logo.bmp"

# Orvel.ini with the given extra lines for section General.
write_config() {  # FILE [GENERAL-LINES...]
  local file=$1
  shift
  {
    printf '%s\r\n' "[General]" "Title=$title" "Product name=$product" \
      "Copyright=(c) Orvel GUI $tag" "Registry key=$record_key" \
      "Default folder=\\Orvel GUI $tag" "Default program folder=Orvel GUI $tag" \
      "Main executable=0" "Readme=1" "Run with '/uninstall'=1" \
      "Advanced options=15" "Advanced options def=3" \
      "Number of file types=1" "File type 0.Description=Orvel GUI document" \
      "File type 0.Name=OrvelGui.$tag" "File type 0.Extensions=.og$tag" \
      "File type 0.Icon=1" "File type 0.Open command=\"%1\"" "File type 0.Open command file=0" \
      "Number of files=4" "$@" \
      "[0]" "Name=files/main.exe" "Create name=main.exe" "Shortcut name=$link_name" \
      "Arguments=/from-link" "Can uninstall=1" \
      "[1]" "Name=files/readme.txt" "Create name=docs\\readme.txt" "Shortcut name=Read me" \
      "Can uninstall=1" \
      "[2]" "Name=files/big.bin" "Create name=orvel-gui-$tag-big.bin" "To windows folder=1" \
      "Can uninstall=1" \
      "[3]" "Name=files/uninst.exe" "Create name=uninst.exe" "Can uninstall=1"
  } >"$file"
}
write_config "$fixture/Orvel.ini"
printf '%s\r\n' "[Main]" "1026=Language" "1023=Installation folder" "1004=Browse ..." \
  "1024=Program menu group" "1025=Additional options" \
  "1016=Press Install to start the installation" "1007=Installing ..." "1001=Install" \
  "1027=Exit" "2=Cancel" "complete=The installation is complete." \
  "failed=Setup could not install these files:" \
  "[Options]" "desktop=Shortcut on the desktop" "startup=Start with Windows" \
  "exec=Start the program" "readme=Show the readme" >"$fixture/English.clg"
# The Russian catalogue in code page 1251; it claims language 419 only.
printf '%s\r\n' "[Info]" "419=ok" "[Main]" "1026=$(printf '\xDF\xE7\xFB\xEA')" \
  "1023=$(printf '\xCF\xF3\xF2\xFC \xF3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE8')" \
  "1001=$(printf '\xD3\xF1\xF2\xE0\xED\xEE\xE2\xE8\xF2\xFC')" \
  "1027=$(printf '\xC2\xFB\xF5\xEE\xE4')" "complete=OK RU" \
  "[Options]" "desktop=RU desktop" "startup=RU startup" "exec=RU exec" \
  "readme=RU readme" >"$fixture/Russian.clg"

build_payload() {  # ARCHIVE (from the fixture folder as it is now)
  rm -f "$1"
  (cd "$fixture" && "$orvel" add "$1" --method lz Orvel.ini English.clg Russian.clg >/dev/null &&
    "$orvel" add "$1" --method store logo.bmp >/dev/null &&
    "$orvel" add "$1" --method bs files/main.exe files/readme.txt files/big.bin \
      files/uninst.exe >/dev/null)
}
payload=$work/payload.arc
build_payload "$payload" || { echo "check-setup-gui: orvel could not build the payload" >&2; exit 1; }

# ---- scenario: install ----
# The big file's target is a named pipe that nobody reads until the test says
# so: the installation's worker stops in that file's write, which holds the
# dialog in its installing state for as long as the test needs.
mkfifo "$big_target"
(
  exec 3<"$big_target"
  while [ ! -e "$work/release" ]; do sleep 0.1; done
  cat <&3 >"$work/big.out"
) &
reader_pid=$!

installed_dir="$program_files\\Orvel GUI $tag"
start_setup "$(windows_path "$payload")"
if ! wait_window "$title"; then
  fail "the setup dialog '$title' did not appear"
  touch "$work/release"
  echo "check-setup-gui: $processor: $((checks - failures)) passed, $failures failed"
  exit 1
fi
pass
sleep 0.5
# The ready state, in English (the system's language has no catalogue of its own).
snap
expect_eq "caption" "$title" "$(value 0)"
for pair in "1026=Language" "1023=Installation folder" "1024=Program menu group" \
  "1025=Additional options" "1016=Press Install to start the installation" \
  "1001=Install" "1027=Exit" "1004=Browse ..." "1012=$product " "1009=  (c) Orvel GUI $tag" \
  "1002=$installed_dir" "1006=-1 Orvel GUI $tag" "1010=0 English" "1011=1100"; do
  expect_eq "ready: value of ${pair%%=*}" "${pair#*=}" "$(value "${pair%%=*}")"
done
expect_states "ready" 1001="1 1" 1027="1 1" 2="0 1" 1007="0 1" 1008="0 1" 1016="1 1" \
  1009="1 0" 1012="1 0"
xwd -root -silent >"$work/ready.xwd"
if [ -n "${ORVEL_SCREENSHOT_DIR:-}" ]; then cp "$work/ready.xwd" "$ORVEL_SCREENSHOT_DIR/ready-$processor.xwd"; fi
# The dialog's own widgets at the pixels: the logo stretched into its frame,
# the etched product line, the owner-drawn Install button.
logo_rect=$(probe rect "$title" 1018)
line_rect=$(probe rect "$title" 1012)
button_rect=$(probe rect "$title" 1001)
if [ -n "$logo_rect" ] && [ -n "$line_rect" ] && [ -n "$button_rect" ]; then
  if problems=$(python3 "$here/widget_pixels.py" "$work/ready.xwd" "$logo_rect" "$line_rect" "$button_rect"); then
    pass
  else
    fail "the ready screenshot: $problems"
  fi
else
  fail "no rectangle for the logo, the product line or Install"
fi

# Switching the language: the list opens on a click, Down picks Russian.
click "$title" 1010
keys Down Return
snap
expect_eq "language after the switch" "1 Russian" "$(value 1010)"
expect_eq "Russian text of 1001" "$(printf '\xD3\xF1\xF2\xE0\xED\xEE\xE2\xE8\xF2\xFC')" "$(value 1001)"
expect_eq "Russian text of 1023" "$(printf '\xCF\xF3\xF2\xFC \xF3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE8')" \
  "$(value 1023)"
# A text the Russian catalogue lacks keeps the English one.
expect_eq "kept text of 1024" "Program menu group" "$(value 1024)"
expect_eq "ticks kept over the switch" "1100" "$(value 1011)"
click "$title" 1010
keys Up Return
snap
expect_eq "English again" "Install" "$(value 1001)"

# A typed installation folder.
typed_dir="C:\\Orvel GUI $tag\\Typed"
click "$title" 1002
keys End shift+Home BackSpace
xdotool type --delay 40 "$typed_dir"
sleep 0.3
snap
expect_eq "typed path" "$typed_dir" "$(value 1002)"

# Options: untick the start-up shortcut, tick the readme and untick it again.
click "$title" 1011 40 0
keys Home Down space
snap
expect_eq "start-up unticked" "1000" "$(value 1011)"
keys Down Down space
snap
expect_eq "readme ticked" "1001" "$(value 1011)"
keys space
snap
expect_eq "readme unticked" "1000" "$(value 1011)"

# Enter is the default action: the installation starts, and stays in the
# big file until the test releases it.
click "$title" 1002
keys Return
sleep 0.5
snap
expect_states "installing" 1001="0 1" 1027="0 1" 2="1 1" 1004="1 0" 1016="0 1" 1007="1 1" \
  1008="1 1" 1010="1 0" 1011="1 0" 1002="1 0" 1006="1 0"
# The installing screenshot: the worker waits in file 2 of 4, so the bar
# stands at 93 of 100: filled at its middle, not near its right end.
xwd -root -silent >"$work/installing.xwd"
if [ -n "${ORVEL_SCREENSHOT_DIR:-}" ]; then cp "$work/installing.xwd" "$ORVEL_SCREENSHOT_DIR/installing-$processor.xwd"; fi
bar=$(probe rect "$title" 1008)
if [ -n "$bar" ]; then
  set -- $bar
  colours=$(python3 "$here/xwd_pixels.py" "$work/installing.xwd" \
    "$((($1 + $3) / 2)),$((($2 + $4) / 2))" "$(($3 - 4)),$((($2 + $4) / 2))" | cut -d' ' -f2 | tr '\n' ' ')
  set -- $colours
  if [ "$#" -eq 2 ] && [ "$1" != "$2" ]; then pass
  else fail "the progress bar's middle and end look alike in the screenshot ($colours)"; fi
else
  fail "no progress bar rectangle"
fi
# Nothing interrupts the installation: Escape, the close box (clicked, and
# Alt+F4), the Cancel button.
xdotool search --name "^$title\$" windowfocus 2>/dev/null
keys Escape
close_box "$title"
keys alt+F4
click "$title" 2
sleep 0.5
snap
expect_eq "still installing after Escape, the close box and Cancel" "1 1" "$(state 1008)"
if [ -f "$work/status" ]; then fail "the program ended while installing"; else pass; fi
touch "$work/release"
expect_eq "completion message" "The installation is complete." "$(answer_message "$product")"
expect_eq "exit status after the installation" 0 "$(finish_setup)"
wait "$reader_pid" 2>/dev/null

# What the installation left.
inst=$(unix_path "$typed_dir")
for f in main.exe:main.exe readme.txt:docs/readme.txt uninst.exe:uninst.exe; do
  if cmp -s "$fixture/files/${f%%:*}" "$inst/${f#*:}"; then pass
  else fail "installed file ${f#*:} is missing or differs"; fi
done
if cmp -s "$fixture/files/big.bin" "$work/big.out"; then pass
else fail "the bytes written to the Windows folder's file differ"; fi
rm -f "$big_target"
reg_value() {  # KEY NAME -> the data of a REG_SZ value (NAME empty: the default value)
  local selector=(/v "$2") shown=$2
  if [ -z "$2" ]; then selector=(/ve); shown='(Default)'; fi
  "$run" "$reg_tool" query "HKLM\\$1" "${selector[@]}" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$(sed 's/[.[\*^$]/\\&/g' <<<"$shown") *REG_SZ *//p"
}
expect_eq "Path" "$typed_dir\\" "$(reg_value "$record_key" Path)"
expect_eq "Product" "$product" "$(reg_value "$record_key" Product)"
expect_eq "0.folder" "C:\\Orvel GUI $tag" "$(reg_value "$record_key" 0.folder)"
expect_eq "1.folder" "$typed_dir" "$(reg_value "$record_key" 1.folder)"
expect_eq "0.file" "$typed_dir\\main.exe" "$(reg_value "$record_key" 0.file)"
expect_eq "Main executable" "$typed_dir\\main.exe" "$(reg_value "$record_key" "Main executable")"
expect_eq "UninstallString" "\"$typed_dir\\uninst.exe\" $record_key" \
  "$(reg_value "$uninstall_key" UninstallString)"
expect_eq "DisplayName" "$product" "$(reg_value "$uninstall_key" DisplayName)"
expect_eq "file type" "OrvelGui.$tag" "$(reg_value "SOFTWARE\\Classes\\.og$tag" "")"
if [ "$processor" = i686 ]; then
  if "$run" reg query "HKLM\\SOFTWARE\\Wow6432Node\\${record_key#SOFTWARE\\}" /v Product \
    >/dev/null 2>&1; then pass
  else fail "the 32-bit program's record key is not below Wow6432Node"; fi
fi
desktop_link=$(find "$drive_c/users" -path '*/Desktop/*' -name "$link_name.lnk" | head -n 1)
if [ -n "$desktop_link" ]; then
  info=$(lnkinfo "$desktop_link" 2>&1 | tr -d '\r')
  expect_eq "desktop link target" "$typed_dir\\main.exe" \
    "$(sed -n 's/^[[:space:]]*Local path[[:space:]]*: //p' <<<"$info" | head -n 1)"
  expect_eq "desktop link arguments" "/from-link" \
    "$(sed -n 's/^[[:space:]]*Command line arguments[[:space:]]*: //p' <<<"$info" | head -n 1)"
else
  fail "no desktop shortcut $link_name.lnk"
fi
if find "$drive_c/users" -ipath '*/startup/*' -name "$link_name.lnk" | grep -q .; then
  fail "a start-up shortcut was made although its option was unticked"
else
  pass
fi
cleanup_install

# ---- scenario: exit ----
start_setup "$(windows_path "$payload")"
if wait_window "$title"; then
  click "$title" 1027
  expect_eq "exit status after Exit" 2 "$(finish_setup)"
  if "$run" "$reg_tool" query "HKLM\\$record_key" >/dev/null 2>&1; then
    fail "Exit left the record key"
  else pass; fi
  if [ -e "$(unix_path "$installed_dir")" ]; then fail "Exit created the installation folder"
  else pass; fi
else
  fail "the dialog did not appear for the Exit scenario"
fi

# ---- scenario: the payload appended to the stub ----
cat "$setup_exe" "$payload" >"$work/product-setup.exe"
start_setup "$(windows_path "$work/product-setup.exe")" ""
if wait_window "$title"; then
  pass
  expect_eq "catalogue read from the appended payload" "Install" "$(probe text "$title" 1001)"
  close_box "$title"
  expect_eq "exit status of the stub with its payload" 2 "$(finish_setup)"
else
  fail "the stub with its payload behind it showed no dialog"
  finish_setup >/dev/null
fi

# ---- scenario: a damaged entry ----
# The readme is stored as it is in this payload, so a byte of it can be changed
# without touching any stream: the entry's CRC no longer matches.
damaged=$work/damaged.arc
rm -f "$damaged"
(cd "$fixture" && "$orvel" add "$damaged" --method lz Orvel.ini English.clg Russian.clg >/dev/null &&
  "$orvel" add "$damaged" --method store logo.bmp files/readme.txt >/dev/null &&
  "$orvel" add "$damaged" --method bs files/main.exe files/big.bin files/uninst.exe >/dev/null)
python3 - "$damaged" <<'EOF'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
at = data.find(b'Orvel GUI test readme')
data[at + 3] ^= 0x20
open(sys.argv[1], 'wb').write(bytes(data))
EOF
start_setup "$(windows_path "$damaged")"
if wait_window "$title"; then
  click "$title" 1002
  keys Return
  message=$(answer_message "$product")
  case $message in
    "Setup could not install these files:"*readme.txt*) pass ;;
    "The setup file is damaged, so nothing was installed."*) pass ;;
    *) fail "a damaged entry gave the message '$message'" ;;
  esac
  expect_eq "exit status after a failed installation" 1 "$(finish_setup)"
else
  fail "the dialog did not appear for the damaged payload"
fi
cleanup_install
rm -rf "$(unix_path "$installed_dir")"

# ---- scenario: no payload, a truncated one, a damaged directory ----
size=$(stat -c %s "$payload")
head -c $((size - 7)) "$payload" >"$work/truncated.arc"
cp "$payload" "$work/baddir.arc"
python3 - "$work/baddir.arc" <<'EOF'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
offset = struct.unpack_from('<i', data, len(data) - 8)[0]
start = len(data) + offset
for i in range(start + 12, len(data) - 16):
    data[i] ^= 0x5A
open(sys.argv[1], 'wb').write(bytes(data))
EOF
for bad in "$work/missing.arc" "$work/truncated.arc" "$work/baddir.arc"; do
  start_setup "$(windows_path "$bad")"
  message=$(answer_message "Setup")
  case $message in
    "The setup data cannot be read from "*) pass ;;
    *) fail "$(basename "$bad"): message '$message'" ;;
  esac
  expect_eq "exit status for $(basename "$bad")" 1 "$(finish_setup)"
done

# ---- scenario: odd input ----
long=$(head -c 3000 /dev/zero | tr '\0' 'W')
printf '%s\r\n' "[Main]" "1001=$long" "1023=$long" "1016=$long" "complete=$long" \
  "[Options]" "desktop=$long" >"$fixture/English.clg"
printf 'this is not a picture' >"$fixture/logo.bmp"
write_config "$fixture/Orvel.ini"
sed -i -e 's/^Main executable=0/Main executable=99/' -e 's/^Readme=1/Readme=-5/' \
  -e 's/^File type 0.Icon=1/File type 0.Icon=458851/' "$fixture/Orvel.ini"
build_payload "$work/odd.arc" || fail "orvel could not build the odd payload"
start_setup "$(windows_path "$work/odd.arc")"
# The logo view says once that it cannot show the picture, then the dialog
# goes on without a logo.
expect_eq "a logo that is no picture" "Image load error" "$(answer_message Error)"
if wait_window "$title"; then
  shown=$(probe text "$title" 1001)
  if [[ $shown =~ ^W{200,}$ ]]; then pass; else fail "over-long button text shown as '${shown:0:40}...'"; fi
  click "$title" 1002
  keys Return
  message=$(answer_message "$product")
  if [[ $message =~ ^W{200,}$ ]]; then pass
  else fail "completion message with an over-long text: '${message:0:40}...'"; fi
  expect_eq "exit status with odd input" 0 "$(finish_setup)"
else
  fail "the dialog did not appear for odd input"
  finish_setup >/dev/null
fi
cleanup_install
rm -rf "$(unix_path "$installed_dir")"

checks_summary
