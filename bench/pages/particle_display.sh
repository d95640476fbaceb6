#!/usr/bin/env bash
# Particle wallpapers in the real program's wallpaper window: the saved (sandboxed)
# wallpaper against a bare page of the same scene, at 20,000 and 50,000 particles, and
# the editor's memory over style and count changes (particle_display.js). Not a test.
# Usage: bench/pages/particle_display.sh [build folder] [particle_display.js options...]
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
VELMORA_BUILD="$build" exec node bench/pages/particle_display.js "$@"
