#!/usr/bin/env bash
# Every benchmark in its short mode (VELMORA_BENCH_SHORT=1: a few seconds, one round),
# one after another, each on an X display of its own: whether each one starts, measures
# and prints its table. No figure is checked. A benchmark passes when it ends with 0
# and its output holds a table; each one's output follows its name, then a line with
# its outcome and time, and at the end the counts, as the test runner writes them.
# Usage: bench/short.sh [build folder]   (built by scripts/build.sh; default build)
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
export VELMORA_BENCH_SHORT=1 VELMORA_BUILD="$build"
# Each wrapper starts its own Xvfb when it finds no display.
unset DISPLAY

benchmarks=(framework framework/large_args pages/display_load pages/display_cpu pages/particle_display
  pages/custom_clocks pages/library_scroll bili_download core soak)
run() {
  case "$1" in
    framework) bash bench/framework/run.sh --build "$build" ;;
    framework/large_args) bash bench/framework/large_args.sh ;;
    pages/display_load) bash bench/pages/run.sh "$build" ;;
    pages/display_cpu) bash bench/pages/display_cpu.sh "$build" ;;
    pages/particle_display) bash bench/pages/particle_display.sh "$build" ;;
    pages/custom_clocks) bash bench/pages/custom_clocks.sh "$build" ;;
    pages/library_scroll) bash bench/pages/library_scroll.sh "$build" ;;
    bili_download) bash bench/bili_download/run.sh --build "$build" ;;
    core) bash bench/core/run.sh ;;
    soak) bash bench/soak/run.sh --build "$build" ;;
  esac
}

out=$(mktemp "${TMPDIR:-/tmp}/velmora-bench.XXXXXX")
trap 'rm -f "$out"' EXIT
passed=0
failed=0
for name in "${benchmarks[@]}"; do
  echo "▶ $name"
  started=$(date +%s)
  run "$name" >"$out" 2>&1 </dev/null
  rc=$?
  seconds=$(($(date +%s) - started))
  # The session bus of each Xvfb says once that it may not raise its file limit.
  grep -v 'Failed to set fd limit' "$out" | sed 's/^/  /'
  if [ "$rc" -ne 0 ]; then
    echo "✖ $name: exit code $rc (${seconds} s)"
    failed=$((failed + 1))
  elif ! grep -qE '^\|(-+\|)+$' "$out"; then
    echo "✖ $name: printed no table (${seconds} s)"
    failed=$((failed + 1))
  else
    echo "✔ $name (${seconds} s)"
    passed=$((passed + 1))
  fi
done
echo "ℹ pass $passed"
echo "ℹ fail $failed"
[ "$failed" -eq 0 ]
