#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, runs the native
# tests (plain and with the sanitizers), a bounded fuzz run, then the class
# library's tests cross-built for i686 and x86_64 Windows under Wine.
source "$(dirname "$0")/common.sh"

step "installing what is missing"
scripts/install-deps.sh

step "native build and tests"
configure build -DORVEL_TESTS=ON
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure

step "native tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DORVEL_TESTS=ON -DORVEL_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan -j"$jobs" --output-on-failure

step "the threaded code's tests with ThreadSanitizer"
# The installation's decoding ahead, whose tests also run the block-sorting
# decoder's second thread under it (multi-block entries on four cores).
tsan_tests=(setup_entry_feed_test setup_install_test)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_TESTS=ON -DORVEL_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$jobs" --target "${tsan_tests[@]}"
for t in "${tsan_tests[@]}"; do
  TSAN_OPTIONS=halt_on_error=1 "build-tsan/bin/$t" --gtest_brief=1
done

step "bounded fuzz run"
scripts/fuzz.sh "${ORVEL_FUZZ_SECONDS:-10}"

# Whatever way the run ends, what it started goes: the X server, and the i686
# emulator's registration when this run made one.
xvfb_pid=
emulated=
# Registering with the kernel needs root, as installing the packages does.
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
# The long steps once the emulator may be registered run through in_child:
# a signal then ends the run at once (the shell would otherwise wait for the
# step in the foreground to finish before its trap runs), and the step goes
# with it.
child=
in_child() {
  "$@" &
  child=$!
  wait "$child"
  child=
}
cleanup() {
  if [ -n "$child" ]; then stop_tree "$child"; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ -n "$emulated" ]; then
    scripts/wine-run.sh --stop >/dev/null 2>&1 || true
    "${as_root[@]}" scripts/i686-emulator.sh unregister $$ || true
  fi
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

step "Windows builds"
# Decided once: which Windows builds this machine can run. A broken install
# (32-bit code runs but Wine's 32-bit part is missing) stops here as a failure.
runnable=$(scripts/windows-targets.sh)
# A machine that cannot execute 32-bit code runs the i686 programs under an
# emulator registered for this run only, from just before the Wine tests to
# the end (other runs on the machine would run their 32-bit programs emulated
# too). Not when the targets were named by hand, to rehearse such a machine,
# nor with ORVEL_I686_EMULATION=0. A registration that already stands,
# someone else's, makes the machine one that executes 32-bit code: it is
# left alone.
to_emulate=
if [ "${ORVEL_I686_EMULATION:-1}" != 0 ] && [ -z "${ORVEL_WINDOWS_TARGETS:-}" ] &&
   [[ " $runnable " != *" win32 "* ]]; then
  to_emulate=win32
  runnable="win32 $runnable"
fi
for arch in win32 win64; do
  configure "build-$arch" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$arch.cmake" -DORVEL_TESTS=ON
  if [[ " $runnable " == *" $arch "* ]]; then
    in_child cmake --build "build-$arch" -j"$jobs"
  else
    # Its tests cannot start here: only what the static checks read is built.
    in_child cmake --build "build-$arch" -j"$jobs" --target orvel_static_check_inputs
  fi
done

step "Windows tests under Wine"
if [ -n "$to_emulate" ]; then
  emulated=$to_emulate
  emulator=$("${as_root[@]}" scripts/i686-emulator.sh register $$)
  echo "test: this machine cannot execute 32-bit code: the i686 programs run under $emulator for this run"
  [[ " $(scripts/windows-targets.sh) " == *" win32 "* ]] ||
    { echo "test: 32-bit code still does not run under the emulator" >&2; exit 1; }
fi
skipped=()
# Made (or made again) once the emulator is registered: a prefix made while
# 32-bit code could not run does not start 32-bit programs.
in_child scripts/wine-prefix.sh
display=$(scripts/free-display.sh)
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
# i686 first: the system is meant for 32-bit Windows.
for arch in win32 win64; do
  echo "-- $arch"
  if [[ " $runnable " == *" $arch "* ]]; then
    in_child ctest --test-dir "build-$arch" --output-on-failure
    # Each program's own summary, as the Wine runner checked it.
    grep -h '^wine-gtest: ' "build-$arch/Testing/Temporary/LastTest.log" || true
  else
    echo "test: this machine cannot execute 32-bit code: the $arch (i686) tests under Wine were not run; its build is checked without running it"
    skipped+=("$arch")
    in_child ctest --test-dir "build-$arch" --output-on-failure --no-tests=error -L static
  fi
done
scripts/wine-run.sh --stop >/dev/null 2>&1 || true

step "done"
ran=$runnable
if [ -n "$emulated" ]; then ran=${ran/$emulated/$emulated (emulated: $emulator)}; fi
echo "test: Windows tests ran under Wine for: $ran${skipped:+; built and checked without running: ${skipped[*]}}"
