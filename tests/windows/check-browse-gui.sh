#!/usr/bin/env bash
# The folder browser of setup.exe under Wine on an X display, driven from
# outside as a user would: clicks and keys through xdotool, what the windows
# show read with window_probe, screenshots taken from the display.
#
#   english   Browse opens the tree at the start path's parent (the edit shows
#             that folder, "\" and the program folder name); the browser's
#             buttons are drawn like the setup dialog's, pixel for pixel; a
#             drive and then a folder chosen with the keyboard; OK puts the
#             folder, "\" and the name into the setup dialog's path; a second
#             Browse opens at that folder and Cancel leaves the path as it
#             was; the installation then goes to the chosen folder
#   russian   under a Russian locale the browser shows the Russian catalogue's
#             texts, and a drive chosen with the keyboard reaches the path
# Screenshots (PNG) are kept in ORVEL_SCREENSHOT_DIR when it is set.
#
# usage: check-browse-gui.sh SETUP_EXE WINDOW_PROBE_EXE PROCESSOR
#   (PROCESSOR: i686 or x86_64; the native orvel is $ORVEL or build/bin/orvel)
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
setup_exe=$1
probe_exe=$2
processor=$3
orvel=${ORVEL:-$root/build/bin/orvel}
run="$root/scripts/wine-run.sh"
export WINEPREFIX=${WINEPREFIX:-$root/.wine/prefix}
drive_c="$WINEPREFIX/drive_c"

for tool in xdotool xwd convert iconv; do
  if ! command -v "$tool" >/dev/null; then
    echo "check-browse-gui: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done
if [ ! -x "$orvel" ]; then
  echo "check-browse-gui: no native orvel at $orvel (build it first, or set ORVEL)" >&2
  exit 1
fi

work=$(mktemp -d)
xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  display=$("$root/scripts/free-display.sh") || exit 1
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$display"
  sleep 1
fi

tag="$processor$$$RANDOM"
title="Orvel Browse $tag"
product="Orvel Browse Product $tag"
name="OrvelApp$tag"
record_key="SOFTWARE\\Orvel Browse\\$tag"
uninstall_key="SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
browser_en="Choose the installation folder"
browser_ru=$(printf '\xC2\xFB\xE1\xE5\xF0\xE8\xF2\xE5 \xEF\xE0\xEF\xEA\xF3')  # "Выберите папку"
cancel_ru=$(printf '\xCE\xF2\xEC\xE5\xED\xE0')                              # "Отмена"
chosen="C:\\0 Orvel Browse $tag"  # sorts first on C:
if [ "$processor" = i686 ]; then
  reg_tool='C:\windows\syswow64\reg.exe'
  program_files='C:\Program Files (x86)'
else
  reg_tool=reg
  program_files='C:\Program Files'
fi

checks=0
failures=0
pass() { checks=$((checks + 1)); }
fail() {
  checks=$((checks + 1))
  failures=$((failures + 1))
  echo "check-browse-gui: FAILED: $*" >&2
}
expect_eq() {  # WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then pass; else fail "$1: expected '$2', found '$3'"; fi
}

