# Sourced by the benchmark scripts: sets ORVEL to an absolute path of the
# orvel program to time, building a Release one in build-bench/ when the
# caller gave none. Needs `root` (the project folder).
if [ -z "${ORVEL:-}" ]; then
  cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DORVEL_TESTS=OFF >/dev/null
  cmake --build "$root/build-bench" -j2 --target orvel >/dev/null
  ORVEL=$root/build-bench/bin/orvel
fi
ORVEL=$(cd "$(dirname "$ORVEL")" && pwd)/$(basename "$ORVEL")
