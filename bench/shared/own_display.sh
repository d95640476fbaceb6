#!/usr/bin/env bash
# Runs a command on an X display of its own (an Xvfb of 1920x1080 at 24 bits) with a session
# bus of its own and the engine flags of scripts/xvfb-engine-flags (QTWEBENGINE_CHROMIUM_FLAGS,
# when set, is kept); the display ends with the command, whose exit code this gives. The
# server picks its own free display number, so that any number of benchmarks start side by
# side (xvfb-run -a looks for one first and can take the number another is taking).
# Usage: bench/shared/own_display.sh <command> [arguments...]
set -uo pipefail
flags_file="$(dirname "$0")/../../scripts/xvfb-engine-flags"
QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-$(grep -v '^#' "$flags_file")}"
export QTWEBENGINE_CHROMIUM_FLAGS

number=$(mktemp "${TMPDIR:-/tmp}/velmora-display.XXXXXX")
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$number" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$number"' EXIT
# The server writes its number once it listens.
until [ -s "$number" ]; do
  kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
export DISPLAY=":$(head -n 1 "$number")"
dbus-run-session -- "$@"
