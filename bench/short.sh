#!/usr/bin/env bash
# Every benchmark in its short mode (VELMORA_BENCH_SHORT=1: a few seconds, one round),
# side by side, each on an X display of its own: whether each one starts, measures and
# prints its table. No figure is checked: benchmarks that measure CPU share the machine
# here, which only a full run (one benchmark at a time, by hand) must not. As many run at
# once as the cores and the free memory allow (VELMORA_BENCH_JOBS sets it). A benchmark
# passes when it ends with 0 and its output holds a table; each one's output follows its
# name once it has ended, then a line with its outcome and time, and at the end the
# counts, as the test runner writes them.
# Usage: bench/short.sh [build folder]   (built by scripts/build.sh; default build)
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
export VELMORA_BENCH_SHORT=1 VELMORA_BUILD="$build"
# Each wrapper starts its own Xvfb when it finds no display.
unset DISPLAY

benchmarks=(framework framework/large_args pages/display_load pages/display_cpu pages/particle_display
  pages/custom_clocks pages/library_scroll bili_download generic_download core soak)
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
    generic_download) bash bench/generic_download/run.sh --build "$build" ;;
    core) bash bench/core/run.sh ;;
    soak) bash bench/soak/run.sh --build "$build" ;;
  esac
}

# What each one's script would make first when missing, made once before they start.
if [ ! -x "$build/src/main/velmora-desktop" ] && [ "$build" = build ]; then
  bash scripts/install-deps.sh && bash scripts/build.sh
fi
[ -d tests/e2e/node_modules/ws ] || (cd tests/e2e && npm ci --no-audit --no-fund --silent)

# One benchmark in its short mode is a program on a display of its own: about two cores
# and 1.5 GiB at its busiest.
jobs=${VELMORA_BENCH_JOBS:-}
if [ -z "$jobs" ]; then
  available_mib=$(($(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo) / 1024))
  jobs=$(( $(nproc) / 2 ))
  [ $((available_mib / 1536)) -lt "$jobs" ] && jobs=$((available_mib / 1536))
fi
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=1

out=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT
passed=0
failed=0
declare -A name_of=() started_at=()

report() {
  local name=$1 rc=$2 file="$out/${1//\//_}"
  local seconds=$(($(date +%s) - started_at[$name]))
  echo "▶ $name"
  # The session bus of each Xvfb says once that it may not raise its file limit.
  grep -v 'Failed to set fd limit' "$file" | sed 's/^/  /'
  if [ "$rc" -ne 0 ]; then
    echo "✖ $name: exit code $rc (${seconds} s)"
    failed=$((failed + 1))
  elif ! grep -qE '^\|(-+\|)+$' "$file"; then
    echo "✖ $name: printed no table (${seconds} s)"
    failed=$((failed + 1))
  else
    echo "✔ $name (${seconds} s)"
    passed=$((passed + 1))
  fi
}

# Waits for one running benchmark to end and reports it.
reap_one() {
  local pid rc
  wait -n -p pid
  rc=$?
  report "${name_of[$pid]}" "$rc"
  unset "name_of[$pid]"
}

for name in "${benchmarks[@]}"; do
  while [ "${#name_of[@]}" -ge "$jobs" ]; do reap_one; done
  started_at[$name]=$(date +%s)
  run "$name" >"$out/${name//\//_}" 2>&1 </dev/null &
  name_of[$!]=$name
done
while [ "${#name_of[@]}" -gt 0 ]; do reap_one; done
# One that was never reported (the script itself failed) is no pass.
missing=$((${#benchmarks[@]} - passed - failed))
[ "$missing" -gt 0 ] && echo "✖ $missing benchmarks were not reported" && failed=$((failed + missing))
echo "ℹ pass $passed"
echo "ℹ fail $failed"
[ "$failed" -eq 0 ]
