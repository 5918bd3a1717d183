#!/usr/bin/env bash
# Renders the same module to a 44.1 kHz 16-bit stereo WAV with vexor and with
# two peer module players, as whole processes side by side, and prints the
# median wall time and CPU time (user + system) of each, and the peers'
# times over vexor's. Rounds rotate the order of the players so that none
# always runs first. Two modules: the show's own four-channel song, and
# an eight-channel copy of it (channels 5-8 play channels 1-4 again).
#
#   bench/compare_players.sh [BUILD_DIR] [ROUNDS]    (defaults: build, 7)
#
# The like-for-like rows interpolate linearly: the GF1's own interpolation,
# `xmp -i linear` and `openmpt123 --filter 2` (without dither); two more
# rows run the peers with their own default interpolation (xmp: spline,
# openmpt123: an 8-tap filter). Needs xmp, openmpt123 and python3.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-7}
vexor=$build/vexor
module4=$build/assets/vexor.mod
for tool in xmp openmpt123 python3; do
  command -v "$tool" >/dev/null || { echo "compare_players: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
[ -x "$vexor" ] && [ -f "$module4" ] || { echo "compare_players: build $build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The eight-channel module: every row's four cells twice, signature 8CHN.
python3 - "$module4" "$work/song8.mod" <<'EOF'
import sys
data = open(sys.argv[1], 'rb').read()
assert data[1080:1084] == b'M.K.'
patterns = max(data[952:1080]) + 1
head = bytearray(data[:1084]); head[1080:1084] = b'8CHN'
out = bytearray(head)
for p in range(patterns):
    for r in range(64):
        row = data[1084 + p * 1024 + r * 16:1084 + p * 1024 + r * 16 + 16]
        out += row + row
out += data[1084 + patterns * 1024:]
open(sys.argv[2], 'wb').write(out)
EOF
cp "$module4" "$work/song4.mod"

echo "vexor      $("$vexor" --version 2>/dev/null | head -1): GF1 linear interpolation, 44100 Hz, 16-bit stereo"
echo "xmp        $(xmp --version 2>&1 | head -1): -i linear -f 44100 (16-bit stereo)"
echo "openmpt123 $(openmpt123 --version 2>&1 | head -1 | cut -d' ' -f2 | tr -d ,): --filter 2 --samplerate 44100 --no-float --dither 0"
echo "and the peers' own default interpolation: xmp-spline (xmp -f 44100), openmpt123-8tap (8-tap filter, dithered)"
echo "machine    $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds per module"

# One timed run: "wall cpu" in seconds, to the microsecond. The CPU time is
# the child's own (wait4), not the whole RUSAGE_CHILDREN of the timing
# interpreter.
timed() {
  python3 -c '
import os, sys, time
null = os.open(os.devnull, os.O_WRONLY)
start = time.perf_counter()
pid = os.posix_spawnp(sys.argv[1], sys.argv[1:], os.environ,
                      file_actions=[(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)])
_, status, usage = os.wait4(pid, 0)
wall = time.perf_counter() - start
if os.waitstatus_to_exitcode(status) != 0: sys.exit("%s failed" % sys.argv[1])
print("%.4f %.4f" % (wall, usage.ru_utime + usage.ru_stime))' "$@"
}

run_player() {  # player module -> "wall cpu"
  local player=$1 module=$2
  case $player in
    vexor) timed "$vexor" --headless --mod "$module" --wav "$work/vexor.wav" ;;
    xmp) timed xmp -q -i linear -f 44100 -o "$work/xmp.wav" "$module" ;;
    openmpt123) timed openmpt123 --quiet --render --force --samplerate 44100 --no-float --filter 2 --dither 0 \
                  --output-type wav "$module" ;;
    xmp-spline) timed xmp -q -f 44100 -o "$work/xmp-spline.wav" "$module" ;;
    openmpt123-8tap) timed openmpt123 --quiet --render --force --samplerate 44100 --no-float \
                       --output-type wav "$module" ;;
  esac
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

wav_seconds() { python3 -c "import os,sys; print('%.1f' % ((os.path.getsize(sys.argv[1]) - 44) / 176400))" "$1"; }

players=(vexor xmp openmpt123 xmp-spline openmpt123-8tap)
for channels in 4 8; do
  module=$work/song$channels.mod
  declare -A wall=() cpu=()
  for ((round = 0; round < rounds; ++round)); do
    for ((i = 0; i < ${#players[@]}; ++i)); do
      player=${players[(round + i) % ${#players[@]}]}
      read -r w c < <(run_player "$player" "$module")
      wall[$player]+="$w "
      cpu[$player]+="$c "
    done
  done
  cp "$module.wav" "$work/openmpt123.wav"
  echo
  echo "$channels-channel module: vexor $(wav_seconds "$work/vexor.wav") s of audio, xmp $(wav_seconds "$work/xmp.wav") s, openmpt123 $(wav_seconds "$work/openmpt123.wav") s"
  printf "  %-16s %12s %12s %16s %16s\n" player "wall (ms)" "cpu (ms)" "wall / vexor's" "cpu / vexor's"
  vw=$(tr ' ' '\n' <<<"${wall[vexor]}" | grep . | median)
  vc=$(tr ' ' '\n' <<<"${cpu[vexor]}" | grep . | median)
  for player in "${players[@]}"; do
    w=$(tr ' ' '\n' <<<"${wall[$player]}" | grep . | median)
    c=$(tr ' ' '\n' <<<"${cpu[$player]}" | grep . | median)
    awk -v p="$player" -v w="$w" -v c="$c" -v vw="$vw" -v vc="$vc" \
      'BEGIN {printf "  %-16s %12.1f %12.1f %15.2fx %15.2fx\n", p, w * 1000, c * 1000, w / vw, c / vc}'
  done
  seconds=$(wav_seconds "$work/vexor.wav")
  awk -v w="$vw" -v c="$vc" -v s="$seconds" \
    'BEGIN {printf "  vexor: %.2f ms wall, %.2f ms cpu per second of audio\n", w * 1000 / s, c * 1000 / s}'
  unset wall cpu
done
