#!/usr/bin/env bash
# Runs the Windows build's test suites under Wine (Debian's wine64), on the offscreen platform
# against SQLite files: builds what they need with scripts/build-windows.sh, makes a Wine prefix
# per parallel job (each with a Chinese font and a running wineserver), runs the suites' classes
# with CTest (scripts/wine-run.sh starts each under Wine in a free prefix), then tests the
# installer and the programs it installs (scripts/package-windows.sh, test-windows-installer.sh),
# and stops every wineserver and removes the prefixes on its way out. VELMORA_WINE_INSTALLER=0
# leaves the installer out.
#
#   scripts/test-windows.sh                      the suites data controls records queries shell import reliability
#   VELMORA_WINE_SUITES="data shell" scripts/test-windows.sh
#   scripts/test-windows.sh -- COMMAND ...       runs COMMAND with the prefixes set up instead
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build-windows
suites=${VELMORA_WINE_SUITES:-data controls records queries shell import reliability}
jobs=${VELMORA_JOBS:-$(nproc)}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

scripts/install-deps.sh
targets=(velmora velmora-admin velmora-print)
for s in $suites; do
  targets+=("test_$s")
done
[[ " $suites " == *" reliability "* ]] && targets+=(velmora-stress)
scripts/build-windows.sh "${targets[@]}"

work=$(mktemp -d -t velmora-wine.XXXXXX)
export VELMORA_WINE_SLOTS=$work
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
stop() {
  for prefix in "$work"/template "$work"/slot*; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# One prefix made by wineboot, copied for each job: the system's DLLs as hard links (Wine never
# writes them), the registry files as copies of their own.
WINEPREFIX=$work/template "$wine" wineboot -i >/dev/null 2>&1
WINEPREFIX=$work/template "$wineserver" -w
cp /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc "$work/template/drive_c/windows/Fonts/"
for i in $(seq 1 "$jobs"); do
  cp -al "$work/template" "$work/slot$i"
  for reg in "$work/template"/*.reg; do
    rm "$work/slot$i/$(basename "$reg")"
    cp "$reg" "$work/slot$i/"
  done
  touch "$work/slot$i.lock"
  # A wineserver that stays up while the tests come and go, and Wine's own services started
  # now, away from CTest's output pipes (a service that held one would keep CTest waiting).
  WINEPREFIX=$work/slot$i "$wineserver" -p
  WINEPREFIX=$work/slot$i "$wine" wineboot </dev/null >/dev/null 2>&1
done

if [ "${1:-}" = "--" ]; then
  shift
  "$@"
  exit $?
fi

labels="^($(echo $suites | tr ' ' '|'))\$"
echo "Running the suites $suites under Wine ($jobs prefixes)"
ctest --test-dir "$build" --output-on-failure --no-tests=error -L "$labels" -j"$jobs"

[ "${VELMORA_WINE_INSTALLER:-1}" = 1 ] || exit 0
scripts/package-windows.sh
scripts/test-windows-installer.sh "$work/slot1"
