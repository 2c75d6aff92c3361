#!/usr/bin/env bash
# Runs the installation program under Wine, then checks from outside what it
# left in the prefix: every installed file byte for byte against the bytes the
# program put into the payload, the registry records (read back with the
# system's own reg tool of the program's bitness, so a 32-bit program's view is
# what is read), and the shortcut files (read with lnkinfo). Everything the
# run created is removed again at the end, whatever the outcome
# (ORVEL_KEEP_TRACES=1 keeps it for a look).
#
# usage: check-install.sh PROGRAM PROCESSOR     (PROCESSOR: i686 or x86_64)
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
program=$1
processor=$2
checker=check-install
source "$here/wine-checks.sh"
require_tools lnkinfo iconv cmp

# Names unique to this run: the prefix is shared by every Wine test.
tag="$processor-$$-$RANDOM"
product="Orvel Test $tag"
record_key="SOFTWARE\\Orvel Test\\$tag"
uninstall_key="SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
type_name="OrvelTest.$tag"
main_link="Orvel Main $tag"

work=$(mktemp -d)
mkdir "$work/reference"

cleanup() {
  if [ "${ORVEL_KEEP_TRACES:-0}" = 1 ]; then
    echo "check-install: traces kept (tag $tag, work folder $work)"
    return
  fi
  rm -rf "$drive_c/$product" "$drive_c/windows/orvel-test-$tag.dll" \
    "$drive_c/windows/$system_dir/orvel-test-$tag-sys.dll" \
    "$drive_c/users/"*/Temp/"orvel-install-$tag.arc"
  find "$drive_c/users" \( -name "$product" -o -name "$main_link.lnk" \) -prune \
    -exec rm -rf {} + 2>/dev/null
  # A .reg file whose [-KEY] sections delete those keys with their sub-keys.
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    for key in "$record_key" "$uninstall_key" "SOFTWARE\\Classes\\$type_name" \
      "SOFTWARE\\Classes\\.ot${tag}a" "SOFTWARE\\Classes\\.ot${tag}b"; do
      printf '[-HKEY_LOCAL_MACHINE\\%s]\r\n\r\n' "$key"
    done
  } >"$work/remove.reg"
  "$run" "$reg_tool" import "$(windows_path "$work/remove.reg")" >/dev/null 2>&1
  # The common parent goes only when no other run has keys below it.
  if ! "$run" "$reg_tool" query 'HKLM\SOFTWARE\Orvel Test' 2>/dev/null | tr -d '\r' |
    grep -q '^HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvel Test\\'; then
    "$run" "$reg_tool" delete 'HKLM\SOFTWARE\Orvel Test' /f >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# ---- the installation ----
if ! ORVEL_INSTALL_TAG=$tag ORVEL_INSTALL_REFERENCE=$(windows_path "$work/reference") \
  "$root/scripts/wine-gtest.sh" "$program"; then
  echo "check-install: the installation program failed" >&2
  exit 1
fi

# ---- registry ----
# Exports a key with its sub-keys to tree.reg (UTF-8, LF); false without key.
export_tree() {
  local file="$work/export.reg"
  rm -f "$file"
  : >"$work/tree.reg"
  "$run" "$reg_tool" export "HKLM\\$1" "$(windows_path "$file")" /y >/dev/null 2>&1 || return 1
  iconv -f UTF-16LE -t UTF-8 "$file" | tr -d '\r' >"$work/tree.reg"
}