unix_path() {
  local p=${1#[Cc]:\\}
  printf '%s/%s' "$drive_c" "${p//\\//}"
}
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The Wine processes of this run's setup.exe (found by the run's own folder).
stop_setup() {
  local pid
  for pid in $(pgrep -f "setup.exe .*${work##*/}"); do kill "$pid" 2>/dev/null; done
  if [ -n "${setup_pid:-}" ]; then kill "$setup_pid" 2>/dev/null; fi
}
cleanup() {
  stop_setup
  rm -rf "$(unix_path "$chosen")"
  find "$drive_c/users" -name "$name" -prune -exec rm -rf {} + 2>/dev/null
  for key in "$record_key" "$uninstall_key"; do
    "$run" "$reg_tool" delete "HKLM\\$key" /f >/dev/null 2>&1
  done
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

# ---- the payload: two files, catalogues with the browser's texts ----
fixture=$work/fixture
mkdir -p "$fixture/files"
head -c 20000 /dev/urandom >"$fixture/files/main.exe"
head -c 3000 /dev/urandom >"$fixture/files/uninst.exe"
printf '%s\r\n' "[General]" "Title=$title" "Product name=$product" "Registry key=$record_key" \
  "Default folder=\\Orvel Browse Default $tag" "Default program folder=$name" \
  "Main executable=0" "Advanced options=0" "Number of files=2" \
  "[0]" "Name=files/main.exe" "Create name=main.exe" "Can uninstall=1" \
  "[1]" "Name=files/uninst.exe" "Create name=uninst.exe" "Can uninstall=1" >"$fixture/Orvel.ini"
printf '%s\r\n' "[Main]" "1004=Browse ..." "1001=Install" "1027=Exit" \
  "complete=The installation is complete." \
  "[Browse]" "0=$browser_en" "1=OK" "2=Cancel" >"$fixture/English.clg"
printf '%s\r\n' "[Info]" "419=ok" "[Main]" "1004=$(printf '\xCE\xE1\xE7\xEE\xF0 ...')" \
  "[Browse]" "0=$browser_ru" "1=OK" "2=$cancel_ru" >"$fixture/Russian.clg"
payload=$work/payload.arc
(cd "$fixture" && "$orvel" add "$payload" --method lz Orvel.ini English.clg Russian.clg >/dev/null &&
  "$orvel" add "$payload" --method bs files/main.exe files/uninst.exe >/dev/null) ||
  { echo "check-browse-gui: orvel could not build the payload" >&2; exit 1; }
mkdir -p "$(unix_path "$chosen")/Target"

# ---- driving ----
probe() { "$run" "$probe_exe" "$@" 2>/dev/null | tr -d '\r'; }
setup_pid=
setup_locale=  # a locale for setup.exe alone (the script's own stays)
start_setup() {  # ARGS...
  rm -f "$work/status"
  (env ${setup_locale:+LC_ALL=$setup_locale} "$run" "$setup_exe" "$@" >/dev/null 2>&1
    echo $? >"$work/status") &
  setup_pid=$!
}
finish_setup() {
  local i
  for i in $(seq 1 600); do
    if [ -f "$work/status" ]; then
      wait "$setup_pid" 2>/dev/null
      setup_pid=
      cat "$work/status"
      return
    fi
    sleep 0.1
  done
  echo timeout
}
wait_window() { probe wait "$1" "${2:-20000}" >/dev/null; }
click() {  # TITLE ID: a click on the control's centre
  local r
  r=$(probe rect "$1" "$2") || { fail "no control $2 in '$1' to click"; return 1; }
  set -- $r
  xdotool mousemove $((($1 + $3) / 2)) $((($2 + $4) / 2)) click 1
  sleep 0.5
}
keys() { xdotool key --delay 80 "$@"; sleep 0.6; }
text() { probe text "$1" "$2"; }
# Waits until the browser has filled its tree and shows a path (the top of
# the tree is read from the shell first, which takes a moment under Wine).
wait_browser() {  # TITLE
  local i
  wait_window "$1" 10000 || return 1
  for i in $(seq 1 200); do
    if [ -n "$(text "$1" 1012)" ]; then sleep 0.5; return 0; fi
    sleep 0.1
  done
  return 1
}
# A window's client area as PNG. Taken from the window itself: a root-window
# capture on the headless display shows an owned dialog black.
shot() {  # TITLE FILE.png
  local id
  id=$(xdotool search --name "^$1\$" | head -n 1)
  xwd -id "$id" -silent | convert xwd:- "$2"
  if [ -n "${ORVEL_SCREENSHOT_DIR:-}" ]; then cp "$2" "$ORVEL_SCREENSHOT_DIR/"; fi
}
# The outer three pixel columns on each side of a button, top to bottom, as
# raw RGB bytes: the face's frame, away from the caption and focus mark.
button_edges() {  # SHOT.png TITLE ID
  local r origin left top h
  r=$(probe rect "$2" "$3") || return 1
  origin=$(xdotool getwindowgeometry --shell "$(xdotool search --name "^$2\$" | head -n 1)" |
    awk -F= '$1 == "X" { x = $2 } $1 == "Y" { y = $2 } END { print x, y }')
  set -- "$1" $r $origin
  left=$(($2 - $6))
  top=$(($3 - $7))
  h=$(($5 - $3))
  convert "$1" -crop "3x$h+$left+$top" +repage rgb:- | od -v -An -tx1 | tr -d ' \n'
  echo
  convert "$1" -crop "3x$h+$(($4 - $6 - 3))+$top" +repage rgb:- | od -v -An -tx1 | tr -d ' \n'
  echo " ${h}px"
}
close_message() {  # CAPTION: clicks its button
  local id
  for id in 1 2; do
    if probe rect "$1" "$id" >/dev/null; then click "$1" "$id"; fi
    if probe gone "$1" 2000 >/dev/null; then return 0; fi
  done
  return 1
}

# ---- scenario: english ----
start_setup "$(windows_path "$payload")"
if ! wait_window "$title"; then
  fail "the setup dialog '$title' did not appear"
  echo "check-browse-gui: $processor: $((checks - failures)) passed, $failures failed"
  exit 1
fi
sleep 0.5
start_path="$program_files\\Orvel Browse Default $tag"
expect_eq "default path" "$start_path" "$(text "$title" 1002)"
shot "$title" "$work/setup-ready-$processor.png"
setup_browse_edges=$(button_edges "$work/setup-ready-$processor.png" "$title" 1004)

click "$title" 1004
if wait_browser "$browser_en"; then pass; else fail "Browse opened no '$browser_en' window"; fi
expect_eq "browser opens at the start path's parent" "$program_files\\$name" \
  "$(text "$browser_en" 1012)"
expect_eq "OK text" "OK" "$(text "$browser_en" 1)"
expect_eq "Cancel text" "Cancel" "$(text "$browser_en" 2)"
expect_eq "setup dialog disabled while browsing" "1 0" "$(probe state "$title" 0)"
shot "$browser_en" "$work/browser-$processor.png"
expect_eq "OK drawn like the setup dialog's Browse" "$setup_browse_edges" \
  "$(button_edges "$work/browser-$processor.png" "$browser_en" 1)"

# Keyboard: from the edit to the tree; Left closes the selected folder, Left
# again goes up to the drive.
keys Tab Left Left
expect_eq "drive chosen" "C:\\$name" "$(text "$browser_en" 1012)"
# The drive is open: Right goes to its first folder (ours); Right opens that
# folder, Right again goes to its first sub-folder.
keys Right
expect_eq "folder chosen" "$chosen\\$name" "$(text "$browser_en" 1012)"
keys Right Right
expect_eq "sub-folder chosen" "$chosen\\Target\\$name" "$(text "$browser_en" 1012)"
keys Return
if probe gone "$browser_en" 5000; then pass; else fail "OK did not close the browser"; fi
expect_eq "path after OK" "$chosen\\Target\\$name" "$(text "$title" 1002)"
expect_eq "setup dialog enabled again" "1 1" "$(probe state "$title" 0)"

# A second Browse opens at the chosen folder; Cancel after other selections
# leaves the path.
click "$title" 1004
wait_browser "$browser_en" || fail "the second Browse opened nothing"
expect_eq "second browse opens at the chosen folder" "$chosen\\Target\\$name" \
  "$(text "$browser_en" 1012)"
keys Tab Left
expect_eq "selection moved up" "$chosen\\$name" "$(text "$browser_en" 1012)"
keys Escape
if probe gone "$browser_en" 5000; then pass; else fail "Escape did not close the browser"; fi
expect_eq "path after Cancel" "$chosen\\Target\\$name" "$(text "$title" 1002)"

# The installation goes to the chosen folder.
click "$title" 1001
if wait_window "$product" 60000; then pass; else fail "no completion message"; fi
close_message "$product" || fail "the completion message did not close"
expect_eq "exit status after the installation" 0 "$(finish_setup)"
installed=$(unix_path "$chosen\\Target\\$name")
if cmp -s "$fixture/files/main.exe" "$installed/main.exe"; then pass; else
  fail "main.exe is not in the chosen folder $installed"
fi

# ---- scenario: russian ----
# The Russian caption cannot be handed to window_probe on the command line
# (Wine reads its arguments in the Unix locale's character set), so the
# browser is found through the display and its caption read from there;
# the setup dialog (an ASCII title) shows the outcome.
setup_locale=ru_RU.UTF-8
start_setup "$(windows_path "$payload")"
if wait_window "$title"; then
  sleep 0.5
  click "$title" 1004
  # The owner is disabled once the browser's initialisation is over.
  for i in $(seq 1 200); do
    [ "$(probe state "$title" 0)" = "1 0" ] && break
    sleep 0.1
  done
  # xdotool's name search does not match non-ASCII names; compare them here.
  browser_utf8=$(printf '%s' "$browser_ru" | iconv -f CP1251 -t UTF-8)
  browser_id=
  for w in $(xdotool search --name . 2>/dev/null); do
    if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$browser_utf8" ]; then browser_id=$w; fi
  done
  if [ -n "$browser_id" ]; then pass; else fail "no Russian browser"; fi
  expect_eq "Russian caption" "$browser_ru" "$(xdotool getwindowname "$browser_id" | iconv -f UTF-8 -t CP1251)"
  xwd -id "$browser_id" -silent | convert xwd:- "$work/browser-ru-$processor.png"
  if [ -n "${ORVEL_SCREENSHOT_DIR:-}" ]; then cp "$work/browser-ru-$processor.png" "$ORVEL_SCREENSHOT_DIR/"; fi
  keys Tab Left Left Return
  for i in $(seq 1 50); do
    [ "$(probe state "$title" 0)" = "1 1" ] && break
    sleep 0.1
  done
  expect_eq "Russian: path after OK" "C:\\$name" "$(text "$title" 1002)"
  click "$title" 1027
  expect_eq "exit status after Exit" 2 "$(finish_setup)"
else
  fail "the Russian setup dialog did not appear"
fi
setup_locale=

echo "check-browse-gui: $processor: $((checks - failures)) passed, $failures failed"
# An explicit exit: the clean-up trap must not decide the status.
if [ "$failures" -eq 0 ]; then exit 0; fi
exit 1
