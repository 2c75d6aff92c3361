#!/usr/bin/env bash
# setup.exe /S under Wine, as an administrator deploys it:
# - with no choice, it leaves exactly the files and registry records that
#   the dialog leaves when Install is pressed without changing anything;
# - with /D= (blanks inside), /G=, each /O= value and /L=419 (Russian), the
#   /LOG it writes equals `orvel simulate --silent` of the same choices on a
#   machine described as this prefix, line for line;
# - a damaged payload ends with status 1, the log names the entry, and the
#   prefix (files below drive_c and the registry) is as it was;
# - a command line it cannot carry out (an unknown switch, /O= with an
#   unknown name, /L= of a language not offered, an empty /D=) ends with
#   status 2, the log says why, and the prefix is as it was.
# The unattended runs have no X display: they need none.
#
# usage: check-setup-silent.sh SETUP_EXE WINDOW_PROBE_EXE PROCESSOR
#   (PROCESSOR: i686 or x86_64; the native orvel is $ORVEL or build/bin/orvel)
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
setup_exe=$1
probe_exe=$2
processor=$3
checker=check-setup-silent
source "$here/wine-checks.sh"
require_tools xdotool python3 iconv
work=$(mktemp -d)
source "$here/setup-driving.sh"
begin_dialog_test "Orvel Silent"
folder_name="Orvel Silent $tag"
link_name="Orvel Silent Main $tag"

cleanup_install() {
  rm -rf "$(unix_path "$program_files")/$folder_name" "$drive_c/$folder_name"
  find "$drive_c/users" \( -name "$folder_name" -o -name "Tools $tag" -o -name "$link_name.lnk" \) \
    -prune -exec rm -rf {} + 2>/dev/null
  delete_product_keys
}
trap end_dialog_test EXIT

# ---- the product: the main program is a real one (window_probe), so that
# /O=exec starts a program ----
fixture=$work/fixture
mkdir -p "$fixture"
cp "$probe_exe" "$fixture/main.exe"
printf 'Read me.\r\n' >"$fixture/readme.txt"
printf 'MZ the uninstaller of this test\r\n' >"$fixture/uninst.exe"
printf '%s\r\n' "[General]" "Title=$title" "Product name=$product" "Registry key=$record_key" \
  "Default folder=\\$folder_name" "Default program folder=$folder_name" \
  "Main executable=0" "Readme=1" "Advanced options=15" "Advanced options def=1" \
  "Number of file types=1" "File type 0.Name=OrvelSilent.$tag" "File type 0.Description=Silent" \
  "File type 0.Extensions=.os$tag" "File type 0.Open command=\"%1\"" "File type 0.Open command file=0" \
  "Number of files=3" \
  "[0]" "Name=main.exe" "Create name=main.exe" "Shortcut name=$link_name" "Can uninstall=1" \
  "[1]" "Name=readme.txt" "Create name=docs\\readme.txt" "Can uninstall=1" \
  "[2]" "Name=uninst.exe" "Create name=uninst.exe" "Can uninstall=1" >"$fixture/Orvel.ini"
printf '%s\r\n' "[Info]" "409=ok" "[Main]" "1001=Install" "complete=The installation is complete." \
  >"$fixture/English.clg"
printf '%s\r\n' "[Info]" "419=ok" "[Main]" "1001=Ustanovit" "complete=Gotovo." >"$fixture/Russian.clg"
payload=$work/payload.arc
(cd "$fixture" && "$orvel" add "$payload" --method lz Orvel.ini English.clg Russian.clg readme.txt \
  uninst.exe >/dev/null && "$orvel" add "$payload" --method bs main.exe >/dev/null) ||
  { echo "$checker: orvel could not build the payload" >&2; exit 1; }
payload_win=$(windows_path "$payload")
log=$work/setup.log
log_win=$(windows_path "$log")

# Runs setup.exe /S with the arguments, without a display; prints its exit status.
silent() {
  rm -f "$log"
  (unset DISPLAY; "$run" "$setup_exe" /S "/LOG=$log_win" "$payload_win" "$@" >/dev/null 2>&1)
  echo $?
}

# ---- what an installation left: its files and its records ----
traces() {  # NAME
  (cd "$drive_c" && find . -path "*$tag*" -printf '%p %s\n' | LC_ALL=C sort) >"$work/$1.traces"
  local key
  for key in "$record_key" "$uninstall_key" "SOFTWARE\\Classes\\OrvelSilent.$tag" "SOFTWARE\\Classes\\.os$tag"; do
    rm -f "$work/export.reg"
    "$run" "$reg_tool" export "HKLM\\$key" "$(windows_path "$work/export.reg")" /y >/dev/null 2>&1 ||
      echo "<no key $key>"
    [ -f "$work/export.reg" ] && iconv -f UTF-16LE -t UTF-8 "$work/export.reg" | tr -d '\r'
  done >>"$work/$1.traces"
}

