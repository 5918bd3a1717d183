#!/usr/bin/env bash
# Start-up to the first displayed frame of the show (headless, the opening
# scene's first frame at 0.43 emulated seconds: detection, unpacking of the
# seven files, the module upload and the mode set), this build against an
# earlier revision, side by side in one hyperfine run.
#
#   bench/startup_compare.sh [REV] [BUILD]
#
# REV defaults to 0cf223b, the last revision that unpacked the working files
# into a run folder on the disk. BUILD is this tree's build folder (default
# build). The earlier revision is built once into build-bench-REV.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:-0cf223b}
build=$(cd "$root" && realpath "${2:-build}")
old="$root/build-bench-$rev"
command -v hyperfine >/dev/null || { echo "startup_compare: hyperfine is missing (scripts/setup installs it)" >&2; exit 1; }
[ -x "$build/vexor" ] || { echo "startup_compare: build $build first (make build)" >&2; exit 1; }

if [ ! -x "$old/vexor" ]; then
  src=$(mktemp -d)
  trap 'git -C "$root" worktree remove --force "$src" >/dev/null 2>&1 || true; rm -rf "$src"' EXIT
  git -C "$root" worktree add --detach "$src" "$rev" >/dev/null
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$src" -B "$old" -DVEXOR_TESTS=OFF -DVEXOR_BENCH=OFF "${launcher[@]}" >/dev/null
  cmake --build "$old" -j2 --target vexor >/dev/null
fi

# Both read the same packed files, from this build.
args="--headless --data $build --seconds 0.43"
cd "$(mktemp -d)"
hyperfine -N --warmup 3 --runs "${RUNS:-40}" \
  -n "before ($rev, run folder on disk)" "$old/vexor $args" \
  -n "now (working files in memory)" "$build/vexor $args"
