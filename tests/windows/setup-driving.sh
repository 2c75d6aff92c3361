# Sourced after wine-checks.sh by the scripts that drive a setup program
# under Wine from outside, as a user would: keys and mouse clicks through
# xdotool, what is on the screen read with window_probe (a second Windows
# program that asks the windows for their texts and states). Nothing in the
# driven program knows it is being tested.
#
# Before sourcing, set: work (a scratch folder), probe_exe (window_probe),
# setup_exe (the program that start_setup starts); title (the dialog's
# caption) before snap.
#
# Gives: begin_dialog_test, build_readme_payload, delete_product_keys and
# end_dialog_test,
# start_display and stop_display (a headless X display unless DISPLAY
# is set), start_setup and finish_setup, wait_window, probe, click, keys,
# close_box and click_close_box, answer_message, and snap with value and
# state (the dialog's controls read in one go) and expect_states;
# screenshot, in_dump and pixels for the checks of what the widgets drew.
# gui_locale, when set, is the locale of the Wine programs started here (the
# setup program and window_probe then read and show texts in its code page);
# the script's own locale stays.

xvfb_pid=
start_display() {
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  local display
  display=$("$root/scripts/free-display.sh") || return 1
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$display"
  sleep 1
}
# Ends the setup program if it still runs, and the display if this script started it.
stop_display() {
  if [ -n "${setup_pid:-}" ]; then kill "$setup_pid" 2>/dev/null; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; fi
}

gui_locale=

# The common start of a test of the setup dialog: the native orvel ($ORVEL,
# else the project's build) must be there, the display is started, and this
# run's names are set, unique per run so that runs in one prefix do not meet:
# tag, title, product, record_key, uninstall_key. NAME: "Orvel GUI", say.
begin_dialog_test() {  # NAME
  orvel=${ORVEL:-$root/build/bin/orvel}
  if [ ! -x "$orvel" ]; then
    echo "$checker: no native orvel at $orvel (build it first, or set ORVEL)" >&2
    exit 1
  fi
  start_display || exit 1
  tag="$processor$$$RANDOM"
  title="$1 $tag"
  product="$1 Product $tag"
  record_key="SOFTWARE\\$1\\$tag"
  uninstall_key="SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
}
# The smallest product that installs: the demo's readme into
# "Program Files\NAME TAG", a logo (so the picture loader is wanted) and an
# English catalogue, in $work/payload.arc; the sources stay in $fixture.
# Ends the script when orvel cannot build it.
build_readme_payload() {  # NAME ("Orvel Planted", say)
  fixture=$work/fixture
  mkdir -p "$fixture"
  cp "$root/examples/demo/logo.bmp" "$root/examples/demo/readme.txt" "$fixture/"
  printf '%s\r\n' "[General]" "Title=$title" "Product name=$product" "Registry key=$record_key" \
    "Default folder=\\$1 $tag" "Default program folder=$1 $tag" \
    "Main executable=0" "Readme=0" "Advanced options=0" "Advanced options def=0" \
    "Number of files=1" "[0]" "Name=readme.txt" "Create name=readme.txt" "Can uninstall=1" \
    >"$fixture/Orvel.ini"
  printf '%s\r\n' "[Main]" "1001=Install" "1027=Exit" "complete=The installation is complete." \
    >"$fixture/English.clg"
  (cd "$fixture" && "$orvel" add "$work/payload.arc" --method lz Orvel.ini English.clg readme.txt >/dev/null &&
    "$orvel" add "$work/payload.arc" --method store logo.bmp >/dev/null) ||
    { echo "$checker: orvel could not build the payload" >&2; exit 1; }
}
# Deletes the test product's keys below HKEY_LOCAL_MACHINE: its record key,
# its uninstall entry and the further keys named.
delete_product_keys() {  # [KEY...]
  local key
  for key in "$record_key" "$uninstall_key" "$@"; do
    "$run" "$reg_tool" delete "HKLM\\$key" /f >/dev/null 2>&1
  done
}
# The usual EXIT trap of a dialog test: the setup program and the display
# end, the script's own cleanup_install takes back what an installation left,
# and the scratch folder goes.
end_dialog_test() {
  stop_display
  cleanup_install
  rm -rf "$work"
}
run_in_locale() { env ${gui_locale:+LC_ALL=$gui_locale} "$run" "$@"; }
# The probe's own exit status, not that of the filter after it: wait_window,
# "probe gone" and a missing control must be able to fail.
probe() {
  run_in_locale "$probe_exe" "$@" 2>/dev/null | tr -d '\r'
  return "${PIPESTATUS[0]}"
}

