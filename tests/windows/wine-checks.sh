# Sourced by the scripts that check a Windows program under Wine from
# outside. Before sourcing, set: root (the project), checker (the name in
# messages), processor (i686 or x86_64).
#
# Gives: run (the quiet Wine runner), WINEPREFIX and drive_c, reg_tool (the
# system's reg of the program's bitness, so a 32-bit program's registry view
# is what is read), system_dir and program_files as that program sees them,
# the counted checks (pass, fail, expect_eq, checks_summary), require_tools,
# the conversions between Unix paths and the paths a program sees,
# export_software_registry, and snapshot_prefix with expect_same_snapshots
# (which need work, a scratch folder).
run="$root/scripts/wine-run.sh"
export WINEPREFIX=${WINEPREFIX:-$root/.wine/prefix}
drive_c="$WINEPREFIX/drive_c"
if [ "$processor" = i686 ]; then
  reg_tool='C:\windows\syswow64\reg.exe'
  system_dir=syswow64                      # where a 32-bit program's system32 writes land
  program_files='C:\Program Files (x86)'
else
  reg_tool=reg
  system_dir=system32
  program_files='C:\Program Files'
fi

# Whether the program under test runs with its processor emulated: an i686
# program on a machine whose kernel hands 32-bit x86 programs to an emulator
# (a binfmt_misc entry for them, such as scripts/i686-emulator.sh registers),
# some four times slower than natively, more on a loaded machine.
emulated() {
  local entry
  [ "$processor" = i686 ] || return 1
  for entry in /proc/sys/fs/binfmt_misc/*; do
    [ -f "$entry" ] || continue
    if grep -qx enabled "$entry" 2>/dev/null &&
       grep -q '^magic 7f454c4601010100000000000000000002000300' "$entry" 2>/dev/null; then
      return 0
    fi
  done
  return 1
}

require_tools() {  # TOOL...: ends the script when one is missing
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "$checker: $tool is missing (scripts/install-deps.sh installs it)" >&2
      exit 1
    fi
  done
}

checks=0
failures=0
pass() { checks=$((checks + 1)); }
fail() {
  checks=$((checks + 1))
  failures=$((failures + 1))
  echo "$checker: FAILED: $*" >&2
}
expect_eq() {  # WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then pass; else fail "$1: expected '$2', found '$3'"; fi
}
# The closing line; succeeds when checks ran and none failed.
checks_summary() {
  echo "$checker: $processor: $((checks - failures)) passed, $failures failed"
  [ "$failures" -eq 0 ] && [ "$checks" -gt 0 ]
}

# A Unix path as a Windows program sees it (Wine's drive Z: is the root).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# A path on the prefix's drive C: as a Unix path.
unix_path() {
  local p=${1#[Cc]:\\}
  printf '%s/%s' "$drive_c" "${p//\\//}"
}

# HKEY_LOCAL_MACHINE\SOFTWARE and HKEY_CURRENT_USER\Software as the reg tool
# exports them, as UTF-8 lines, to standard output; less
# HKEY_CURRENT_USER\Software\Wine, where Wine keeps the display settings of
# its session (they come and go with the Wine server, whatever a program
# does). FILE: a scratch file for the export; TOOL: the reg tool (default:
# the program's own bitness).
export_software_registry() {  # FILE [TOOL]
  local key tool=${2:-$reg_tool}
  for key in 'HKLM\SOFTWARE' 'HKCU\Software'; do
    rm -f "$1"
    "$run" "$tool" export "$key" "$(windows_path "$1")" /y >/dev/null 2>&1 || echo "<no export of $key>"
    [ -f "$1" ] && iconv -f UTF-16LE -t UTF-8 "$1" | tr -d '\r'
  done | awk '/^\[/ { wine = index($0, "[HKEY_CURRENT_USER\\Software\\Wine") == 1 } !wine'
  rm -f "$1"
}

# The prefix as two files: $work/NAME.files, the path and size of everything
# below drive_c, and $work/NAME.registry (export_software_registry).
snapshot_prefix() {  # NAME
  (cd "$drive_c" && find . -printf '%p %s\n' | LC_ALL=C sort) >"$work/$1.files"
  export_software_registry "$work/export.reg" >"$work/$1.registry"
}
# Compares the snapshots "before" and "after" part by part, a check each;
# shows the start of a difference.
expect_same_snapshots() {  # WHAT
  local part
  for part in files registry; do
    if cmp -s "$work/before.$part" "$work/after.$part"; then
      pass
    else
      fail "$1: the prefix's $part changed (< before, > after):"
      diff "$work/before.$part" "$work/after.$part" | head -n 20 >&2
    fi
  done
}
