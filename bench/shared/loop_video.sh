#!/usr/bin/env bash
# Makes the benchmarks' looping video once (10 s of a 1920x1080 H.264 test picture at
# 30 frames a second, made with ffmpeg) and prints its path.
# Usage: bench/shared/loop_video.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/../.."
video="${1:-build}/bench-framework/loop-1080p30.mp4"
mkdir -p "$(dirname "$video")"
# Benchmarks side by side make it once.
exec 9>"$video.lock"
flock 9
if [ ! -f "$video" ]; then
  ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 10 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -movflags +faststart "$video.part.mp4"
  mv "$video.part.mp4" "$video"
fi
echo "$video"
