#!/usr/bin/env bash
# Fails when a Windows program imports a DLL that is not part of the system:
# the programs are linked statically and must run on a bare Windows.
# usage: check-imports.sh OBJDUMP PROGRAM...
set -u
objdump=$1
shift
allowed='^(KERNEL32|USER32|GDI32|ADVAPI32|SHELL32|OLE32|OLEAUT32|COMCTL32|COMDLG32|msvcrt|SHLWAPI|UUID|UxTheme|OLEPRO32|WS2_32|bcrypt|CRYPT32|api-ms-win-crt-[a-z0-9-]+)\.dll$'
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
      echo "check-imports: $program imports $dll, which is not a system DLL" >&2
      status=1
    fi
  done <<<"$dlls"
  echo "check-imports: $program: $(tr '\n' ' ' <<<"$dlls")"
done
exit $status
