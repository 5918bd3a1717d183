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
"$here/../../scripts/build-web" "$native_dir" "$web_dir" "${JOBS:-2}" | grep -v "^\[" || true
exec node --experimental-websocket --no-warnings "$here/browser_test.mjs" "$web_dir/site" \
  "$run_hashes" "$native_dir" "$native_dir/assets/vexor.mod" "$web_dir/screenshot.png"
