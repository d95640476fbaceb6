#!/usr/bin/env bash
# CPU and frames drawn of each display page (clock faces, timer, countdown, weather scenes,
# custom player, particle display) in the real program's wallpaper window, each sample
# after one of about.html in the same window, in rounds (display_cpu.js). Not a test.
# Usage: bench/pages/display_cpu.sh [build folder] [display_cpu.js options...]
exec bash "$(dirname "$0")/in-program.sh" display_cpu.js "$@"
