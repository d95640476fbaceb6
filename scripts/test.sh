#!/usr/bin/env bash
# Builds and runs every test: native (CTest), page tests (Chromium) and end to end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
QTWEBENGINE_CHROMIUM_FLAGS="$(grep -v '^#' scripts/xvfb-engine-flags)"
export QTWEBENGINE_CHROMIUM_FLAGS
export QTWEBENGINE_DISABLE_SANDBOX=1
# One display and one session bus (with a keyring daemon) for every test that needs them.
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" bash scripts/test-inside.sh
