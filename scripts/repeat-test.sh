#!/usr/bin/env bash
# Runs one page or end-to-end test file N times in a row and reports the runs that failed,
# with the failing tests of each. Every run's output is kept in a folder for reading.
#
#   bash scripts/repeat-test.sh N tests/pages/test/custom-weather.test.js [node --test options]
#   bash scripts/repeat-test.sh 20 tests/e2e/test/video-browser/browser_window.test.js
#
# End-to-end files run under their own X display and session bus, as in test.sh.
set -uo pipefail

if [ $# -lt 2 ] || ! [[ "$1" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 N TEST_FILE [node --test options...]" >&2
  exit 2
fi
runs=$1
file=$(realpath "$2")
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)

case "$file" in
  "$root"/tests/pages/*) suite="$root/tests/pages" ;;
  "$root"/tests/e2e/*) suite="$root/tests/e2e" ;;
  *)
    echo "not a page or end-to-end test file: $file" >&2
    exit 2
    ;;
esac
[ -f "$file" ] || { echo "no such file: $file" >&2; exit 2; }

# An end-to-end file needs a display and a session bus: the loop runs again inside them.
if [ "$suite" = "$root/tests/e2e" ] && [ -z "${VELMORA_REPEAT_INSIDE:-}" ]; then
  QTWEBENGINE_CHROMIUM_FLAGS="$(grep -v '^#' "$root/scripts/xvfb-engine-flags")"
  export QTWEBENGINE_CHROMIUM_FLAGS QTWEBENGINE_DISABLE_SANDBOX=1 VELMORA_REPEAT_INSIDE=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$runs" "$file" "$@"
fi

logs=$(mktemp -d "${TMPDIR:-/tmp}/repeat-test.XXXXXX")
name=${file#"$root"/}
failed=0
echo "$name: $runs runs, output in $logs"
cd "$suite" || exit 2
for ((i = 1; i <= runs; i++)); do
  log="$logs/run-$i.log"
  start=$SECONDS
  node --test --test-reporter=spec "$@" "$file" >"$log" 2>&1
  rc=$?
  took=$((SECONDS - start))
  if [ $rc -eq 0 ]; then
    echo "run $i: passed (${took} s)"
  else
    failed=$((failed + 1))
    echo "run $i: FAILED (${took} s), $log"
    # The spec reporter lists the failing tests again at the end: each name and its error.
    awk '/^✖ failing tests:/ { on = 1; next } on && /^✖ / { print; getline; print }' "$log" | head -20 | sed 's/^/    /'
  fi
done
echo "$name: $((runs - failed)) passed, $failed failed"
[ $failed -eq 0 ]
