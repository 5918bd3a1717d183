#!/usr/bin/env bash
# Video export speed, side by side in one run: the whole show encoded at
# 1280x960 and at 1440x1080, and with the inspector at 1920x1080, against the
# show's own length (the goals: at least 4 times real time at 1280x960, and
# faster than real time with the inspector), with a run without video to
# show what the emulation alone costs. CPU time counts ffmpeg too, so that a busy
# machine can be told from a slow export: "cpu-bound x" is the show's length
# over the CPU time shared out on all cores, the speed the export would
# reach on an otherwise idle machine at best.
#
#   bench/video_export.sh [BUILD_DIR] [KEEP_DIR]
#
# With KEEP_DIR, the videos and a few frames of each (PNG, taken with ffmpeg)
# are kept there for looking at.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
keep=${2:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
[ -n "$keep" ] && mkdir -p "$keep"

# run LABEL ARGS...: one headless run of the whole show; prints a table row.
run() {
  local label=$1
  shift
  local times
  TIMEFORMAT='%R %U %S'
  times=$( { time "$build/vexor" --headless --data "$build" --trace "$scratch/trace.jsonl" "$@" \
               >/dev/null 2>"$scratch/err.txt"; } 2>&1 ) ||
    { cat "$scratch/err.txt" >&2; echo "video_export: the $label run failed" >&2; exit 1; }
  read -r wall user sys <<<"$times"
  # The show's length: the time of the last event, its exit.
  local show
  show=$(tail -n 1 "$scratch/trace.jsonl" | sed -n 's/^{"t":\([0-9.]*\).*/\1/p')
  awk -v l="$label" -v w="$wall" -v u="$user" -v s="$sys" -v t="$show" -v n="$(nproc)" \
    'BEGIN { printf "%-22s %8.1f %8.1f %8.1f %10.2f %12.2f\n", l, w, u + s, t, t / w, t * n / (u + s) }'
}

printf '%-22s %8s %8s %8s %10s %12s\n' "export" "wall s" "cpu s" "show s" "x realtime" "cpu-bound x"
run "no video" --no-gus
for size in 1280x960 1440x1080; do
  run "video $size" --video "$scratch/$size.mp4" --video-size "$size"
  if [ -n "$keep" ]; then
    cp "$scratch/$size.mp4" "$keep/"
    for t in 10 45 80 110; do
      ffmpeg -v error -y -ss "$t" -i "$scratch/$size.mp4" -frames:v 1 "$keep/$size-at-$t.png"
    done
  fi
done
run "inspector 1920x1080" --inspector --video "$scratch/inspector.mp4"
if [ -n "$keep" ]; then
  cp "$scratch/inspector.mp4" "$keep/"
  for t in 10 45 80 110; do
    ffmpeg -v error -y -ss "$t" -i "$scratch/inspector.mp4" -frames:v 1 "$keep/inspector-at-$t.png"
  done
fi
echo "goal: video 1280x960 at 4 x realtime or more, with the inspector faster than real time; load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
