#!/usr/bin/env bash
# A Bilibili download through the real program against curl (program_download.js), both
# fetching one file from nginx on 127.0.0.1, alternated run by run. Not a test. Prints
# markdown tables.
#
#   bench/bili_download/run.sh [--build <folder>] [--mib 1024] [--runs 5]
#
# The server's file is in a temporary folder in /dev/shm (memory), served by nginx with
# sendfile, as a CDN would; curl's file and the program's home, with its downloads
# folder, go beside it, so that the disk plays no part. Without a display it runs under
# Xvfb (bench/shared/program.sh). VELMORA_BENCH_SHORT=1: a 64 MiB file, one run.
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/shared/program.sh "$0" "$@"
source bench/shared/download.sh
serve_file video.m4s
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; nginx $(nginx -v 2>&1 | sed 's/.*\///'), $(curl --version | head -1 | cut -d' ' -f1-2)"
echo
node bench/bili_download/program_download.js --url "$url" --home "$dir/home" "${runs[@]}"
