#!/usr/bin/env bash
# CPU and frames drawn of each display page (clock faces, timer, countdown, weather scenes,
# custom player, particle display) in the real program's wallpaper window, each sample
# after one of about.html in the same window and before one of the looping video wallpaper,
# in rounds (display_cpu.js). Not a test.
# Usage: bench/pages/display_cpu.sh [build folder] [display_cpu.js options...]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
video=$(bash bench/shared/loop_video.sh "$build")
exec bash bench/pages/in-program.sh display_cpu.js "$build" "${@:2}" --video "$video"
