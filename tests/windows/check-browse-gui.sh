#!/usr/bin/env bash
# The folder browser of setup.exe under Wine on an X display, driven from
# outside as a user would: clicks and keys through xdotool, what the windows
# show read with window_probe, screenshots taken from the display.
#
# One scenario per language, English under the C locale and Russian under a
# Russian one (each picks its catalogue):
#   Browse opens the browser with the catalogue's "Browse" texts, its tree at
#   the start path's parent (the edit shows that folder, "\" and the program
#   folder name), the setup dialog disabled behind it; its owner-drawn buttons
#   are checked in a screenshot at the same pixels as the setup dialog's, and
#   their frames are the setup's Browse button's, pixel for pixel; a drive and
#   then a folder chosen with the keyboard; OK puts the folder, "\" and the
#   name into the setup dialog's path; a second Browse opens at that folder,
#   and Cancel after another selection leaves the path as it was; the
#   installation then goes to the chosen folder (its files compared there).
# Screenshots (X window dumps of the two dialogs) are kept in ORVEL_SCREENSHOT_DIR when it is set.
#
# usage: check-browse-gui.sh SETUP_EXE WINDOW_PROBE_EXE PROCESSOR
#   (PROCESSOR: i686 or x86_64; the native orvel is $ORVEL or build/bin/orvel)
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
setup_exe=$1
probe_exe=$2
processor=$3
checker=check-browse-gui
source "$here/wine-checks.sh"
require_tools xdotool xwd iconv cmp python3
work=$(mktemp -d)
source "$here/setup-driving.sh"
begin_dialog_test "Orvel Browse"
name="OrvelApp$tag"
# The browser is found as the dialog that the setup dialog opened, so its own
# caption (Russian in one scenario) is something to check, not to search by.
browser="popup:$title"
start_path="$program_files\\Orvel Browse Default $tag"
# The folder each scenario chooses: its name sorts first on drive C:.
chosen_of() { printf 'C:\\0 Orvel Browse %s %s' "$tag" "$1"; }

cleanup_install() {
  find "$drive_c/users" -name "$name" -prune -exec rm -rf {} + 2>/dev/null
  delete_product_keys
}
cleanup() {
  stop_display
  rm -rf "$(unix_path "$(chosen_of en)")" "$(unix_path "$(chosen_of ru)")"
  cleanup_install
  rm -rf "$work"
}
trap cleanup EXIT
# Wine draws the windows' captions itself (there is no window manager), so
# the screenshots show the dialogs as a user sees them.
"$run" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1

# ---- the payload: two files, catalogues with the browser's texts ----
# Russian texts in code page 1251, as the catalogue holds them.
cp1251() { printf '%s' "$1" | iconv -f UTF-8 -t CP1251; }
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
  "[Browse]" "0=Choose the installation folder" "1=OK" "2=Cancel" >"$fixture/English.clg"
printf '%s\r\n' "[Info]" "419=ok" "[Main]" "1004=$(cp1251 'Обзор ...')" "1001=$(cp1251 'Установить')" \
  "1027=$(cp1251 'Выход')" "complete=$(cp1251 'Установка завершена.')" \
  "[Browse]" "0=$(cp1251 'Выберите папку')" "1=$(cp1251 'ОК')" "2=$(cp1251 'Отмена')" \
  >"$fixture/Russian.clg"
payload=$work/payload.arc
(cd "$fixture" && "$orvel" add "$payload" --method lz Orvel.ini English.clg Russian.clg >/dev/null &&
  "$orvel" add "$payload" --method bs files/main.exe files/uninst.exe >/dev/null) ||
  { echo "check-browse-gui: orvel could not build the payload" >&2; exit 1; }

