#!/usr/bin/env bash
# setup.exe under Wine while the product's install run works: the product's
# main program (install_run_main) broadcasts WM_SETTINGCHANGE to every
# top-level window with SendMessage, which returns only once each has
# answered, and then works 4 s more. Meanwhile the setup's dialog answers
# every message sent to it within a second (ten when emulated, see ask_ms),
# ignores Escape and its close box, and afterwards the installation
# completes: one install run whose broadcast was answered, the completion
# message (not closed by the keys given during the run), exit status 0.
#
# usage: check-setup-responsive.sh SETUP_EXE WINDOW_PROBE_EXE INSTALL_RUN_MAIN_EXE PROCESSOR
#   (PROCESSOR: i686 or x86_64; the native orvel is $ORVEL or build/bin/orvel)
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
setup_exe=$1
probe_exe=$2
main_exe=$3
processor=$4
checker=check-setup-responsive
source "$here/wine-checks.sh"
require_tools xdotool python3
work=$(mktemp -d)
source "$here/setup-driving.sh"
begin_dialog_test "Orvel Responsive"
installed="$(unix_path "$program_files")/Orvel Responsive $tag"

cleanup_install() {
  rm -rf "$installed"
  find "$drive_c/users" -name "Orvel Responsive $tag" -prune -exec rm -rf {} + 2>/dev/null
  delete_product_keys
}
trap end_dialog_test EXIT

# Wine draws the dialog's caption, with its close box.
"$run" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1

fixture=$work/fixture
mkdir -p "$fixture"
cp "$main_exe" "$fixture/main.exe"
printf '%s\r\n' "[General]" "Title=$title" "Product name=$product" "Registry key=$record_key" \
  "Default folder=\\Orvel Responsive $tag" "Default program folder=Orvel Responsive $tag" \
  "Main executable=0" "Readme=-1" "Run with '/install'=1" "Advanced options=0" \
  "Number of files=1" "[0]" "Name=main.exe" "Create name=main.exe" "Can uninstall=1" \
  >"$fixture/Orvel.ini"
printf '%s\r\n' "[Main]" "1001=Install" "1027=Exit" "complete=The installation is complete." \
  >"$fixture/English.clg"
payload=$work/payload.arc
(cd "$fixture" && "$orvel" add "$payload" --method lz Orvel.ini English.clg main.exe >/dev/null) ||
  { echo "$checker: orvel could not build the payload" >&2; exit 1; }

log="$installed/install-run.log"
# Each ask must be answered within a second; an emulated program (qemu-user,
# on a machine that cannot execute 32-bit code) has ten. Either way a dialog
# that does not handle sent messages while the install run works answers
# none: the run's broadcast then waits for it until the run gives up (40 s).
ask_ms=1000
if emulated; then ask_ms=10000; fi
start_setup "$(windows_path "$payload")"
if ! wait_window "$title" || ! wait_control "$title" 1002 60000; then
  fail "the setup dialog '$title' with its Install button did not appear"
  checks_summary
  exit 1
fi
# Read now: once the install run works there is no time to look for it.
dialog_rect=$(probe rect "$title" 0) || { fail "no rectangle for '$title'"; checks_summary; exit 1; }
click "$title" 1002
keys Return
for _ in $(seq 1 600); do
  [ -s "$log" ] && break
  sleep 0.1
done
if [ -s "$log" ]; then
  # The install run has started and is broadcasting. While it works, the
  # probe asks the dialog to answer, and a user presses Escape and clicks
  # the close box: neither may end the dialog (status 2), nor, held back
  # until the run is over, close the completion message unseen.
  run_in_locale "$probe_exe" answers "$title" 3000 "$ask_ms" >"$work/answers" 2>&1 &
  asking=$!
  keys Escape
  click_close_box $dialog_rect
  if grep -q ended "$log"; then
    fail "the install run ended before the keys and the click were given: this run tested no input during it"
  fi
  # The probe's own status says whether every ask was answered.
  if wait "$asking"; then
    pass
  else
    fail "the dialog did not answer throughout: $(tr -d '\r' <"$work/answers")"
  fi
else
  fail "the install run did not start"
fi
expect_eq "completion message" "The installation is complete." "$(answer_message "$product")"
expect_eq "exit status" 0 "$(finish_setup)"
expect_eq "the install run's steps" "started answered ended" "$(tr '\r\n' '  ' <"$log" 2>/dev/null | xargs)"

checks_summary
