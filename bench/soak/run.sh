#!/usr/bin/env bash
# The memory soak (memory_soak.js): the real program looping a 1080p video as its
# wallpaper for two hours, its tree's RSS, PSS and private dirty memory every minute,
# then the growth after the warm-up, beside the bare view (bench/bare_view) playing the
# same file on a display of its own all along. Not a test. Prints markdown tables.
#
#   bench/soak/run.sh [--build <folder>] [--minutes 120] [--interval 60] [--warmup 10]
#
# The video is made with ffmpeg; without a display it runs under Xvfb at 1920x1080
# (bench/shared/program.sh).
# Two hours outlive a shell: start it with
#   setsid nohup bench/soak/run.sh >soak.txt 2>&1 &
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/shared/program.sh "$0" "$@"
need_tools ffmpeg xev xdpyinfo stdbuf
video=$(bash bench/shared/loop_video.sh "$build")
bare=$(bash bench/bare_view/build.sh "$build")
exec node bench/soak/memory_soak.js --video "$video" --bare "$bare" "${args[@]}"
