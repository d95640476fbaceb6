#!/usr/bin/env bash
# Display-address load in the real program against a bare web view (the floor):
# builds the bare view, then prints a table of medians, p90s and their ratios.
# Not a test. Usage: bench/pages/run.sh [build folder] [saves] [warm-up loads]
# The build folder holds src/main/velmora-desktop (default build); the bare view
# is built into <build folder>/bench-bare-view. Needs xdotool and xwininfo
# (to size the wallpaper window to the screen).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
saves="${2:-30}"
warmup="${3:-3}"
export QTWEBENGINE_DISABLE_SANDBOX="${QTWEBENGINE_DISABLE_SANDBOX:-1}"

[ -n "${DISPLAY:-}" ] || exec bash bench/shared/own_display.sh bash "$0" "$build" "$saves" "$warmup"

if [ ! -x "$build/src/main/velmora-desktop" ]; then
  echo "not built: $build/src/main/velmora-desktop (bash scripts/build.sh)" >&2
  exit 1
fi
for tool in xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/install-deps.sh)" >&2; exit 1; }
done
bare=$(bash bench/bare_view/build.sh "$build")
[ -d tests/e2e/node_modules/ws ] || (cd tests/e2e && npm ci --silent)

VELMORA_BUILD="$build" node bench/pages/display_load.js \
  --bare-view "$bare" --saves "$saves" --warmup "$warmup"
