#!/usr/bin/env bash
# A generic download through the real program against the same yt-dlp commands run by hand,
# the title's and the download's one after the other (program_download.js), both fetching
# one file from nginx on 127.0.0.1, alternated run by run. Not a test. Prints markdown
# tables.
#
#   bench/generic_download/run.sh [--build <folder>] [--mib 1024] [--runs 5]
#
# The file, the program's home (its downloads folder) and the folder of the run by hand
# are in memory (bench/shared/download.sh). The tool is Debian's yt-dlp. Without a
# display it runs under Xvfb (bench/shared/program.sh). VELMORA_BENCH_SHORT=1: a 64 MiB
# file, one run.
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/shared/program.sh "$0" "$@"
need_tools yt-dlp
source bench/shared/download.sh
serve_file video.mp4
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; nginx $(nginx -v 2>&1 | sed 's/.*\///'), yt-dlp $(yt-dlp --version)"
echo
node bench/generic_download/program_download.js --url "$url" --home "$dir/home" --by-hand "$dir/by-hand" "${runs[@]}"
