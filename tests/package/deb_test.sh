#!/usr/bin/env bash
# The Debian package as a user gets it: built with CPack from the build tree,
# checked by lintian (no error or warning), unpacked with dpkg -x into a
# scratch root, its program run from an unrelated folder (it must find its
# data by itself), its manual page rendered and its desktop entry and icons
# checked.
#
#   deb_test.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack could not build the package"; }
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, got: ${debs[*]}"
deb=${debs[0]}

# What it holds and what it needs.
contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
for file in ./usr/bin/vexor ./usr/share/vexor/vexor.lzw ./usr/share/vexor/vexor1.lzw \
            ./usr/share/vexor/vexor2.lzw ./usr/share/vexor/vexor3.lzw ./usr/share/vexor/vexor4.lzw \
            ./usr/share/vexor/vexor5.lzw ./usr/share/vexor/vexor6.lzw ./usr/share/man/man6/vexor.6.gz \
            ./usr/share/applications/vexor.desktop ./usr/share/icons/hicolor/48x48/apps/vexor.png \
            ./usr/share/icons/hicolor/128x128/apps/vexor.png ./usr/share/icons/hicolor/256x256/apps/vexor.png \
            ./usr/share/doc/vexor/copyright ./usr/share/doc/vexor/changelog.gz; do
  grep -qxF "$file" <<<"$contents" || fail "the package lacks $file"
done
depends=$(dpkg-deb --field "$deb" Depends)
grep -q libsdl2 <<<"$depends" || fail "Depends names no SDL2 library: $depends"

# Debian's own checks: errors and warnings fail; tags of the info level
# (binary-has-unneeded-section, hardening-no-bindnow,
# hardening-no-fortify-functions) may stay.
command -v lintian >/dev/null || fail "lintian is missing (scripts/setup installs it)"
lintian --fail-on error,warning "$deb" >"$scratch/lintian.txt" 2>"$scratch/lintian.err" ||
  { cat "$scratch/lintian.txt" "$scratch/lintian.err" >&2; fail "lintian finds errors or warnings"; }

root=$scratch/root
dpkg -x "$deb" "$root"

# Run from an unrelated folder with its own TMPDIR: the data must be found
# next to the unpacked program, and the picture must be the build tree's.
mkdir -p "$scratch/elsewhere" "$scratch/reference" "$scratch/tmp"
(cd "$scratch/elsewhere" &&
  TMPDIR=$scratch/tmp "$root/usr/bin/vexor" --headless --seconds 3 --frame 150 \
    >"$scratch/out.txt" 2>"$scratch/err.txt") ||
  { cat "$scratch/err.txt" >&2; fail "the unpacked program failed"; }
if grep -q missing "$scratch/err.txt"; then cat "$scratch/err.txt" >&2; fail "the unpacked program did not find its data"; fi
grep -q "Decrunching" "$scratch/out.txt" || fail "the show did not start: $(cat "$scratch/out.txt")"
(cd "$scratch/reference" && "$build/vexor" --headless --data "$build" --seconds 3 --frame 150 >/dev/null 2>&1)
cmp -s "$scratch/elsewhere/frame-000150.png" "$scratch/reference/frame-000150.png" ||
  fail "frame 150 of the unpacked program differs from the build tree's"
[ -z "$(ls -A "$scratch/tmp")" ] || fail "the run left files in TMPDIR"

# A module named alone, as the desktop entry's "vexor %f" passes it.
(cd "$scratch/elsewhere" &&
  "$root/usr/bin/vexor" --headless --seconds 1 --wav module.wav "$build/assets/vexor.mod" \
    >/dev/null 2>"$scratch/err.txt") ||
  { cat "$scratch/err.txt" >&2; fail "the unpacked program did not play a module named alone"; }
[ -s "$scratch/elsewhere/module.wav" ] || fail "the module named alone gave no sound"

# The manual page renders without warnings and documents every option of
# --help, the keys, the files and the exit codes.
page=$root/usr/share/man/man6/vexor.6.gz
MANWIDTH=100 man --warnings -l "$page" >"$scratch/man.txt" 2>"$scratch/man.err" || fail "man -l failed"
[ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err" >&2; fail "the manual page renders with warnings"; }
for heading in NAME SYNOPSIS OPTIONS KEYS FILES "EXIT STATUS"; do
  grep -q "^$heading" "$scratch/man.txt" || fail "the manual page has no $heading section"
done
for option in $("$root/usr/bin/vexor" --help | grep -o -- '--[a-z0-9][a-z0-9-]*' | sort -u); do
  grep -q -- "$option" "$scratch/man.txt" || fail "the manual page does not document $option"
done

# The desktop entry is valid, opens modules and its icon is there at every size.
entry=$root/usr/share/applications/vexor.desktop
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop entry not valid"
fi
grep -qx 'Exec=vexor %f' "$entry" || fail "the desktop entry does not pass a file: $(grep ^Exec "$entry")"
grep -q '^MimeType=.*audio/x-mod;' "$entry" || fail "the desktop entry does not open modules"
for size in 48 128 256; do
  probed=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 \
    "$root/usr/share/icons/hicolor/${size}x${size}/apps/vexor.png")
  [ "$probed" = "$size,$size" ] || fail "the ${size}x${size} icon is $probed"
done
echo "package $(basename "$deb"): contents, program, manual page and desktop entry fine"
