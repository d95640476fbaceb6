#!/usr/bin/env bash
# The real program against a bare QWebEngineView program (bench/bare_view) showing
# the same wallpaper page the same way, and for the video wallpaper against a
# dedicated player (mpv): start time and memory, idle CPU, and the engine flags
# under Xvfb (see compare.js). Not a test. Prints markdown tables.
#
#   bench/framework/run.sh [--build <folder>] [--runs 5] [--settle 10] [--window 15]
#     [start] [video] [flags]
#
# Builds what it needs: the program (scripts/build.sh, when <folder> has none;
# default build/), the bare view and a 1920x1080 H.264 loop made with ffmpeg; mpv
# comes with scripts/install-deps.sh. Without a display it runs under Xvfb with the
# engine flags of scripts/xvfb-engine-flags; on a display with none
# (QTWEBENGINE_CHROMIUM_FLAGS, when set, is used either way).
# VELMORA_BENCH_SHORT=1: one run of each, short windows, the flags in use only.
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/shared/program.sh "$0" "$@"
need_tools ffmpeg mpv xev xdpyinfo stdbuf
bare=$(bash bench/bare_view/build.sh "$build")
video=$(bash bench/shared/loop_video.sh "$build")

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
node bench/framework/compare.js --bare "$bare" --video "$video" "${args[@]}"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
