#!/usr/bin/env bash
# Runs one of the benchmark scripts beside it against the built program, under Xvfb at
# 1920x1080 with a session bus when there is no display (bench/shared/own_display.sh).
# Usage: bench/pages/in-program.sh <script.js> [build folder] [the script's options...]
set -euo pipefail
cd "$(dirname "$0")/../.."
script="$1"
build="${2:-build}"
shift 2 || shift $#
[ -n "${DISPLAY:-}" ] || exec bash bench/shared/own_display.sh bash "$0" "$script" "$build" "$@"
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
if [ ! -x "$build/src/main/velmora-desktop" ]; then
  echo "not built: $build/src/main/velmora-desktop (bash scripts/build.sh)" >&2
  exit 1
fi
[ -d tests/e2e/node_modules/ws ] || (cd tests/e2e && npm ci --silent)
VELMORA_BUILD="$build" exec node "bench/pages/$script" "$@"
