#!/usr/bin/env bash
# Runs both benchmark programs a few times and prints the medians and the ratios
# (framework / plain view). Usage: bench/framework/run.sh [build folder] [runs]
set -euo pipefail
build="${1:-build}"
runs="${2:-5}"
dir="$build/src/framework/bench"
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu --disable-background-networking}"
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

measure() {  # prints "<ms to load> <KiB>"
  local home start out loaded rss
  home=$(mktemp -d)
  start=$(date +%s%N)
  out=$(HOME="$home" XDG_CONFIG_HOME="$home/.config" "$1" 2>/dev/null)
  rm -rf "$home"
  loaded=$(sed -n 's/^LOADED //p' <<<"$out")
  rss=$(sed -n 's/^RSS //p' <<<"$out")
  echo "$(( (loaded - start) / 1000000 )) $rss"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

run_all() {
  local program=$1 times=() mems=()
  for _ in $(seq "$runs"); do
    read -r t m < <(measure "$program")
    times+=("$t"); mems+=("$m")
  done
  echo "$(printf '%s\n' "${times[@]}" | median) $(printf '%s\n' "${mems[@]}" | median)"
}

body() {
  read -r base_t base_m < <(run_all "$dir/framework_bench_minimal")
  read -r app_t app_m < <(run_all "$dir/framework_bench_app")
  echo "plain view:  load ${base_t} ms, memory ${base_m} KiB"
  echo "framework:   load ${app_t} ms, memory ${app_m} KiB"
  awk -v a="$app_t" -v b="$base_t" -v c="$app_m" -v d="$base_m" \
    'BEGIN { printf "ratios:      load %.2f, memory %.2f\n", a / b, c / d }'
}

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$build" "$runs"
fi
body
