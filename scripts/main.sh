#!/usr/bin/env bash
# The main job: installs what is missing, builds the native tools and both
# Windows targets, then packs the sample product into a payload and checks
# and previews its installation with orvel.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
step() { printf '\n== %s (%ss)\n' "$*" "$SECONDS"; }

step "installing what is missing"
scripts/install-deps.sh

step "native build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DORVEL_TESTS=OFF >/dev/null
cmake --build build -j"$jobs"

for arch in win32 win64; do
  step "Windows build ($arch)"
  cmake -S . -B "build-$arch" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DORVEL_TESTS=OFF >/dev/null
  cmake --build "build-$arch" -j"$jobs"
done

step "sample payload"
scripts/sample-payload.sh build/bin/orvel build/sample
