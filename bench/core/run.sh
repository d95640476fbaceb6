#!/usr/bin/env bash
# The configuration round trips in the real program (config_roundtrip.js), under Xvfb
# when there is no display. Not a test.
# Usage: bench/core/run.sh [--build <folder>] [calls] [saves]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/shared/program.sh "$0" "$@"
exec node bench/core/config_roundtrip.js "${args[@]}"
