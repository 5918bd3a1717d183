#!/usr/bin/env bash
# What the window costs while it shows the player view of --mod: the vexor
# process's CPU time (all its threads: emulation, drawing, the renderer, a
# software OpenGL's workers) and the X server's, as shares of one core, over
# a stretch of playing, in the default 960x720 window and fullscreen on a
# 1920x1080 screen (F11, sent with xdotool). A private Xvfb is the display,
# with openbox as its window manager (SDL's fullscreen asks the window
# manager); the sound goes to SDL's dummy driver, which drains it in real
# time, so the window is paced as with a sound card.
#
#   bench/view_cpu.sh [VEXOR ...]     (default: build/vexor)
#
# SUBJECT=inspector measures the show instead, with the inspector's panels
# opened by Tab (sent with xdotool) beside the picture, from the opening
# (START, default 0) on: the window grows to 1280x720 by the panels' width.
#
# Several binaries (before and after a change) are measured one after the
# other in one sitting, ROUNDS times each in turn, and the median of each is
# printed. Environment: SECONDS_MEASURED (default 10), WARMUP (seconds before
# measuring, default 3), ROUNDS (default 3), MODULE (default the show's own
# song next to the first binary, assets/vexor.mod). Needs Xvfb, and for the
# fullscreen row xdotool and openbox (without them that row is left out).
# On a machine busy with other work a process gets only its share of the
# cores, and one that cannot keep up leaves frames out (the speed column
# says so): run as root, the window and the X server get a higher priority
# (nice PRIORITY, default -10) so that what they take is what they need.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- "$root/build/vexor"
measured=${SECONDS_MEASURED:-10}
warmup=${WARMUP:-3}
rounds=${ROUNDS:-3}
module=${MODULE:-$(dirname "$1")/assets/vexor.mod}
subject=${SUBJECT:-view}
case "$subject" in
  view | inspector) ;;
  *) echo "view_cpu: SUBJECT is view or inspector" >&2; exit 1 ;;
esac
if [ "$subject" = inspector ] && ! command -v xdotool >/dev/null; then
  echo "view_cpu: the inspector needs xdotool to press Tab" >&2
  exit 1
fi
for vexor in "$@"; do
  [ -x "$vexor" ] || { echo "view_cpu: $vexor is no program" >&2; exit 1; }
