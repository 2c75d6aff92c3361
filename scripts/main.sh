#!/usr/bin/env bash
# The main job: installs what is missing, builds the native tools and both
# Windows targets, then packs the sample product into a payload and checks
# and previews its installation with orvel.
source "$(dirname "$0")/common.sh"

step "installing what is missing"
scripts/install-deps.sh

step "native build"
configure build -DORVEL_TESTS=ON
cmake --build build -j"$jobs"

for arch in win32 win64; do
  step "Windows build ($arch)"
  configure "build-$arch" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$arch.cmake" -DORVEL_TESTS=ON
  cmake --build "build-$arch" -j"$jobs"
done

step "sample payload"
scripts/sample-payload.sh build/bin/orvel build/sample

step "sample setup"
# The real sample product: its programs come from build-win32, its stub is
# build-win32's setup.exe.
if [ -f build-win32/bin/setup.exe ]; then
  build/bin/orvel check examples/product
  build/bin/orvel build examples/product -o build/DemoSetup.exe
  build/bin/orvel simulate build/DemoSetup.exe --root build/sample/demo-setup
else
  echo "main: build-win32/bin/setup.exe is missing; build/DemoSetup.exe is not built"
fi
