#!/usr/bin/env bash
# The Bilibili downloader's library with 1, 10, 100 and 1,000 videos in the downloads folder:
# how soon its cards show, memory, CPU and frames at rest and while it scrolls, against the
# library of 10 in the same run (library_scroll.js). Not a test.
# Usage: bench/pages/library_scroll.sh [build folder] [library_scroll.js options...]
exec bash "$(dirname "$0")/in-program.sh" library_scroll.js "$@"
