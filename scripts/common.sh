# Sourced by the README's commands: strict mode, the project root as the
# current folder, the job count and a step heading with the elapsed time.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc)
step() { printf '\n== %s (%ss)\n' "$*" "$SECONDS"; }

# configure DIR [cmake options...]: both commands configure the same folders
# the same way, so running one after the other rebuilds nothing needlessly.
configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}

# stop_tree PID: ends a process and every process below it (a build's
# compilers, a test run's programs), the deepest first.
stop_tree() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do stop_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
