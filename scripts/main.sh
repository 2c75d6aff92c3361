#!/usr/bin/env bash
# The main job: installs what is missing, builds the native tools and, for
# both Windows targets, setup.exe and the sample product's two programs, packs
# the preview payload and previews it, then builds the sample product into a
# signed build/DemoSetup.exe, checks it and previews its installation with
# orvel. Test programs are left to scripts/test.sh: the folders are configured
# as it configures them, so it builds them on top without redoing any of this.
source "$(dirname "$0")/common.sh"

step "installing what is missing"
scripts/install-deps.sh

step "builds: the native tool; setup.exe and the sample's programs for i686 and x86_64"
# The three builds run side by side, each with its own log: while one of them
# is configuring, linking or compiling the tool's one large translation unit
# on a single core, the others keep the remaining cores busy.
build_main() {  # DIR TARGET... [-- CMAKE_OPTION...]
  local dir=$1 targets=()
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do targets+=("$1"); shift; done
  [ $# -eq 0 ] || shift
  configure "$dir" -DORVEL_TESTS=ON "$@"
  cmake --build "$dir" -j"$jobs" --target "${targets[@]}"
}
mkdir -p build/logs
builds=(native win32 win64)
pids=()
# An interrupted or failed run ends the builds still going, with their compilers.
stop_builds() { local pid; for pid in "${pids[@]}"; do stop_tree "$pid"; done; }
trap stop_builds EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
build_main build orvel >build/logs/main-native.log 2>&1 &
pids+=($!)
for arch in win32 win64; do
  build_main "build-$arch" orvel_setup_exe example_sample example_uninst \
    -- -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$arch.cmake" >"build/logs/main-$arch.log" 2>&1 &
  pids+=($!)
done
failed=
for i in "${!builds[@]}"; do
  if wait "${pids[$i]}"; then
    echo "main: ${builds[$i]} build done (${SECONDS}s)"
  else
    echo "main: the ${builds[$i]} build failed; the end of build/logs/main-${builds[$i]}.log:" >&2
    tail -n 40 "build/logs/main-${builds[$i]}.log" >&2
    failed=1
  fi
done
pids=()
[ -z "$failed" ] || exit 1

step "sample payload"
scripts/sample-payload.sh build/bin/orvel build/sample

step "sample setup"
# The real sample product becomes build/DemoSetup.exe: orvel takes its stub
# from build-win32 (the default, i686) and its two programs from
# build-win32/bin (the "Source" keys of examples/product/Orvel.ini). It is
# signed with a throwaway, self-signed test certificate made here once with
# openssl; a real product signs with its own certificate and key.
certs=build/test-certificate
if ! openssl x509 -checkend 86400 -noout -in "$certs/cert.pem" >/dev/null 2>&1; then
  mkdir -p "$certs"
  openssl req -x509 -newkey rsa:2048 -nodes -days 365 -subj "/CN=Orvel Sample test certificate" \
    -keyout "$certs/key.pem" -out "$certs/cert.pem" 2>/dev/null
fi
build/bin/orvel check examples/product
build/bin/orvel build examples/product -o build/DemoSetup.exe --sign "$certs/cert.pem" "$certs/key.pem"
osslsigncode verify -CAfile "$certs/cert.pem" -in build/DemoSetup.exe | grep -E '^(Signature verification|Succeeded)'
build/bin/orvel check build/DemoSetup.exe
build/bin/orvel simulate build/DemoSetup.exe --root build/sample/demo-setup
echo "main: made build/bin/orvel (the tool); build-win32/bin/setup.exe and build-win64/bin/setup.exe (the i686 and x86_64 setup stubs)"
echo "main: build/DemoSetup.exe is built, signed, checked and previewed (the installed files: build/sample/demo-setup)"
