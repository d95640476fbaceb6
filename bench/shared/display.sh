# Sourced by a benchmark's script with its own arguments, from the top of the repository:
#   source bench/shared/display.sh "$0" "$@"
# Without a display it runs the script again under Xvfb at 1920x1080 with a session bus
# and the engine flags of scripts/xvfb-engine-flags (QTWEBENGINE_CHROMIUM_FLAGS, when
# set, is kept); on a display it keeps the display's. As root the engine runs without
# its sandbox, which it refuses to run as root.
if [ -z "${DISPLAY:-}" ]; then
  QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-$(grep -v '^#' scripts/xvfb-engine-flags)}"
  export QTWEBENGINE_CHROMIUM_FLAGS
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" bash "$@"
fi
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
