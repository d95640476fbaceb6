#!/usr/bin/env bash
# One large command argument through the framework's probe program (large_args.js),
# under Xvfb when there is no display. Not a test.
# Usage: bench/framework/large_args.sh [--mb 10] [--runs 3]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/shared/display.sh "$0" "$@"
[ -x "${VELMORA_BUILD:-build}/src/framework/tests/framework_qt_probe" ] ||
  { echo "not built: ${VELMORA_BUILD:-build}/src/framework/tests/framework_qt_probe (bash scripts/build.sh)" >&2; exit 1; }
exec node bench/framework/large_args.js "$@"