start_setup "$payload_win"
if wait_window "$title"; then
  click "$title" 1002
  keys Return
  expect_eq "dialog: the completion message" "The installation is complete." "$(answer_message "$product")"
  expect_eq "dialog: exit status" 0 "$(finish_setup)"
else
  fail "the dialog did not appear"
  finish_setup >/dev/null
fi
traces dialog
cleanup_install
expect_eq "/S: exit status" 0 "$(silent)"
traces silent
cleanup_install
if grep -q "main.exe" "$work/dialog.traces" && cmp -s "$work/dialog.traces" "$work/silent.traces"; then
  pass
else
  fail "/S left other files or records than the dialog (< dialog, > /S):"
  diff "$work/dialog.traces" "$work/silent.traces" | head -n 20 >&2
fi

# ---- the log against the preview ----
# The prefix's special folders, as Wine names them (its start-up group is "StartUp").
profile=$("$run" cmd /c echo %USERPROFILE% 2>/dev/null | tr -d '\r')
programs="$profile\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"
printf '%s\n' "programfiles = $program_files" "programs = $programs" "desktop = $profile\\Desktop" \
  "startup = $programs\\StartUp" >"$work/machine.txt"
while IFS='|' read -r what setup_args simulate_args; do
  eval "setup_argv=($setup_args)"
  eval "simulate_argv=($simulate_args)"
  expect_eq "$what: exit status" 0 "$(silent "${setup_argv[@]}")"
  "$orvel" simulate "$payload" --silent --machine "$work/machine.txt" "${simulate_argv[@]}" \
    >"$work/preview.txt" 2>/dev/null
  if [ -f "$log" ] && grep -q '^Result: complete' "$work/preview.txt" &&
    diff <(tr -d '\r' <"$log") "$work/preview.txt" >"$work/diff"; then
    pass
  else
    fail "$what: the log differs from the preview (< log, > preview):"
    head -n 20 "$work/diff" >&2
  fi
  cleanup_install
done <<EOF
defaults||
/D= with blanks|"/D=C:\\$folder_name\\Two  Blanks"|--path "C:\\$folder_name\\Two  Blanks"
/G=|"/G=Tools $tag\\Group"|--group "Tools $tag\\Group"
/O=none|/O=none|--options none
/O=desktop|/O=desktop|--options desktop
/O=startup|/O=startup|--options startup
/O=exec|/O=exec|--options exec
/O=readme|/O=readme|--options readme
/L=419|/L=419|--lang 419
all at once|"/G=Tools $tag\\Sub" /O=startup,desktop "/D=C:\\$folder_name\\x y"|--group "Tools $tag\\Sub" --options startup,desktop --path "C:\\$folder_name\\x y"
EOF
expect_eq "/L=419: the Russian catalogue" "Language: Russian" "$(silent /L=419 >/dev/null; sed -n 2p "$log" | tr -d '\r')"
cleanup_install

# ---- runs that must change nothing ----
snapshot() { snapshot_prefix "$1"; }  # NAME
"$run" "$reg_tool" query 'HKLM\SOFTWARE' >/dev/null 2>&1
snapshot before
unchanged() {  # WHAT
  snapshot after
  expect_same_snapshots "$1"
}
log_says() {  # WHAT TEXT
  if [ -f "$log" ] && tr -d '\r' <"$log" | grep -qxF -- "$2"; then pass; else fail "$1: the log lacks '$2'"; fi
}

good_payload=$payload_win
read -r offset packed < <("$orvel" list --tsv "$payload" | awk -F'\t' '$1 == "readme.txt" { print $2, $3 }')
cp "$payload" "$work/damaged.arc"
python3 - "$work/damaged.arc" $((offset + packed / 2)) <<'EOF'
import sys
path, at = sys.argv[1], int(sys.argv[2])
data = bytearray(open(path, 'rb').read())
data[at] ^= 0x5A
open(path, 'wb').write(bytes(data))
EOF
payload_win=$(windows_path "$work/damaged.arc")
expect_eq "damaged payload: exit status" 1 "$(silent /O=exec,readme)"
log_says "damaged payload" "  damaged entry: readme.txt"
unchanged "damaged payload"
payload_win=$good_payload

while IFS='|' read -r what argument reason; do
  expect_eq "$what: exit status" 2 "$(silent "$argument")"
  log_says "$what" "Error: bad command line: $reason"
  unchanged "$what"
done <<'EOF'
an unknown switch|/Q|unknown switch /Q
/O= with an unknown name|/O=desktop,taskbar|/O= takes desktop, startup, exec, readme (separated by commas) or none: /O=desktop,taskbar
/L= of a language not offered|/L=407|the language 407 is not offered
an empty /D=|/D=|/D= names no folder
EOF

checks_summary
