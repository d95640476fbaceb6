#!/usr/bin/env bash
# The memory soak (memory_soak.js): the real program looping a 1080p video as its
# wallpaper for two hours, its tree's RSS and PSS every minute, then the growth after the
# warm-up. Not a test. Prints markdown tables.
#
#   bench/soak/run.sh [--build <folder>] [--minutes 120] [--interval 60] [--warmup 10]
#
# Needs the program built (scripts/build.sh) and ffmpeg for the video. Without a display
# it runs under Xvfb at 1920x1080 with the engine flags of scripts/xvfb-engine-flags.
# Two hours outlive a shell: start it with
#   setsid nohup bench/soak/run.sh >soak.txt 2>&1 &
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done

source bench/shared/display.sh "$0" --build "$build" "${args[@]}"
if [ ! -x "$build/src/main/velmora-desktop" ]; then
  echo "not built: $build/src/main/velmora-desktop (bash scripts/build.sh)" >&2
  exit 1
fi
for tool in ffmpeg xev xdpyinfo stdbuf; do
  command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/install-deps.sh)" >&2; exit 1; }
done
video=$(bash bench/shared/loop_video.sh "$build")
[ -d tests/e2e/node_modules/ws ] || (cd tests/e2e && npm ci --no-audit --no-fund --silent)
VELMORA_BUILD="$build" exec node bench/soak/memory_soak.js --video "$video" "${args[@]}"
