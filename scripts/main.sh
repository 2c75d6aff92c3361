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
