#!/usr/bin/env bash
# setup.exe's dialog on scaled screens: at 96, 120, 144 and 192 dots per inch
# (Wine's LogPixels, which a system-aware program is given as the screen's
# resolution) the dialog is shown and read at its pixels, as the 96 DPI
# checks read it: the logo stretched into its frame, the etched product line,
# the owner-drawn buttons' faces, and the etched lines' captions drawn whole
# inside their controls (texts with descenders, cut at the control's edge
# when the font comes out taller than the control, and their emboss). The
# folder browser that Browse opens is read the same way (its OK and Cancel).
# Exit leaves each run.
# The resolution is set in a prefix of this test's own (made once, kept in
# PREFIX), so that no other test ever starts on a scaled screen.
#
# usage: check-setup-dpi.sh SETUP_EXE WINDOW_PROBE_EXE PROCESSOR PREFIX
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
setup_exe=$1
probe_exe=$2
processor=$3
export WINEPREFIX=$4
checker=check-setup-dpi
source "$here/wine-checks.sh"
require_tools xdotool xwd python3
"$root/scripts/wine-prefix.sh" || { echo "$checker: cannot make the prefix $WINEPREFIX" >&2; exit 1; }
work=$(mktemp -d)
source "$here/setup-driving.sh"
begin_dialog_test "Orvel DPI"
cleanup_install() { :; }  # nothing is installed
cleanup() {
  "$run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
  end_dialog_test
}
trap cleanup EXIT
"$run" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1

# The sample product's files with captions that reach below the baseline.
cp -r "$root/examples/demo" "$work/product"
python3 "$here/test_logo.py" "$work/product/logo.bmp"
sed -i -e "s/^Title=.*/Title=$title/" -e 's/^Product name=.*/Product name=Typography, jpg 1.0/' \
  -e 's/^Copyright=.*/Copyright=(c) 2026 Sample people, jpg/' "$work/product/Orvel.ini"
payload=$work/dpi.arc
(cd "$work/product" &&
  "$orvel" add "$payload" --method lz Orvel.ini English.clg Russian.clg &&
  "$orvel" add "$payload" --method store logo.bmp &&
  "$orvel" add "$payload" --method bs demo.exe readme.txt langs/english.lng uninst.exe) >/dev/null ||
  { echo "$checker: cannot pack $payload" >&2; exit 1; }

for dpi in 96 120 144 192; do
  "$run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  start_setup "$(windows_path "$payload")"
  if ! wait_window "$title" 60000 || ! wait_control "$title" 1001 60000; then
    fail "$dpi dpi: no dialog"
    continue
  fi
  sleep 1
  shot=$work/ready-$dpi.xwd
  xwd -root -silent >"$shot"
  if [ -n "${ORVEL_SCREENSHOT_DIR:-}" ]; then cp "$shot" "$ORVEL_SCREENSHOT_DIR/dpi-$dpi-$processor.xwd"; fi
  logo=$(probe rect "$title" 1018)
  product_line=$(probe rect "$title" 1012)
  copyright_line=$(probe rect "$title" 1009)
  install=$(probe rect "$title" 1001)
  exit_button=$(probe rect "$title" 1027)
  browse=$(probe rect "$title" 1004)
  if problems=$(python3 "$here/widget_pixels.py" "$shot" "$logo" "$product_line" "$install" &&
                python3 "$here/widget_pixels.py" --buttons "$shot" "$exit_button" "$browse" &&
                python3 "$here/widget_pixels.py" --captions "$dpi" "$shot" "$product_line" "$copyright_line"); then
    pass
  else
    fail "$dpi dpi: $problems"
  fi
  # The folder browser that Browse opens: its owner-drawn OK and Cancel.
  click "$title" 1004
  browser="popup:$title"
  if wait_window "$browser" 20000 && wait_control "$browser" 2; then
    sleep 1
    shot=$work/browser-$dpi.xwd
    if origin=$(screenshot "$browser" "$shot"); then
      pixels "$dpi dpi: the browser's OK and Cancel" --buttons "$shot" \
        "$(in_dump "$(probe rect "$browser" 1)" "$origin")" "$(in_dump "$(probe rect "$browser" 2)" "$origin")"
    else
      fail "$dpi dpi: no screenshot of the folder browser"
    fi
    click "$browser" 2
    probe gone "$browser" 5000 >/dev/null || fail "$dpi dpi: Cancel did not close the browser"
  else
    fail "$dpi dpi: Browse opened no browser"
  fi
  click "$title" 1027
  expect_eq "$dpi dpi: exit status after Exit" 2 "$(finish_setup)"
done
checks_summary
