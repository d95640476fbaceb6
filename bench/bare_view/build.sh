#!/usr/bin/env bash
# Builds the bare view into <build folder>/bench-bare-view and prints the path of
# its binary. Usage: bench/bare_view/build.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/../.."
out="${1:-build}/bench-bare-view"
cmake -S bench/bare_view -B "$out" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" >/dev/null
echo "$out/bench_bare_view"
