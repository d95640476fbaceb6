#!/usr/bin/env bash
# The configuration round trips in the real program (config_roundtrip.js), under Xvfb
# when there is no display. Not a test. Usage: bench/core/run.sh [calls] [saves]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/shared/display.sh "$0" "$@"
[ -x "${VELMORA_BUILD:-build}/src/main/velmora-desktop" ] ||
  { echo "not built: ${VELMORA_BUILD:-build}/src/main/velmora-desktop (bash scripts/build.sh)" >&2; exit 1; }
exec node bench/core/config_roundtrip.js "$@"
