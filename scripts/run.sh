#!/usr/bin/env bash
# Builds and runs the program; under Xvfb when there is no display, with the
# engine flags of scripts/xvfb-engine-flags. On a display the engine gets no flags
# (unless QTWEBENGINE_CHROMIUM_FLAGS is set) and uses the GPU.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-$(grep -v '^#' scripts/xvfb-engine-flags)}"
  export QTWEBENGINE_CHROMIUM_FLAGS
  exec xvfb-run -a -s "-screen 0 1920x1080x24" build/src/main/velmora-desktop "$@"
fi
exec build/src/main/velmora-desktop "$@"
