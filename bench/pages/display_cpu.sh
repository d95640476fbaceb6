#!/usr/bin/env bash
# CPU and frames drawn of each display page (clock faces, timer, countdown, weather scenes,
# custom player, particle display) in the real program's wallpaper window, each sample
# after one of about.html in the same window, in rounds (display_cpu.js). Not a test.
# Usage: bench/pages/display_cpu.sh [build folder] [display_cpu.js options...]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
shift || true
if [ -z "${DISPLAY:-}" ]; then
  QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-$(grep -v '^#' scripts/xvfb-engine-flags)}"
  export QTWEBENGINE_CHROMIUM_FLAGS
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$build" "$@"
fi
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
if [ ! -x "$build/src/main/velmora-desktop" ]; then
  echo "not built: $build/src/main/velmora-desktop (bash scripts/build.sh)" >&2
  exit 1
fi
[ -d tests/e2e/node_modules/ws ] || (cd tests/e2e && npm ci --silent)
VELMORA_BUILD="$build" exec node bench/pages/display_cpu.js "$@"
