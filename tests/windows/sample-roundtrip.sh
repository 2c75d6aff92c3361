#!/usr/bin/env bash
# The sample product's uninstall round trip under Wine: builds a setup of
# examples/product with the programs of this Windows build, installs it into
# the Wine prefix, runs the command that its uninstall entry holds the way the
# system's list of installed programs runs it (Wine's uninstaller, which reads
# the entry from the registry and starts its UninstallString), and checks that
# the prefix's files, folders, shortcuts and registry keys are back to what
# they were before. Only the uninstaller's own copy and the main program's log
# in the temporary folder may stay.
#
# Two ways to install:
#   simulate  `orvel simulate --root` on a machine laid out like the prefix;
#             its files are copied in and its registry changes imported
#   setup     the built Setup.exe itself under Wine on an X display, driven
#             from outside as a user would: the default folder below
#             "Program Files" (a path with blanks), the start-up shortcut
#             ticked and the readme unticked, Install, the completion message
#
# usage: sample-roundtrip.sh MODE PROCESSOR SAMPLE_EXE UNINST_EXE STUB [WINDOW_PROBE_EXE]
#   ORVEL=path   the native orvel (default: build/bin/orvel of the project)
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mode=$1 processor=$2 sample=$(realpath "$3") uninst=$(realpath "$4") stub=$5 probe_exe=${6:-}
orvel=${ORVEL:-$root/build/bin/orvel}
checker="sample-roundtrip ($mode)"
source "$here/wine-checks.sh"
case $mode in
  simulate) ;;
  setup)
    require_tools xdotool
    [ -n "$probe_exe" ] || { echo "$checker: setup needs WINDOW_PROBE_EXE" >&2; exit 1; }
    ;;
  *) echo "$checker: MODE is simulate or setup" >&2; exit 1 ;;
esac
[ -x "$orvel" ] || { echo "$checker: no native orvel at $orvel (build build/ first)" >&2; exit 1; }

work=$(mktemp -d)
setup_exe=$work/Setup.exe
source "$here/setup-driving.sh"
user=$(id -un)
temp="$drive_c/users/$user/Temp"
leftovers=("$temp/Orvel Sample.log" "$temp/orvel-sample-uninst.exe")
cleanup() {
  stop_display
  rm -rf "$work"
  rm -f "${leftovers[@]}"
}
trap cleanup EXIT
fatal() { fail "$*"; checks_summary; exit 1; }

cp -r "$root/examples/product" "$work/product"
sed -i "s#^Source=.*sample.exe#Source=$sample#; s#^Source=.*uninst.exe#Source=$uninst#" "$work/product/Orvel.ini"
"$orvel" build "$work/product" -o "$setup_exe" --stub "$stub" -q || fatal "orvel build failed"

profile="C:\\users\\$user"
programs="$profile\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"
installed="$program_files\\Orvel Sample"
uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Orvel Sample 1.0'

snapshot() {  # NAME: the prefix's files (but the Windows folder) and registry key names
  (cd "$drive_c" && find . -path ./windows -prune -o -print | LC_ALL=C sort) >"$work/$1.files"
  export_software_registry "$work/export.reg" reg | grep '^\[' | LC_ALL=C sort >"$work/$1.keys"
}
# What appeared since the "before" snapshot; the temporary folder's leftovers
# and Wine's redirection of a 32-bit program's keys are left out (a key below
# Classes\Wow6432Node is exported twice, also through its link
# Wow6432Node\Classes: counted once).
added() {  # NAME
  comm -13 "$work/before.files" "$work/$1.files" | grep -v "^\./users/$user/Temp/"
  comm -13 "$work/before.keys" "$work/$1.keys" | sed 's#\\Wow6432Node##' | LC_ALL=C sort -u
}
diff_check() {  # WHAT EXPECTED-FILE ACTUAL-FILE
  if diff "$2" "$3" >"$work/diff"; then pass; else fail "$1:"; cat "$work/diff" >&2; fi
}

rm -f "${leftovers[@]}"
[ "$mode" = simulate ] || "$run" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
snapshot before
grep -q 'Orvel\\Sample' "$work/before.keys" && fatal "the prefix already holds the sample's records"

if [ "$mode" = simulate ]; then
  cat >"$work/machine.txt" <<MACHINE
