#!/usr/bin/env bash
# Start-up to the first displayed frame of the show (headless, the opening
# scene's first frame at 0.43 emulated seconds: detection, unpacking of the
# seven files, the module upload and the mode set), this build against the
# build of another revision, side by side in one hyperfine run.
usage() {
  cat <<'EOF'
usage: bench/startup_compare.sh [--base REV] [--whole] [BUILD]

  --base REV  the revision to compare against: any commit, branch or tag git
              knows (default main, what a branch would merge into). For
              example 0cf223b, the last revision that unpacked the working
              files into a run folder on the disk.
  --whole     the whole show headless instead of its start-up (default
              runs: 10), to see that a change costs a whole run nothing
  BUILD       this tree's build folder (default build)

The base revision is built once into build-bench-COMMIT (its commit's short
hash, so a branch that moves on gets a new build). RUNS sets the number of
runs (default 40).
EOF
}
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=main
build_arg=build
whole=
while [ $# -gt 0 ]; do
  case $1 in
    --base) [ $# -ge 2 ] || { usage >&2; exit 2; }; base=$2; shift 2 ;;
    --base=*) base=${1#--base=}; shift ;;
    --whole) whole=1; shift ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "startup_compare: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) build_arg=$1; shift ;;
  esac
done
command -v hyperfine >/dev/null || { echo "startup_compare: hyperfine is missing (scripts/setup installs it)" >&2; exit 1; }
build=$(cd "$root" && realpath "$build_arg")
[ -x "$build/vexor" ] || { echo "startup_compare: build $build first (make build)" >&2; exit 1; }
commit=$(git -C "$root" rev-parse --verify --quiet --short "$base^{commit}") ||
  { echo "startup_compare: git knows no revision $base" >&2; exit 2; }
old="$root/build-bench-$commit"

scratch=$(mktemp -d)
src=$scratch/src
trap 'git -C "$root" worktree remove --force "$src" >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
if [ ! -x "$old/vexor" ]; then
  git -C "$root" worktree add --detach "$src" "$commit" >/dev/null
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$src" -B "$old" -DVEXOR_TESTS=OFF -DVEXOR_BENCH=OFF "${launcher[@]}" >/dev/null
  cmake --build "$old" -j2 --target vexor >/dev/null
fi

# Both read the same packed files, from this build.
args="--headless --data $build --seconds 0.43"
runs=${RUNS:-40} warmup=3
if [ -n "$whole" ]; then
  args="--headless --data $build"
  runs=${RUNS:-10} warmup=1
fi
mkdir "$scratch/run" && cd "$scratch/run"
hyperfine -N --warmup "$warmup" --runs "$runs" \
  -n "base ($base, $commit)" "$old/vexor $args" \
  -n "this build" "$build/vexor $args"
