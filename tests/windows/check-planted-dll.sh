#!/usr/bin/env bash
# setup.exe downloaded into a folder where a web page left libraries named
# UxTheme.dll and OLEPRO32.DLL (neither is a known DLL, so Windows would look
# for them beside the program first). Wine is told to search as Windows does
# (a library beside the program before its own copy). The setup must install
# to completion and neither planted library may run: each leaves a marker
# file beside itself when its entry point runs.
#
# Against a false pass: the same folder first shows that the planted
# libraries DO run for a program that loads them by bare name
# (bare_name_loader), and Wine's load trace of the setup must show both
# libraries loaded, from the system folder.
#
# usage: check-planted-dll.sh SETUP_EXE WINDOW_PROBE_EXE PLANTED_DLL BARE_NAME_LOADER PROCESSOR
#   (the native orvel is $ORVEL or build/bin/orvel)
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
setup_exe=$1
probe_exe=$2
planted_dll=$3
loader_exe=$4
processor=$5
checker=check-planted-dll
source "$here/wine-checks.sh"
require_tools xdotool
work=$(mktemp -d)
source "$here/setup-driving.sh"
begin_dialog_test "Orvel Planted"
planted=(UxTheme.dll OLEPRO32.DLL)
# Windows' order for libraries that are not known DLLs: the program's folder first.
windows_search_order="uxtheme,olepro32=n,b"

downloads="$drive_c/users/Public/Downloads/orvel-planted-$tag"
cleanup() {
  stop_display
  rm -rf "$work" "$downloads" "$(unix_path "$program_files")/Orvel Planted $tag"
  find "$drive_c/users" -name "Orvel Planted $tag" -prune -exec rm -rf {} + 2>/dev/null
  delete_product_keys
}
trap cleanup EXIT

# ---- the download: the setup with its payload, a logo (so the picture
# loader is wanted) and the planted libraries beside it ----
mkdir -p "$downloads"
build_readme_payload "Orvel Planted"
cat "$setup_exe" "$work/payload.arc" >"$downloads/setup.exe"
for name in "${planted[@]}"; do cp "$planted_dll" "$downloads/$name"; done
cp "$loader_exe" "$downloads/bare_name_loader.exe"

# The marker files, in lower case (a library's file name is what its loader
# asked for) and sorted.
markers() { (cd "$downloads" && ls -- *.ran 2>/dev/null | tr 'A-Z' 'a-z' | sort | tr '\n' ' '); }

# ---- the control: the planted libraries run for a careless program ----
ORVEL_WINEDLLOVERRIDES=$windows_search_order "$run" "$downloads/bare_name_loader.exe" \
  "${planted[@]}" >/dev/null 2>&1
expect_eq "markers left by a program that loads the planted libraries by bare name" \
  "olepro32.dll.ran uxtheme.dll.ran " "$(markers)"
rm -f "$downloads"/*.ran

# ---- the setup, installing to completion ----
rm -f "$work/status"
(ORVEL_WINEDLLOVERRIDES=$windows_search_order ORVEL_WINEDEBUG=+loaddll \
  "$run" "$downloads/setup.exe" >/dev/null 2>"$work/loads"; echo $? >"$work/status") &
setup_pid=$!
if wait_window "$title"; then
  click "$title" 1002
  keys Return
  expect_eq "completion message" "The installation is complete." "$(answer_message "$product")"
  expect_eq "exit status after the installation" 0 "$(finish_setup)"
else
  fail "the dialog did not appear"
  finish_setup >/dev/null
fi
expect_eq "installed file" yes \
  "$([ -f "$(unix_path "$program_files")/Orvel Planted $tag/readme.txt" ] && echo yes || echo no)"
expect_eq "markers left by the setup" "" "$(markers)"

# Both libraries were loaded, and from the system folder, not the download.
for name in uxtheme olepro32; do
  loads=$(tr -d '\r' <"$work/loads" | grep -i "Loaded L\".*\\\\$name\\.dll\"")
  if [ -z "$loads" ]; then
    fail "Wine's trace shows no load of $name.dll: the setup never wanted it, so its absence proves nothing"
  elif grep -qiv 'windows\\\\sys\(tem32\|wow64\)\\\\' <<<"$loads"; then
    fail "$name.dll loaded from outside the system folder: $loads"
  else
    pass
  fi
done

checks_summary
