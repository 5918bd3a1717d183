#!/usr/bin/env bash
# The web benchmark (web_bench.mjs) on a native build and its web build.
#   bench/web_bench.sh NATIVE_DIR WEB_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec node --experimental-websocket --no-warnings "$here/web_bench.mjs" "$2/site" \
  "$1/tests/vexor_run_hashes" "$1" "$1/bench/vexor_bench"