# ---- reading the windows ----
text() { probe text "$1" "$2"; }
# The tree fills and the edit follows the selection a moment after a key:
# the text is read until it is the expected one (10 s at most).
expect_text() {  # WHAT TITLE ID EXPECTED
  local i shown
  for i in $(seq 1 50); do
    shown=$(text "$2" "$3")
    [ "$shown" = "$4" ] && break
    sleep 0.2
  done
  expect_eq "$1" "$4" "$shown"
}
# Waits until the browser is open and shows a path (the top of the tree is
# read from the shell first, which takes a moment under Wine).
wait_browser() {
  local i
  for i in $(seq 1 200); do
    if [ -n "$(text "$browser" 1012)" ]; then sleep 0.5; return 0; fi
    sleep 0.1
  done
  return 1
}
# ---- one scenario ----
# LANG LOCALE CAPTION OK CANCEL BROWSE COMPLETE (texts in the catalogue's code page)
browse_scenario() {
  local lang=$1 caption=$3 ok=$4 cancel=$5 browse=$6 complete=$7
  local chosen origin setup_shot browser_shot setup_browse ok_rect cancel_rect
  gui_locale=$2
  chosen=$(chosen_of "$lang")
  mkdir -p "$(unix_path "$chosen")/Target"
  start_setup "$(windows_path "$payload")"
  if ! wait_window "$title"; then
    fail "$lang: the setup dialog '$title' did not appear"
    kill "$setup_pid" 2>/dev/null
    finish_setup >/dev/null
    return
  fi
  expect_text "$lang: default path" "$title" 1002 "$start_path"
  expect_eq "$lang: Browse text" "$browse" "$(text "$title" 1004)"
  setup_shot=$work/setup-$lang-$processor.xwd
  origin=$(screenshot "$title" "$setup_shot") || fail "$lang: no screenshot of the setup dialog"
  setup_browse=$(in_dump "$(probe rect "$title" 1004)" "$origin")

  click "$title" 1004
  if wait_browser; then pass; else
    fail "$lang: Browse opened no browser"
    kill "$setup_pid" 2>/dev/null
    finish_setup >/dev/null
    return
  fi
  expect_eq "$lang: browser caption" "$caption" "$(text "$browser" 0)"
  expect_eq "$lang: OK text" "$ok" "$(text "$browser" 1)"
  expect_eq "$lang: Cancel text" "$cancel" "$(text "$browser" 2)"
  expect_eq "$lang: the browser opens at the start path's parent" "$program_files\\$name" \
    "$(text "$browser" 1012)"
  expect_eq "$lang: setup dialog disabled while browsing" "1 0" "$(probe state "$title" 0)"
  browser_shot=$work/browser-$lang-$processor.xwd
  origin=$(screenshot "$browser" "$browser_shot") || fail "$lang: no screenshot of the browser"
  ok_rect=$(in_dump "$(probe rect "$browser" 1)" "$origin")
  cancel_rect=$(in_dump "$(probe rect "$browser" 2)" "$origin")
  pixels "$lang: the browser's buttons" --buttons "$browser_shot" "$ok_rect" "$cancel_rect"
  pixels "$lang: OK framed like the setup's Browse" --same-frame "$setup_shot" "$setup_browse" \
    "$browser_shot" "$ok_rect"

  # Keyboard: from the edit to the tree; Left closes the selected folder,
  # Left again goes up to the drive.
  keys Tab Left Left
  expect_text "$lang: drive chosen" "$browser" 1012 "C:\\$name"
  # The drive is open: Right goes to its first folder (the chosen one);
  # Right opens that folder, Right again goes to its first sub-folder.
  keys Right
  expect_text "$lang: folder chosen" "$browser" 1012 "$chosen\\$name"
  keys Right Right
  expect_text "$lang: sub-folder chosen" "$browser" 1012 "$chosen\\Target\\$name"
  keys Return
  if probe gone "$browser" 5000; then pass; else fail "$lang: OK did not close the browser"; fi
  expect_text "$lang: path after OK" "$title" 1002 "$chosen\\Target\\$name"
  expect_eq "$lang: setup dialog enabled again" "1 1" "$(probe state "$title" 0)"

  # A second Browse opens at the chosen folder; Cancel after another
  # selection leaves the path.
  click "$title" 1004
  wait_browser || fail "$lang: the second Browse opened nothing"
  expect_eq "$lang: second Browse opens at the chosen folder" "$chosen\\Target\\$name" \
    "$(text "$browser" 1012)"
  keys Tab Left
  expect_text "$lang: selection moved up" "$browser" 1012 "$chosen\\$name"
  click "$browser" 2
  if probe gone "$browser" 5000; then pass; else fail "$lang: Cancel did not close the browser"; fi
  expect_eq "$lang: path after Cancel" "$chosen\\Target\\$name" "$(text "$title" 1002)"

  # The installation goes to the chosen folder.
  click "$title" 1001
  expect_eq "$lang: completion message" "$complete" "$(answer_message "$product")"
  expect_eq "$lang: exit status after the installation" 0 "$(finish_setup)"
  local installed f
  installed=$(unix_path "$chosen\\Target\\$name")
  for f in main.exe uninst.exe; do
    if cmp -s "$fixture/files/$f" "$installed/$f"; then pass; else
      fail "$lang: $f is not in the chosen folder $installed"
    fi
  done
  cleanup_install
  rm -rf "$(unix_path "$chosen")"
  gui_locale=
}

browse_scenario en "" "Choose the installation folder" OK Cancel "Browse ..." \
  "The installation is complete."
browse_scenario ru ru_RU.UTF-8 "$(cp1251 'Выберите папку')" "$(cp1251 'ОК')" "$(cp1251 'Отмена')" \
  "$(cp1251 'Обзор ...')" "$(cp1251 'Установка завершена.')"

checks_summary
