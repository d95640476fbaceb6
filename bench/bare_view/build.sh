#!/usr/bin/env bash
# Builds the bare view in the program's build folder and prints the path of its binary.
# Usage: bench/bare_view/build.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
mkdir -p "$build"
# Benchmarks side by side build it one at a time.
exec 9>"$build/.bench-bare-view.lock"
flock 9
# A build folder configured before the bare view joined the build learns of it.
[ -d "$build/bench/bare_view" ] || cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target bench_bare_view >/dev/null
echo "$build/bench/bare_view/bench_bare_view"
