#!/usr/bin/env bash
# Fails when a Windows program imports a DLL that is not part of the system:
# the programs are linked statically and must run on a bare Windows.
# With --known-dlls the programs may import only the system's known DLLs,
# which Windows always takes from its own folder: a program that may start
# from a Downloads folder must not have the system look beside it for any
# DLL it imports (nor for the DLLs those import) before its own code runs.
# usage: check-imports.sh OBJDUMP [--known-dlls] PROGRAM...
set -u
objdump=$1
shift
allowed='^(KERNEL32|USER32|GDI32|ADVAPI32|SHELL32|OLE32|OLEAUT32|COMCTL32|COMDLG32|msvcrt|SHLWAPI|UUID|UxTheme|OLEPRO32|WS2_32|bcrypt|CRYPT32|api-ms-win-crt-[a-z0-9-]+)\.dll$'
what="a system DLL"
if [ "${1:-}" = --known-dlls ]; then
  shift
  allowed='^(KERNEL32|USER32|GDI32|ADVAPI32|SHELL32|OLE32|OLEAUT32|COMDLG32|msvcrt|SHLWAPI)\.dll$'
  what="one of the system's known DLLs"
fi
status=0
for program in "$@"; do
  dlls=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
  if [ -z "$dlls" ]; then
    echo "check-imports: $program: no import table found" >&2
    status=1
    continue
  fi
  while read -r dll; do
    if ! grep -qiE "$allowed" <<<"$dll"; then
      echo "check-imports: $program imports $dll, which is not $what" >&2
      status=1
    fi
  done <<<"$dlls"
  echo "check-imports: $program: $(tr '\n' ' ' <<<"$dlls")"
done
exit $status
