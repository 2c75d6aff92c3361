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

step "bounded fuzz run"
scripts/fuzz.sh "${ORVEL_FUZZ_SECONDS:-10}"

step "Windows builds"
# Decided once: which Windows builds this machine can run. A broken install
# (32-bit code runs but Wine's 32-bit part is missing) stops here as a failure.
runnable=$(scripts/windows-targets.sh)
for arch in win32 win64; do
  configure "build-$arch" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$arch.cmake" -DORVEL_TESTS=ON
  if [[ " $runnable " == *" $arch "* ]]; then
    cmake --build "build-$arch" -j"$jobs"
  else
    # Its tests cannot start here: only what the static checks read is built.
    cmake --build "build-$arch" -j"$jobs" --target orvel_static_check_inputs
  fi
done

step "Windows tests under Wine"
skipped=()
scripts/wine-prefix.sh
display=$(scripts/free-display.sh)
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
export DISPLAY=":$display"
# i686 first: the system is meant for 32-bit Windows.
for arch in win32 win64; do
  echo "-- $arch"
  if [[ " $runnable " == *" $arch "* ]]; then
    ctest --test-dir "build-$arch" --output-on-failure
    # Each program's own summary, as the Wine runner checked it.
    grep -h '^wine-gtest: ' "build-$arch/Testing/Temporary/LastTest.log" || true
  else
    echo "test: this machine cannot execute 32-bit code: the $arch (i686) tests under Wine were not run; its build is checked without running it"
    skipped+=("$arch")
    ctest --test-dir "build-$arch" --output-on-failure --no-tests=error -L static
  fi
done
scripts/wine-run.sh --stop >/dev/null 2>&1 || true

step "done"
echo "test: Windows tests ran under Wine for: $runnable${skipped:+; built and checked without running: ${skipped[*]}}"
