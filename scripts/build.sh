#!/usr/bin/env bash
# Configures and builds into build/: everything (the program, the tests, the tools), or
# only the targets named, e.g. `bash scripts/build.sh velmora-desktop`.
# VELMORA_WERROR=ON makes warnings errors, as the test command builds; OFF, as a fresh
# tree starts, lets them be warnings; unset, the tree keeps what it was last given.
# A new tree builds with Ninja where it is installed (it keeps every core busy across
# targets); a tree keeps the generator it was made with.
set -euo pipefail
cd "$(dirname "$0")/.."
generator=()
[ -f build/CMakeCache.txt ] || ! command -v ninja >/dev/null || generator=(-G Ninja)
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VELMORA_WERROR:+-DVELMORA_WERROR="$VELMORA_WERROR"} >/dev/null
cmake --build build -j"$(nproc)" ${1:+--target "$@"}
