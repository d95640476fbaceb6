#!/usr/bin/env bash
# Particle wallpapers in the real program's wallpaper window: the saved (sandboxed)
# wallpaper against a bare page of the same scene, at 20,000 and 50,000 particles, and
# the editor's memory over style and count changes (particle_display.js). Not a test.
# Usage: bench/pages/particle_display.sh [build folder] [particle_display.js options...]
exec bash "$(dirname "$0")/in-program.sh" particle_display.js "$@"