programfiles = $program_files
programs = $programs
desktop = $profile\\Desktop
startup = $programs\\StartUp
windows = C:\\windows
system = C:\\windows\\system32
folder = $profile\\Desktop
folder = $programs\\StartUp
MACHINE
  "$orvel" simulate "$setup_exe" --machine "$work/machine.txt" --root "$work/root" \
    --reg-out "$work/changes.reg" --options desktop,startup >"$work/simulate.txt" || fatal "orvel simulate failed"
  cp -r "$work/root/C/." "$drive_c/"
  cp "$work/changes.reg" "$drive_c/orvel-roundtrip-changes.reg"
  view=/reg:64
  [ "$processor" = x86_64 ] || view=/reg:32
  "$run" reg import 'C:\orvel-roundtrip-changes.reg' $view >/dev/null 2>&1 || fatal "reg import failed"
  rm -f "$drive_c/orvel-roundtrip-changes.reg"
else
  start_display || fatal "no X display"
  title="Orvel Sample Setup"
  start_setup
  wait_window "$title" || fatal "the setup dialog '$title' did not appear"
  sleep 0.5
  snap
  expect_eq "the default folder" "$installed" "$(value 1002)"
  expect_eq "the default options (desktop and readme)" "1001" "$(value 1011)"
  # Tick the start-up shortcut, untick the readme (it would open an editor).
  click "$title" 1011 40 0
  keys Home Down space Down Down space
  snap
  expect_eq "the options chosen" "1100" "$(value 1011)"
  click "$title" 1001
  expect_eq "the completion message" "The installation is complete." "$(answer_message "Orvel Sample 1.0")"
  expect_eq "the setup's exit status" 0 "$(finish_setup)"
  grep -q '/install "English"' "$temp/Orvel Sample.log" 2>/dev/null && pass ||
    fail "the main program's install run with /install \"English\" is not in its log"
fi
/usr/lib/wine/wineserver -w

# The installation as the snapshots see it: exactly the sample's files,
# folders, shortcuts and keys were added (so the comparison after the
# uninstallation looks where the installation wrote).
snapshot installed
links="./users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
folder="./${program_files#C:\\}/Orvel Sample"
classes='[HKEY_LOCAL_MACHINE\SOFTWARE\Classes'
LC_ALL=C sort >"$work/expected-added" <<EXPECTED
$folder
$folder/readme.txt
$folder/sample.exe
$folder/uninst.exe
$links/Orvel Sample
$links/Orvel Sample/Orvel Sample.lnk
$links/Orvel Sample/Read me.lnk
$links/Orvel Sample/Uninstall Orvel Sample.lnk
$links/StartUp/Orvel Sample.lnk
./users/$user/Desktop/Orvel Sample.lnk
[HKEY_LOCAL_MACHINE\SOFTWARE\Orvel]
[HKEY_LOCAL_MACHINE\SOFTWARE\Orvel\Sample]
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Orvel Sample 1.0]
$classes\.osd]
$classes\.osn]
$classes\.osnote]
$classes\OrvelSample.Document]
$classes\OrvelSample.Document\DefaultIcon]
$classes\OrvelSample.Document\shell]
$classes\OrvelSample.Document\shell\open]
$classes\OrvelSample.Document\shell\open\command]
$classes\OrvelSample.Note]
$classes\OrvelSample.Note\shell]
$classes\OrvelSample.Note\shell\open]
$classes\OrvelSample.Note\shell\open\command]
EXPECTED
added installed | LC_ALL=C sort >"$work/added"
diff_check "what the installation added (< expected, > found)" "$work/expected-added" "$work/added"

# The uninstallation, as the list of installed programs starts it.
command=$("$run" "$reg_tool" query "$uninstall_key" /v UninstallString | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
echo "$checker: the uninstall entry's command: $command"
# Windows hands the program its command line as written, so a program path
# with blanks must be quoted, or the uninstaller would read "Files\..." as
# its argument. (Wine quotes a program it found behind blanks by itself, so
# only the entry's text shows that fault here.)
case $command in
  "\"$installed\\uninst.exe\" "*) pass ;;
  *) fail "UninstallString '$command' does not start the installed uninst.exe by its quoted path" ;;
esac
"$run" uninstaller --remove "Orvel Sample 1.0" >"$work/uninstaller.txt" 2>&1 || fail "Wine's uninstaller failed"
timeout 120 /usr/lib/wine/wineserver -w   # the relocated copy finishes

snapshot after
added after >"$work/left"
diff_check "what the uninstallation left (> found)" /dev/null "$work/left"
comm -23 "$work/before.files" "$work/after.files" >"$work/lost"
comm -23 "$work/before.keys" "$work/after.keys" >>"$work/lost"
diff_check "what the uninstallation removed that was there before (> found)" /dev/null "$work/lost"
grep -q '/uninstall' "$temp/Orvel Sample.log" 2>/dev/null && pass ||
  fail "the main program did not run with /uninstall"
checks_summary