done
binaries=()
for vexor in "$@"; do binaries+=("$(realpath "$vexor")"); done
set -- "${binaries[@]}"
module=$(realpath "$module")
[ -f "$module" ] || { echo "view_cpu: no module at $module (set MODULE)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "view_cpu: Xvfb is missing" >&2; exit 1; }
modes=(window)
if command -v xdotool >/dev/null && command -v openbox >/dev/null; then
  modes+=(fullscreen)
else
  echo "view_cpu: without xdotool and openbox there is no fullscreen row" >&2
fi

hz=$(getconf CLK_TCK)
priority=()
[ "$(id -u)" = 0 ] && priority=(nice -n "${PRIORITY:--10}")
scratch=$(mktemp -d)
xvfb_pid=
wm_pid=
vexor_pid=
cleanup() {
  [ -n "$vexor_pid" ] && kill "$vexor_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# CPU ticks (user + system, all threads) of a process.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Xvfb on a free display; it writes the display's number once it takes clients.
"${priority[@]}" Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$scratch/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
  grep -q . "$scratch/display" 2>/dev/null && break
  sleep 0.1
done
grep -q . "$scratch/display" || { echo "view_cpu: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$scratch/display")"
export SDL_AUDIODRIVER=dummy
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  sleep 1
fi

# The window of a process, once it has one.
window_of() {
  local window=
  # SDL may make and drop a window while it chooses a renderer: the one
  # that stays has the title.
  for _ in $(seq 100); do
    window=$(xdotool search --pid "$1" --name '^vexor' 2>/dev/null | tail -n 1) && [ -n "$window" ] &&
      xdotool getwindowname "$window" >/dev/null 2>&1 && break
    window=
    sleep 0.2
  done
  [ -n "$window" ] || { echo "view_cpu: no window" >&2; cat "$scratch/err.txt" >&2; exit 1; }
  echo "$window"
}

# measure VEXOR MODE: prints "vexor% xvfb%" over the measured stretch.
measure() {
  local vexor=$1 mode=$2
  if [ "$subject" = inspector ]; then
    (cd "$scratch" && exec "${priority[@]}" "$vexor" --start-at "${START:-0}" >/dev/null 2>"$scratch/err.txt") &
    vexor_pid=$!
    local shown
    shown=$(window_of "$vexor_pid")
    sleep 0.5
    xdotool windowactivate --sync "$shown" key Tab
    sleep 0.5
  else
    cp "$module" "$scratch/song.mod"
    (cd "$scratch" && exec "${priority[@]}" "$vexor" --mod song.mod --seconds $((warmup + measured + 30)) >/dev/null 2>"$scratch/err.txt") &
    vexor_pid=$!
  fi
  if [ "$mode" = fullscreen ]; then
    local window
    window=$(window_of "$vexor_pid")
    sleep 0.5
    xdotool windowactivate --sync "$window" key F11
    sleep 1
    xdotool getwindowgeometry "$window" | grep -q 'Geometry: 1920x1080' ||
      { echo "view_cpu: F11 did not make the window fullscreen" >&2; exit 1; }
  fi
  sleep "$warmup"
  local v0 x0 t0 v1 x1 t1 p0 p1
  p0=$(played "$vexor_pid"); v0=$(ticks "$vexor_pid"); x0=$(ticks "$xvfb_pid"); t0=$(date +%s.%N)
  sleep "$measured"
  p1=$(played "$vexor_pid"); v1=$(ticks "$vexor_pid"); x1=$(ticks "$xvfb_pid"); t1=$(date +%s.%N)
  kill "$vexor_pid"
  wait "$vexor_pid" 2>/dev/null || true
  vexor_pid=
  awk -v v="$((v1 - v0))" -v x="$((x1 - x0))" -v t0="$t0" -v t1="$t1" -v hz="$hz" -v p0="$p0" -v p1="$p1" \
    'BEGIN { s = (t1 - t0) * hz; printf "%.1f %.1f %.2f\n", 100 * v / s, 100 * x / s, (p1 - p0) / (t1 - t0) }'
}

# Seconds of the song played, from the window's title ("vexor - song.mod 0:12.3",
# "vexor - Opening 0:06.7").
played() {
  local window title
  window=$(xdotool search --pid "$1" 2>/dev/null | head -n 1) || true
  title=$(xdotool getwindowname "$window" 2>/dev/null | grep -o '[0-9]*:[0-9.]*' | tail -n 1) || true
  awk -v t="${title:-0:0}" 'BEGIN { split(t, a, ":"); print a[1] * 60 + a[2] }'
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

if [ "$subject" = inspector ]; then
  echo "view_cpu: ${measured} s measured after ${warmup} s, $rounds rounds, the show with the inspector open, display $DISPLAY"
else
  echo "view_cpu: ${measured} s measured after ${warmup} s, $rounds rounds, module $(basename "$module"), display $DISPLAY"
fi
echo "(speed: seconds of the song played per second; below 1 the machine is too busy to keep up, frames"
echo " are left out and the figures are too low)"
printf '%-11s %-32s %8s %8s %6s\n' mode vexor 'vexor %' 'Xvfb %' speed
for mode in "${modes[@]}"; do
  declare -A vs=() xs=() ps=()
  for _ in $(seq "$rounds"); do
    for vexor in "$@"; do
      read -r v x p < <(measure "$vexor" "$mode")
      vs[$vexor]+="$v "
      xs[$vexor]+="$x "
      ps[$vexor]+="$p "
    done
  done
  for vexor in "$@"; do
    printf '%-11s %-32s %8s %8s %6s   (rounds: %s| %s| %s)\n' "$mode" "$vexor" \
      "$(tr ' ' '\n' <<<"${vs[$vexor]}" | grep . | median)" "$(tr ' ' '\n' <<<"${xs[$vexor]}" | grep . | median)" \
      "$(tr ' ' '\n' <<<"${ps[$vexor]}" | grep . | median)" "${vs[$vexor]}" "${xs[$vexor]}" "${ps[$vexor]}"
  done
  unset vs xs ps
done
