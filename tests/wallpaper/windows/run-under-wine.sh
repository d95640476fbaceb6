#!/usr/bin/env bash
# Runs the Windows build of the wallpaper host's tests under Wine, once on an older
# Windows build and once on 24H2, each against Wine's own user32.
#   run-under-wine.sh <wallpaper_windows_tests.exe> <prefix folder>
set -euo pipefail
exe="$1"
export WINEPREFIX="$2"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init </dev/null >/dev/null 2>&1
fi
# No display: Wine's null driver, deterministic and fast. A crash ends the run.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
# Windows 10 first; the build number then comes from the registry.
winecfg -v win10 </dev/null >/dev/null 2>&1
# Whatever Wine started before those settings goes; one wineserver serves every
# run from here on, with its streams away from ours.
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1 &
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

status=0
for build in 19045 26100; do
  key='HKLM\Software\Microsoft\Windows NT\CurrentVersion'
  wine reg add "$key" /v CurrentBuildNumber /d "$build" /f </dev/null >/dev/null 2>&1
  wine reg add "$key" /v CurrentBuild /d "$build" /f </dev/null >/dev/null 2>&1
  echo "== Windows build $build"
  wine "$exe" </dev/null || status=$?
done
exit "$status"
