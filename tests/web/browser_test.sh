#!/usr/bin/env bash
# The web build checked in headless Chromium against this native build:
# builds the site in WEB_DIR, then runs browser_test.mjs.
#   browser_test.sh NATIVE_DIR WEB_DIR RUN_HASHES
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
native_dir=$1 web_dir=$2 run_hashes=$3
for tool in emcmake chromium node; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/setup installs it)"
    exit 77
  fi
done
mkdir -p "$web_dir"
if ! "$here/../../scripts/build-web" "$native_dir" "$web_dir" "${JOBS:-2}" >"$web_dir/build.log" 2>&1; then
  cat "$web_dir/build.log"
  echo "the web build failed"
  exit 1
fi
exec node --experimental-websocket --no-warnings "$here/browser_test.mjs" "$web_dir/site" \
  "$run_hashes" "$native_dir" "$native_dir/assets/vexor.mod" "$web_dir/screenshot.png"
