#!/usr/bin/env bash
# The build and the test run, inside the session bus and the X display of test.sh.
#
# The page suite needs no build (Chromium and the files of frontend/), so it starts at once
# and runs beside the build, which makes warnings errors; the native suite and a small
# Release build as a user makes it follow the build, the end-to-end suite (the
# whole program per file, its WebGL pages drawn in software) follows the page suite, and
# the benchmark suite (each benchmark in its short mode, one program at a time) starts in
# the room the first of the native and page suites leaves when it ends. Each suite's
# output is kept and shown once it has ended; a suite that fails does not stop the
# others. One line per suite closes the run, and the exit code is non-zero if any failed.
set -uo pipefail
cd "$(dirname "$0")/.."

cores=$(nproc)
half=$(( cores / 2 > 0 ? cores / 2 : 1 ))
quarter=$(( cores / 4 > 0 ? cores / 4 : 1 ))
: "${VELMORA_NATIVE_JOBS:=$half}"
# A page test file waits on its Chromium more than it works: one per core.
: "${VELMORA_PAGE_JOBS:=$cores}"
: "${VELMORA_E2E_JOBS:=$quarter}"

logs=$(mktemp -d "${TMPDIR:-/tmp}/velmora-tests.XXXXXX")
trap 'rm -rf "$logs"' EXIT

# The packages of the node suites; the frontend's are the pinned libraries, which the page
# tests compare with the shipped copies.
install_node_packages() {
  local dir
  for dir in frontend tests/pages tests/e2e; do
    (cd "$dir" && npm ci --no-audit --no-fund --silent) || { echo "npm ci failed in $dir"; return 1; }
  done
}

native_suite() {
  ctest --test-dir build --output-on-failure -j"$VELMORA_NATIVE_JOBS" --timeout 900
}

pages_suite() {
  local rc=0
  (cd tests/pages && npm run --silent lint) || { echo "lint failed"; echo "✖ lint"; rc=1; }
  (cd tests/pages && node --test --test-reporter=spec --test-concurrency="$VELMORA_PAGE_JOBS" test/) || rc=1
  return $rc
}

# Each end-to-end file on an X display of its own: files side by side never take each
# other's clicks, keys or focus.
e2e_suite() {
  (cd tests/e2e && VELMORA_E2E_OWN_DISPLAY=1 node --test --test-reporter=spec --test-concurrency="$VELMORA_E2E_JOBS")
}

# A user's build of the Release type (-O3, warnings not errors), of the libraries where
# GCC's optimiser has warned falsely before: whether every build type still builds, at a
# minute of CPU. Its own tree beside build/.
release_suite() {
  if cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVELMORA_QT=OFF -DVELMORA_TESTS=OFF \
      -DVELMORA_WERROR=OFF >/dev/null &&
    cmake --build build-release -j2 --target velmora_platform velmora_asset_table; then
    echo "ℹ pass 1"
  else
    echo "✖ the Release build failed"
    echo "ℹ fail 1"
    return 1
  fi
}

# Whether each benchmark still starts, measures and prints its table: a few seconds of
# each, no figure checked (bench/short.sh).
bench_suite() {
  bash bench/short.sh build
}

# Runs one suite into its log, with its exit code, wall time and CPU time beside it.
run_suite() {
  local name=$1
  local TIMEFORMAT='%R %U %S'
  { time "${name}_suite" >"$logs/$name.log" 2>&1; echo $? >"$logs/$name.rc"; } 2>"$logs/$name.time"
}

# "passed failed" of a suite, read from its runner's closing lines; a suite whose runner
# never got to them counts as one failure.
counts() {
  local name=$1 log="$logs/$1.log"
  if [ "$name" = native ]; then
    sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\2 \1/p' "$log" | tail -1 |
      awk '{ print $1 - $2, $2 }'
  else
    awk '/^ℹ pass / { p += $3 } /^ℹ fail / { f += $3 } /^ℹ cancelled / { f += $3 } /^✖ lint$/ { f += 1 }
         END { if (p + f > 0) print p, f }' "$log"
  fi
}

duration() {
  local s=${1%.*}
  printf '%dm%02ds' $((s / 60)) $((s % 60))
}

if ! install_node_packages; then
  echo "0 passed, 1 failed"
  exit 1
fi

# Builds into build/ with warnings as errors, timed; its output is shown only if it fails.
build() {
  local TIMEFORMAT='%R'
  { time VELMORA_WERROR=ON bash scripts/build.sh >"$logs/build.log" 2>&1; echo $? >"$logs/build.rc"; } 2>"$logs/build.time"
}

suites=(native pages e2e bench release)
declare -A suite_of=()
run_suite pages &
suite_of[$!]=pages
build
# The Release build after the test build, whose CPU it would take.
run_suite release &
suite_of[$!]=release
built=$(cat "$logs/build.rc")
build_line="build $(duration "$(cat "$logs/build.time")")"
if [ "$built" -eq 0 ]; then
  run_suite native &
  suite_of[$!]=native
else
  build_line="$build_line, FAILED: native, end-to-end and benchmark suites not run"
  echo "=================== build ==================="
  tail -50 "$logs/build.log"
  for name in native e2e bench; do
    echo "not run: the build failed" >"$logs/$name.log"
    echo 1 >"$logs/$name.rc"
    echo "0 0 0" >"$logs/$name.time"
  done
fi
# Each suite's output as soon as it has ended. The end-to-end suite starts once the page
# suite is done: its WebGL pages draw in software, and beside a full page suite they wait
# on the machine instead of on the program. The benchmark suite starts once the native or
# the page suite has ended: beside the end-to-end suite alone it would outlast it.
bench_started=
while [ ${#suite_of[@]} -gt 0 ]; do
  ended=
  wait -n -p ended "${!suite_of[@]}" || true
  [ -n "$ended" ] || break
  name=${suite_of[$ended]}
  unset "suite_of[$ended]"
  if [ "$name" = pages ] && [ "$built" -eq 0 ]; then
    run_suite e2e &
    suite_of[$!]=e2e
  fi
  if [ "$built" -eq 0 ] && [ -z "$bench_started" ] && { [ "$name" = native ] || [ "$name" = pages ]; }; then
    bench_started=1
    run_suite bench &
    suite_of[$!]=bench
  fi
  echo "=================== $name ==================="
  cat "$logs/$name.log"
done

status=0
total_passed=0
total_failed=0
summary=()
for name in "${suites[@]}"; do
  rc=$(cat "$logs/$name.rc")
  read -r real user sys <"$logs/$name.time"
  read -r passed failed < <(counts "$name") || true
  passed=${passed:-0}
  failed=${failed:-0}
  [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ] && failed=1
  [ "$rc" -ne 0 ] && status=1
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')
  summary+=("$(printf '%-7s %5d passed, %d failed   %s, cpu %s' "$name" "$passed" "$failed" \
    "$(duration "$real")" "$(duration "$cpu")")")
done
echo "=================== summary ==================="
echo "${VELMORA_PREPARED:+$VELMORA_PREPARED, }$build_line"
printf '%s\n' "${summary[@]}"
[ -n "${VELMORA_TEST_STARTED:-}" ] && echo "whole run $(duration $(($(date +%s) - VELMORA_TEST_STARTED)))"
echo "${total_passed} passed, ${total_failed} failed"
exit $status
