#!/usr/bin/env bash
# Installs everything the build, the program and the tests need from Debian's
# packages, and says in one line what it installed. Idempotent: a second run installs
# nothing. The packages are one array, a line per kind, so that additions merge cleanly.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache ninja-build
  qt6-base-dev qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev libqt6webenginecore6-bin
  libgl-dev
  libcurl4-openssl-dev libidn2-dev libssl-dev nlohmann-json3-dev libbrotli-dev libre2-dev libsecret-1-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev
  xvfb xauth dbus dbus-x11 gnome-keyring
  xdotool x11-utils x11-xserver-utils xclip libxcb-shape0-dev
  ffmpeg yt-dlp xdg-utils
  curl nginx mpv
  gpgv gnupg
  openssl
  fonts-noto-cjk fonts-noto-color-emoji fonts-liberation
  qt6-translations-l10n
  chromium-headless-shell nodejs
  g++-mingw-w64-x86-64-posix wine wine64 googletest
  openbox icewm fluxbox tint2 xcompmgr pcmanfm wmctrl xterm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# nodejs may come from elsewhere with its own npm; Debian's npm is only needed without one.
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: nothing missing"
  exit 0
fi

# apt's own lines (its progress, dpkg's "Reading database ... 5%") only when it fails.
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp "${TMPDIR:-/tmp}/install-deps.XXXXXX")
trap 'rm -f "$log"' EXIT
if ! { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "install-deps: installing ${missing[*]} failed" >&2
  exit 1
fi
echo "install-deps: installed ${missing[*]}"
