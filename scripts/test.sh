#!/usr/bin/env bash
# Builds and runs every test: native (CTest), page tests (Chromium) and end to end.
# Without the packages there is nothing to test: their install stops the run.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
bash scripts/install-deps.sh
installed=$(date +%s)
# For the closing lines of test-inside.sh.
export VELMORA_TEST_STARTED=$started VELMORA_PREPARED="install $((installed - started)) s"
QTWEBENGINE_CHROMIUM_FLAGS="$(grep -v '^#' scripts/xvfb-engine-flags)"
export QTWEBENGINE_CHROMIUM_FLAGS
export QTWEBENGINE_DISABLE_SANDBOX=1
# One display and one session bus (with a keyring daemon) for every test that needs them.
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" bash scripts/test-inside.sh
