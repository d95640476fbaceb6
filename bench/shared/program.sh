# Sourced by a benchmark's script from the top of the repository, with the script's path
# and arguments:
#   source bench/shared/program.sh "$0" "$@"
# Takes "--build <folder>" (default $VELMORA_BUILD, else build) out of the arguments into
# $build, exported as VELMORA_BUILD, and the others into the array $args. Without a
# display it runs the script again under Xvfb at 1920x1080 with a session bus and the
# engine flags of scripts/xvfb-engine-flags (QTWEBENGINE_CHROMIUM_FLAGS, when set, is
# kept); on a display it keeps the display's. As root the engine runs without its sandbox,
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

if [ -z "${DISPLAY:-}" ]; then
  QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-$(grep -v '^#' scripts/xvfb-engine-flags)}"
  export QTWEBENGINE_CHROMIUM_FLAGS
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" bash "$bench_script" "${args[@]}"
fi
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
