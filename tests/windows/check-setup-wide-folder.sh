#!/usr/bin/env bash
# setup.exe downloaded into a folder whose name the system's ANSI code page
# cannot spell: Cyrillic under an English locale, Chinese under a Russian
# one. The program asked for its own file through the ANSI functions gets
# "?" in place of those letters and cannot open it. Each case:
#   own file   the setup with its payload behind its image, started from
#              that folder, shows its dialog and installs (the installed
#              file byte for byte, exit status 0)
#   argument   the bare stub given the archive in that folder as its one
#              argument shows its dialog (Exit: status 2)
#   no payload the bare stub started there says it cannot read its data and
#              names its file with the folder's real letters (status 1)
#
# usage: check-setup-wide-folder.sh SETUP_EXE WINDOW_PROBE_EXE PROCESSOR
#   (PROCESSOR: i686 or x86_64; the native orvel is $ORVEL or build/bin/orvel)
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
stub_exe=$1
probe_exe=$2
processor=$3
checker=check-setup-wide-folder
source "$here/wine-checks.sh"
require_tools xdotool cmp
work=$(mktemp -d)
source "$here/setup-driving.sh"
begin_dialog_test "Orvel Wide"
installed="$(unix_path "$program_files")/Orvel Wide $tag"

# Locale of the Wine programs | folder below C:\ (this run's tag is added).
cases=(
  "en_US.UTF-8|Загрузки"
  "ru_RU.UTF-8|下载 文件"
)

download_dirs=()
cleanup_install() {
  rm -rf "$installed"
  find "$drive_c/users" -name "Orvel Wide $tag" -prune -exec rm -rf {} + 2>/dev/null
  delete_product_keys
}
cleanup() {
  end_dialog_test
  local d
  for d in "${download_dirs[@]}"; do rm -rf "$d"; done
}
trap cleanup EXIT

build_readme_payload "Orvel Wide"

for entry in "${cases[@]}"; do
  gui_locale=${entry%%|*}
  # Without the locale Wine can open no file of such a name at all.
  if ! locale -a 2>/dev/null | grep -qix "${gui_locale%%.*}.utf-\?8"; then
    fail "the locale $gui_locale is not generated (scripts/install-deps.sh generates it)"
    continue
  fi
  folder="C:\\${entry#*|} $tag"
  dir=$(unix_path "$folder")
  download_dirs+=("$dir")
  mkdir -p "$dir"
  cat "$stub_exe" "$work/payload.arc" >"$dir/setup.exe"
  cp "$stub_exe" "$dir/stub.exe"
  cp "$work/payload.arc" "$dir/payload.arc"
  what="$gui_locale, $folder"

  # own file
  setup_exe=$dir/setup.exe
  start_setup
  if wait_window "$title"; then
    click "$title" 1002
    keys Return
    expect_eq "$what: completion message" "The installation is complete." "$(answer_message "$product")"
    expect_eq "$what: exit status after the installation" 0 "$(finish_setup)"
    if cmp -s "$fixture/readme.txt" "$installed/readme.txt"; then pass
    else fail "$what: the installed readme.txt is missing or differs"; fi
  else
    fail "$what: the setup started from the folder showed no dialog"
    if wait_window Setup 1000; then echo "$checker: it said: $(probe wide-message Setup)" >&2; fi
    finish_setup >/dev/null
  fi
  cleanup_install

  # argument
  setup_exe=$dir/stub.exe
  start_setup "$folder\\payload.arc"
  if wait_window "$title"; then
    click "$title" 1027
    expect_eq "$what: exit status after Exit" 2 "$(finish_setup)"
  else
    fail "$what: the stub given the archive in the folder showed no dialog"
    finish_setup >/dev/null
  fi

  # no payload
  start_setup
  if wait_window Setup 60000; then
    expect_eq "$what: the message without a payload" \
      "The setup data cannot be read from $folder\\stub.exe" "$(probe wide-message Setup)"
    click Setup 1 >/dev/null || click Setup 2 >/dev/null
  else
    fail "$what: the stub without a payload said nothing"
  fi
  expect_eq "$what: exit status without a payload" 1 "$(finish_setup)"
done

checks_summary
