#!/usr/bin/env bash
# Particle wallpapers in the real program's wallpaper window: the saved (sandboxed)
# wallpaper against a bare page of the same scene, at 20,000 and 50,000 particles, and
# the editor's memory over style and count changes (particle_display.js). Not a test.
# With --built-in yes, the display's built-in scene beside the looping video wallpaper.
# Usage: bench/pages/particle_display.sh [build folder] [particle_display.js options...]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
video=$(bash bench/shared/loop_video.sh "$build")
exec bash bench/pages/in-program.sh particle_display.js "$build" "${@:2}" --video "$video"
