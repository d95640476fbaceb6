#!/usr/bin/env bash
# A custom wallpaper of 1, 100 and 1,000 clock components in the real program's wallpaper
# window against the same player with one clock, in rounds (custom_clocks.js). Not a test.
# Usage: bench/pages/custom_clocks.sh [build folder] [custom_clocks.js options...]
exec bash "$(dirname "$0")/in-program.sh" custom_clocks.js "$@"