setup_pid=
start_setup() {  # ARGS... (runs setup_exe in the background)
  rm -f "$work/status"
  (run_in_locale "$setup_exe" "$@" >/dev/null 2>&1; echo $? >"$work/status") &
  setup_pid=$!
}
# Waits for the program to end; prints its exit status ("timeout" if it stays).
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
# Waits until control ID of the window TITLE exists: the window can be found
# a moment before its controls are made, a long moment when emulated.
wait_control() {  # TITLE ID [MS]
  local tries=$((${3:-20000} / 250))
  until probe rect "$1" "$2" >/dev/null; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.25
  done
}
center_of() {  # TITLE ID -> "x y"
  local r
  r=$(probe rect "$1" "$2") || return 1
  set -- $r
  echo "$((($1 + $3) / 2)) $((($2 + $4) / 2))"
}
click() {  # TITLE ID [DX DY]: a click on the control's centre (moved by DX, DY)
  local at
  at=$(center_of "$1" "$2") || { fail "no control $2 in '$1' to click"; return 1; }
  set -- $at "${3:-0}" "${4:-0}"
  xdotool mousemove $(($1 + $3)) $(($2 + $4)) click 1
  sleep 0.3
}
keys() { xdotool key --delay 60 "$@"; sleep 0.3; }
# A click on the close box at the right end of the window's caption.
close_box() {  # TITLE
  local r
  r=$(probe rect "$1" 0) || { fail "no window '$1' to close"; return 1; }
  click_close_box $r
}
# The same click for a window whose rectangle was read before, when there is
# no time to look for it.
click_close_box() {  # LEFT TOP RIGHT BOTTOM
  xdotool mousemove $(($3 - 12)) $(($2 + 10)) click 1
  sleep 0.3
}
# Closes a message box with this caption by clicking its button; prints its text.
answer_message() {  # CAPTION
  wait_window "$1" 60000 || { echo "<no message>"; return 1; }
  # The window can be found a moment before its text is there: read until the
  # text arrives (30 s at most), so a quick look never reads an empty message.
  local text tries=0
  while text=$(probe message "$1"); [ -z "$text" ] && [ "$tries" -lt 100 ]; do
    sleep 0.3
    tries=$((tries + 1))
  done
  echo "$text"
  click "$1" 1 >/dev/null || click "$1" 2 >/dev/null
}

# What the dialog shows, read in one go: "ID<tab>visible enabled<tab>value".
snap() { probe dump "${1:-$title}" >"$work/dump"; }  # [TITLE] (default: $title)
value() { awk -F'\t' -v id="$1" '$1 == id { print $3; exit }' "$work/dump"; }
state() { awk -F'\t' -v id="$1" '$1 == id { print $2; exit }' "$work/dump"; }
expect_states() {  # WHAT ID=STATE...
  local what=$1 pair
  shift
  for pair in "$@"; do expect_eq "$what: control ${pair%%=*}" "${pair#*=}" "$(state "${pair%%=*}")"; done
}

# A window's dump, taken from its own X window: on the headless display a dump
# of the whole screen shows the browser black, a dump of its X window shows
# what it drew. The X window is the program's whose place and size are the
# window's.
x_window() {  # TITLE
  local rect w
  rect=$(probe rect "$1" 0)
  [ -n "$rect" ] || return 1
  set -- $rect
  rect="$1 $2 $(($3 - $1)) $(($4 - $2))"
  for w in $(xdotool search --classname '^setup\.exe$' 2>/dev/null); do
    if [ "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null |
      awk -F= '{ v[$1] = $2 } END { print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"] }')" = "$rect" ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}
screenshot() {  # TITLE FILE: prints the dump's origin on the screen, "X Y"
  local w
  w=$(x_window "$1") || return 1
  xwd -id "$w" -silent >"$2" || return 1
  if [ -n "${ORVEL_SCREENSHOT_DIR:-}" ]; then cp "$2" "$ORVEL_SCREENSHOT_DIR/"; fi
  probe rect "$1" 0 | cut -d' ' -f1,2
}
# A screen rectangle as a rectangle in a dump with that origin.
in_dump() {  # "LEFT TOP RIGHT BOTTOM" "X Y"
  set -- $1 $2
  echo "$(($1 - $5)) $(($2 - $6)) $(($3 - $5)) $(($4 - $6))"
}
pixels() {  # WHAT ARGS...: widget_pixels.py's checks as one counted check
  local what=$1 problems
  shift
  if problems=$(python3 "$here/widget_pixels.py" "$@"); then pass; else fail "$what: $problems"; fi
}