# The values of one key of tree.reg (not of its sub-keys) as "name=data"
# lines, sorted; the default value has an empty name. A value that is not a
# plain string (REG_SZ with its terminating zero) keeps its raw exported form
# and so matches nothing expected.
section_values() {
  HEADER="[HKEY_LOCAL_MACHINE\\$1]" awk '
      $0 == ENVIRON["HEADER"] { found = 1; inside = 1; next }
      /^\[/ { inside = 0 }
      inside && /^("|@)/ { print }
      END { if (!found) print "<no key>" }' "$work/tree.reg" |
    sed -E -e 's/^@=/""=/' -e 's/^"((\\.|[^"\\])*)"="((\\.|[^"\\])*)"$/\1=\3/' \
      -e 's/\\\\/\x01/g' -e 's/\\"/"/g' -e 's/\x01/\\/g' |
    LC_ALL=C sort
}

# Compares the values of a key of the last exported tree with the expected ones.
expect_section() {  # KEY EXPECTED-LINES...
  local key=$1
  shift
  local expected actual
  expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
  actual=$(section_values "$key")
  if [ "$expected" = "$actual" ]; then
    pass
  else
    fail "values of HKLM\\$key differ (< expected, > found):"
    diff <(echo "$expected") <(echo "$actual") >&2
  fi
}

value_of() {  # the data of one named value in section_values output
  sed -n "s/^$2=//p" <<<"$1" | head -n 1
}

export_tree "$record_key"
record=$(section_values "$record_key")
if [ "$record" = "<no key>" ]; then
  fail "no record key HKLM\\$record_key"
  exit 1
fi
# Where the profile folders are depends on the prefix's user; their shapes do not.
group=$(value_of "$record" "Program folder")
desktop_link=$(value_of "$record" "9\\.file")
startup_link=$(value_of "$record" "10\\.file")
programs=${group%"\\$product\\"}
profile='C:\\users\\[^\\]+'
if grep -qiE "^$profile\\\\AppData\\\\Roaming\\\\Microsoft\\\\Windows\\\\Start Menu\\\\Programs\$" <<<"$programs" &&
  [ "$group" = "$programs\\$product\\" ]; then pass; else fail "program group '$group'"; fi
if grep -qiE "^$profile\\\\Desktop\\\\$main_link\\.lnk\$" <<<"$desktop_link"; then pass
else fail "desktop shortcut record '$desktop_link'"; fi
if [ "${startup_link,,}" = "${programs,,}\\startup\\${main_link,,}.lnk" ]; then pass
else fail "start-up shortcut record '$startup_link'"; fi

inst="C:\\$product\\Product"
expect_section "$record_key" \
  "0.folder=C:\\$product" \
  "1.folder=$inst" \
  "Path=$inst\\" \
  "Product=$product" \
  "2.folder=$programs\\$product" \
  "Program folder=$group" \
  "0.file=$inst\\main.exe" \
  "1.file=$group$main_link.lnk" \
  "2.file=${group}Read me.lnk" \
  "3.folder=$inst\\langs" \
  "3.file=$inst\\langs/english.lng" \
  "4.folder=$inst\\data" \
  "4.file=$inst\\data\\table.bin" \
  "5.file=$inst\\empty.txt" \
  "6.file=C:\\windows\\orvel-test-$tag.dll" \
  "7.file=C:\\windows\\system32\\orvel-test-$tag-sys.dll" \
  "8.file=$inst\\uninst.exe" \
  "Main executable=$inst\\main.exe" \
  "9.file=$desktop_link" \
  "10.file=$startup_link" \
  "0.regkey=$uninstall_key" \
  "1.regkey=SOFTWARE\\Classes\\$type_name" \
  "2.regkey=SOFTWARE\\Classes\\.ot${tag}a" \
  "3.regkey=SOFTWARE\\Classes\\.ot${tag}b" \
  "4.regkey=$record_key"
export_tree "$uninstall_key"
expect_section "$uninstall_key" \
  "DisplayName=$product" \
  "UninstallString=\"$inst\\uninst.exe\" $record_key"
class_key="SOFTWARE\\Classes\\$type_name"
export_tree "$class_key"
expect_section "$class_key" "=Orvel test document"
expect_section "$class_key\\shell\\open\\command" "=\"$inst\\main.exe\" \"%1\""
expect_section "$class_key\\DefaultIcon" "=$inst\\main.exe,-2"
for extension in ".ot${tag}a" ".ot${tag}b"; do
  export_tree "SOFTWARE\\Classes\\$extension"
  expect_section "SOFTWARE\\Classes\\$extension" "=$type_name"
done
if [ "$processor" = i686 ]; then
  # The 32-bit program's keys live in the 32-bit part of the 64-bit registry.
  if "$run" reg query "HKLM\\SOFTWARE\\Wow6432Node\\${record_key#SOFTWARE\\}" /v Product >/dev/null 2>&1; then
    pass
  else
    fail "the record key is not below HKLM\\SOFTWARE\\Wow6432Node"
  fi
fi

# ---- files ----
expect_file() {  # ENTRY UNIX-PATH
  if cmp -s "$work/reference/$1" "$2"; then pass
  else fail "installed file '$2' (entry $1) is missing or differs"; fi
}
root_inst=$(unix_path "$inst")
expect_file main.exe "$root_inst/main.exe"
expect_file readme.txt "$root_inst/Read me.txt"
expect_file english.lng "$root_inst/langs/english.lng"
expect_file table.bin "$root_inst/data/table.bin"
expect_file empty.txt "$root_inst/empty.txt"
expect_file win.dll "$drive_c/windows/orvel-test-$tag.dll"
expect_file sys.dll "$drive_c/windows/$system_dir/orvel-test-$tag-sys.dll"
expect_file uninst.exe "$root_inst/uninst.exe"

# ---- shortcuts ----
expect_link() {  # WINDOWS-LINK-PATH DESCRIPTION TARGET ARGUMENTS
  local file info
  file=$(unix_path "$1")
  if [ ! -f "$file" ]; then
    fail "no shortcut file '$file'"
    return
  fi
  info=$(lnkinfo "$file" 2>&1 | tr -d '\r')
  local field value wanted
  for field in "Description:$2" "Local path:$3" "Working directory:$inst\\" \
    "Command line arguments:$4"; do
    wanted=${field#*:}
    value=$(sed -n "s/^[[:space:]]*${field%%:*}[[:space:]]*: \?//p" <<<"$info" | head -n 1)
    if [ "$value" = "$wanted" ]; then pass
    else fail "shortcut '$1': ${field%%:*} is '$value', expected '$wanted'"; fi
  done
}
expect_link "$group$main_link.lnk" "$main_link" "$inst\\main.exe" '/start "x y"'
expect_link "${group}Read me.lnk" "Read me" "$inst\\Read me.txt" ""
expect_link "$desktop_link" "\\$main_link" "$inst\\main.exe" '/start "x y"'
expect_link "$startup_link" "\\$main_link" "$inst\\main.exe" '/start "x y"'

checks_summary
