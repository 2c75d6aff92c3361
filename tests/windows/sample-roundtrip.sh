#!/usr/bin/env bash
# The sample product's uninstall round trip under Wine: builds a setup of
# examples/product with the programs of this Windows build, installs it with
# `orvel simulate --root` on a machine laid out like the Wine prefix, copies
# the files in and imports the registry changes, runs the uninstall entry's
# command as Windows would, and checks that the prefix's files, folders,
# shortcuts and registry keys are back to what they were before. Only the
# uninstaller's own copy and the main program's log in the temporary folder
# may stay.
#
# usage: sample-roundtrip.sh PROCESSOR SAMPLE_EXE UNINST_EXE STUB
#   ORVEL=path   the native orvel (default: build/bin/orvel of the project)
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
processor=$1 sample=$2 uninst=$3 stub=$4
orvel=${ORVEL:-$root/build/bin/orvel}
run="$root/scripts/wine-run.sh"
export WINEPREFIX=${WINEPREFIX:-$root/.wine/prefix}
drive_c="$WINEPREFIX/drive_c"
view=/reg:64
[ "$processor" = x86_64 ] || view=/reg:32
[ -x "$orvel" ] || { echo "sample-roundtrip: no native orvel at $orvel (build build/ first)" >&2; exit 1; }

work=$(mktemp -d)
temp="$drive_c/users/root/Temp"
cleanup() {
  rm -rf "$work"
  rm -f "$temp/Orvel Sample.log" "$temp/orvel-sample-uninst.exe"
}
trap cleanup EXIT
fail() { echo "sample-roundtrip: $*" >&2; exit 1; }

cp -r "$root/examples/product" "$work/product"
sed -i "s#^Source=.*sample.exe#Source=$sample#; s#^Source=.*uninst.exe#Source=$uninst#" "$work/product/Orvel.ini"
"$orvel" build "$work/product" -o "$work/Setup.exe" --stub "$stub" -q || fail "orvel build failed"

profile='C:\users\root'
programs="$profile\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"
program_files='C:\Program Files'
[ "$processor" = x86_64 ] || program_files='C:\Program Files (x86)'
cat > "$work/machine.txt" <<MACHINE
programfiles = $program_files
programs = $programs
desktop = $profile\\Desktop
startup = $programs\\StartUp
windows = C:\\windows
system = C:\\windows\\system32
folder = $profile\\Desktop
folder = $programs\\StartUp
MACHINE
"$orvel" simulate "$work/Setup.exe" --machine "$work/machine.txt" --root "$work/root" \
  --reg-out "$work/changes.reg" --options desktop,startup > "$work/simulate.txt" || fail "orvel simulate failed"

snapshot() { # NAME: the prefix's files (but the Windows folder) and registry key names
  (cd "$drive_c" && find . -path ./windows -prune -o -print | LC_ALL=C sort) > "$work/$1.files"
  "$run" reg export 'HKLM\SOFTWARE' 'C:\orvel-roundtrip.reg' /y >/dev/null 2>&1 || fail "reg export failed"
  iconv -f UTF-16LE -t UTF-8 "$drive_c/orvel-roundtrip.reg" | tr -d '\r' | grep '^\[' | LC_ALL=C sort > "$work/$1.keys"
  rm -f "$drive_c/orvel-roundtrip.reg"
}
snapshot before
grep -q 'Orvel\\Sample' "$work/before.keys" && fail "the prefix already holds the sample's records"

cp -r "$work/root/C/." "$drive_c/"
cp "$work/changes.reg" "$drive_c/orvel-roundtrip-changes.reg"
"$run" reg import 'C:\orvel-roundtrip-changes.reg' $view >/dev/null 2>&1 || fail "reg import failed"
rm -f "$drive_c/orvel-roundtrip-changes.reg"

uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Orvel Sample 1.0'
command=$("$run" reg query "$uninstall_key" /v UninstallString $view | tr -d '\r' | sed -n 's/.*REG_SZ    //p')
[ -n "$command" ] || fail "no UninstallString"
# Windows takes the longest prefix ending in ".exe " as the program.
program="${command%%.exe *}.exe"
arguments="${command#*.exe }"
"$run" "$program" "$arguments" || fail "the uninstaller failed"
/usr/lib/wine/wineserver -w   # the relocated copy finishes

snapshot after
grep -v '^\./users/root/Temp/\(Orvel Sample.log\|orvel-sample-uninst.exe\)$' "$work/after.files" > "$work/after-kept.files"
status=0
diff "$work/before.files" "$work/after-kept.files" || { echo "sample-roundtrip: files differ" >&2; status=1; }
diff "$work/before.keys" "$work/after.keys" || { echo "sample-roundtrip: registry keys differ" >&2; status=1; }
grep -q '/uninstall' "$temp/Orvel Sample.log" || { echo "sample-roundtrip: the main program did not run with /uninstall" >&2; status=1; }
[ $status = 0 ] && echo "sample-roundtrip: $processor: installed and uninstalled, nothing left"
exit $status
