#!/usr/bin/env bash
# Runs one Windows program of build-windows under Wine, as CTest's emulator for the Windows
# build's tests (scripts/test-windows.sh sets it up):  wine-run.sh PROGRAM.exe ARGS...
# It takes a Wine prefix of its own from the slots that VELMORA_WINE_SLOTS names (a folder with
# slot1, slot2, ... prepared by test-windows.sh), so that tests running at the same time do not
# share a registry or a user profile, and passes what Wine would otherwise drop or misread:
# Qt's variables as WINEQT_*, the offscreen platform's fonts folder, and VELMORA_BIN as a
# Windows path.
set -euo pipefail
slots=${VELMORA_WINE_SLOTS:?VELMORA_WINE_SLOTS must name the folder of the Wine prefixes}
program=$1
shift

exec 9>/dev/null
while :; do
  for lock in "$slots"/slot*.lock; do
    exec 9>"$lock"
    if flock -n 9; then
      export WINEPREFIX=${lock%.lock}
      break 2
    fi
  done
  sleep 0.2
done

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
while IFS='=' read -r name value; do
  case $name in
    QT_*) export "WINE$name=$value" ;;
  esac
done < <(env)
export WINEQT_QPA_FONTDIR='C:\windows\Fonts' WINEQT_FORCE_STDERR_LOGGING=1
if [ -n "${VELMORA_BIN:-}" ]; then
  VELMORA_BIN="Z:${VELMORA_BIN//\//\\}"
  export VELMORA_BIN
fi
# The lock stays with this process (descriptor 9) until the program ends.
exec /usr/lib/wine/wine64 "$program" "$@"
