# Sourced by a benchmark's script from the top of the repository, with the script's path
# and arguments:
#   source bench/shared/program.sh "$0" "$@"
# Takes "--build <folder>" (default $VELMORA_BUILD, else build) out of the arguments into
# $build, exported as VELMORA_BUILD, and the others into the array $args. Without a
# display it runs the script again on a display of its own (bench/shared/own_display.sh:
# Xvfb at 1920x1080, a session bus, the engine flags for Xvfb); on a display it keeps the
# display's. As root the engine runs without its sandbox,
# which it refuses to run as root. The program is built first when the default build
# folder has none; another folder without it ends the script.
bench_script=$1
shift
build=${VELMORA_BUILD:-build}
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
export VELMORA_BUILD="$build"

[ -n "${DISPLAY:-}" ] || exec bash bench/shared/own_display.sh bash "$bench_script" "${args[@]}"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

if [ ! -x "$build/src/main/velmora-desktop" ]; then
  if [ "$build" != build ]; then
    echo "not built: $build/src/main/velmora-desktop (bash scripts/build.sh)" >&2
    exit 1
  fi
  bash scripts/install-deps.sh
  bash scripts/build.sh
fi
[ -d tests/e2e/node_modules/ws ] || (cd tests/e2e && npm ci --no-audit --no-fund --silent)

# Ends the script with a line when one of the named programs is missing.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/install-deps.sh)" >&2; exit 1; }
  done
}
