#!/usr/bin/env bash
# Runs one of the benchmark scripts beside it against the built program, under Xvfb at
# 1920x1080 with a session bus when there is no display.
# Usage: bench/pages/in-program.sh <script.js> [build folder] [the script's options...]
set -euo pipefail
cd "$(dirname "$0")/../.."
script="$1"
build="${2:-build}"
shift 2 || shift $#
if [ -z "${DISPLAY:-}" ]; then
  QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-$(grep -v '^#' scripts/xvfb-engine-flags)}"
  export QTWEBENGINE_CHROMIUM_FLAGS
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$script" "$build" "$@"
fi
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
if [ ! -x "$build/src/main/velmora-desktop" ]; then
  echo "not built: $build/src/main/velmora-desktop (bash scripts/build.sh)" >&2
  exit 1
fi
[ -d tests/e2e/node_modules/ws ] || (cd tests/e2e && npm ci --silent)
VELMORA_BUILD="$build" exec node "bench/pages/$script" "$@"
