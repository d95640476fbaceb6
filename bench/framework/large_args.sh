#!/usr/bin/env bash
# One large command argument through the framework's probe program (large_args.js),
# under Xvfb when there is no display. Not a test.
# Usage: bench/framework/large_args.sh [--build <folder>] [--mb 10] [--runs 3]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/shared/program.sh "$0" "$@"
exec node bench/framework/large_args.js "${args[@]}"
