#!/usr/bin/env bash
# The test run itself, inside the session bus and the X display of test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 900
# The pinned libraries, which the page tests compare with the shipped copies.
(cd frontend && npm ci --no-audit --no-fund --silent)
for suite in tests/pages tests/e2e; do
  if [ -f "$suite/package.json" ]; then
    (cd "$suite" && npm ci --no-audit --no-fund --silent && npm test)
  fi
done
