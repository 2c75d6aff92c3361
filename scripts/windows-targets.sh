#!/usr/bin/env bash
# Prints the Windows builds whose programs this machine can run under Wine:
# "win32 win64" where the processor executes 32-bit code, "win64" where it
# cannot. Some machines here refuse every 32-bit program ("Exec format error",
# exit 126), Wine's own 32-bit loader included; there the i686 programs can be
# built and inspected but not run. The machine is tested, not the packages.
#
# A machine that can execute 32-bit code but lacks what runs i686 Windows
# programs is a broken install: that is an error (exit 1), never a reason to
# skip, because an i686 program without Wine's 32-bit part exits 0 having run
# nothing.
#
# ORVEL_WINDOWS_TARGETS, when set, is printed as it is (to rehearse the other
# kind of machine: ORVEL_WINDOWS_TARGETS=win64 bash scripts/test.sh).
set -u
if [ -n "${ORVEL_WINDOWS_TARGETS:-}" ]; then
  echo "$ORVEL_WINDOWS_TARGETS"
  exit 0
fi
loader=/usr/lib/i386-linux-gnu/ld-linux.so.2
if [ ! -e "$loader" ]; then
  echo "windows-targets: $loader is missing: libc6:i386 is not installed (run scripts/install-deps.sh)" >&2
  exit 1
fi
status=0
"$loader" --version >/dev/null 2>&1 || status=$?
case $status in
  0)
    for part in /usr/lib/wine/wine /usr/lib/i386-linux-gnu/wine/i386-windows/ntdll.dll; do
      if [ ! -e "$part" ]; then
        echo "windows-targets: this machine executes 32-bit code but Wine's 32-bit part is missing ($part): install wine32:i386 (scripts/install-deps.sh)" >&2
        exit 1
      fi
    done
    echo "win32 win64"
    ;;
  126)
    echo "win64"
    ;;
  *)
    echo "windows-targets: $loader --version exited $status: cannot tell whether this machine executes 32-bit code" >&2
    exit 1
    ;;
esac
