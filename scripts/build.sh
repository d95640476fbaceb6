#!/usr/bin/env bash
# Configures and builds into build/ (the program, the tests, the tools).
# VELMORA_WERROR=ON makes warnings errors, as the test command builds; OFF, as a fresh
# tree starts, lets them be warnings; unset, the tree keeps what it was last given.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VELMORA_WERROR:+-DVELMORA_WERROR="$VELMORA_WERROR"} >/dev/null
cmake --build build -j"$(nproc)"
