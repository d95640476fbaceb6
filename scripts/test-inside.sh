#!/usr/bin/env bash
# The build and the test run, inside the session bus and the X display of test.sh.
#
# Each suite starts as soon as what it needs is there: the page suite (Chromium and the
# files of frontend/) at once, beside the build; the end-to-end suite (the whole program
# per file) once the program is built, which the build makes first; the native suite,
# the benchmark suite (each benchmark in its short mode) and a small Release build as a
# user makes it once the build is done. The build makes warnings errors. Each suite's
# output is kept and shown once it has ended; a suite that fails does not stop the
# others. One line per suite closes the run, and the exit code is non-zero if any failed.
set -uo pipefail
cd "$(dirname "$0")/.."

cores=$(nproc)
half=$(( cores / 2 > 0 ? cores / 2 : 1 ))
# Each end-to-end file runs the whole program, its WebGL pages drawn in software: half
# the cores keep it beside the other suites, and each file's programs take up to 1 GiB.
free_gib=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo)
e2e_jobs=$(( free_gib < half ? free_gib : half ))
(( e2e_jobs > 0 )) || e2e_jobs=1
: "${VELMORA_NATIVE_JOBS:=$half}"
# A page test file waits on its Chromium more than it works: one per core.
: "${VELMORA_PAGE_JOBS:=$cores}"
: "${VELMORA_E2E_JOBS:=$e2e_jobs}"

logs=$(mktemp -d "${TMPDIR:-/tmp}/velmora-tests.XXXXXX")
trap 'rm -rf "$logs"' EXIT

# The packages of a node suite's folder; a failure counts as one of the suite's.
npm_ci() {
  (cd "$1" && npm ci --no-audit --no-fund --silent) || { echo "✖ npm ci failed in $1"; return 1; }
}

# What the end-to-end suite runs: the program and the framework's probe program.
program_step() {
  VELMORA_WERROR=ON bash scripts/build.sh velmora-desktop framework_qt_probe
}

# Everything else: the tests, the tools, the benchmarks' own programs.
build_step() {
  VELMORA_WERROR=ON bash scripts/build.sh
}

native_suite() {
  ctest --test-dir build --output-on-failure -j"$VELMORA_NATIVE_JOBS" --timeout 900
}

pages_suite() {
  local rc=0
  npm_ci tests/pages || return 1
  (cd tests/pages && npm run --silent lint) || { echo "lint failed"; echo "✖ lint"; rc=1; }
  (cd tests/pages && node --test --test-reporter=spec --test-concurrency="$VELMORA_PAGE_JOBS" test/) || rc=1
  return $rc
}

# Each end-to-end file on an X display of its own: files side by side never take each
# other's clicks, keys or focus.
e2e_suite() {
  npm_ci tests/e2e || return 1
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

# Runs a suite or a build step into its log, with its exit code, wall time and CPU time
# beside it, in the background; jobs maps its process to its name.
declare -A jobs=()
start() {
  local name=$1 fn=${1}_suite
  [[ $name = program || $name = build ]] && fn=${1}_step
  {
    local TIMEFORMAT='%R %U %S'
    { time "$fn" >"$logs/$name.log" 2>&1; echo $? >"$logs/$name.rc"; } 2>"$logs/$name.time"
  } &
  jobs[$!]=$name
}

# A suite that cannot run: why, in its log, as one failure.
not_run() {
  echo "not run: $2" >"$logs/$1.log"
  echo 1 >"$logs/$1.rc"
  echo "0 0 0" >"$logs/$1.time"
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
         /^✖ npm ci failed/ { f += 1 } END { if (p + f > 0) print p, f }' "$log"
  fi
}

duration() {
  local s=${1%.*}
  printf '%dm%02ds' $((s / 60)) $((s % 60))
}

# The wall time of a suite or a build step, in seconds.
wall() {
  local real rest
  read -r real rest <"$logs/$1.time"
  echo "$real"
}

# The pinned libraries, which the page tests compare with the shipped copies. Before
# the build: the front-end folder is what the build embeds, and it reads it as it starts.
if ! npm_ci frontend; then
  echo "0 passed, 1 failed"
  exit 1
fi

suites=(native pages e2e bench release)
start pages
start program
build_line=
# Each suite's output as soon as it has ended; each build step's only if it failed.
while [ ${#jobs[@]} -gt 0 ]; do
  ended=
  wait -n -p ended "${!jobs[@]}" || true
  [ -n "$ended" ] || break
  name=${jobs[$ended]}
  unset "jobs[$ended]"
  case $name in
    program)
      build_line="build: the program $(duration "$(wall program)")"
      if [ "$(cat "$logs/program.rc")" -eq 0 ]; then
        start e2e
        start build
      else
        build_line="$build_line: FAILED, native, end-to-end and benchmark suites not run"
        for suite in native e2e bench; do not_run "$suite" "the build failed"; done
        start release
      fi
      ;;
    build)
      build_line="$build_line, everything $(duration "$(awk -v a="$(wall program)" -v b="$(wall build)" 'BEGIN { print a + b }')")"
      if [ "$(cat "$logs/build.rc")" -eq 0 ]; then
        start native
        start bench
      else
        build_line="$build_line: FAILED, native and benchmark suites not run"
        for suite in native bench; do not_run "$suite" "the build failed"; done
      fi
      # After the test build, whose CPU it would take.
      start release
      ;;
  esac
  case $name in
    program | build)
      if [ "$(cat "$logs/$name.rc")" -ne 0 ]; then
        echo "=================== build ==================="
        tail -50 "$logs/$name.log"
      fi
      ;;
    *)
      echo "=================== $name ==================="
      cat "$logs/$name.log"
      ;;
  esac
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
