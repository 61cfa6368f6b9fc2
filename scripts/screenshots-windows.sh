#!/usr/bin/env bash
# Takes the README's pictures of the Windows build under Wine: velmora.exe on the windows platform
# in a Wine desktop on Xvfb, the login window and, after a login by keyboard (xdotool), the main
# window with the members' record window, with Chinese text. Writes
# docs/screenshots/windows-login.png and docs/screenshots/windows-main.png. Needs xvfb, xdotool and imagemagick (installs them when
# missing).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
for p in xvfb xdotool imagemagick; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
    || DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$p" >/dev/null
done
scripts/build-windows.sh velmora velmora-admin velmora-print

work=$(mktemp -d -t velmora-wineshots.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=
finish() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
exec 8>"$work/display"
Xvfb -displayfd 8 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
wine=/usr/lib/wine/wine64
"$wine" wineboot -i >/dev/null 2>&1
# Wine draws the window captions in Tahoma, which has no Chinese: linked to Noto CJK, as Windows
# links its own faces to a CJK one.
cp /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc "$WINEPREFIX/drive_c/windows/Fonts/"
for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif"; do
  "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
    /t REG_MULTI_SZ /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK SC' /f >/dev/null 2>&1
done
/usr/lib/wine/wineserver -w

bin=$root/build-windows/bin
pw=$("$wine" "$bin/velmora-admin.exe" init --demo 'C:\users\Public\Data.mdb' | tr -d '\r' | sed -n 's/^admin password: //p')
# A copy of the program in a folder of its own, with its settings beside it.
mkdir -p "$work/app"
cp -r "$bin"/velmora.exe "$bin"/velmora-print.exe "$bin"/*.dll "$bin"/qt.conf "$bin"/plugins "$bin"/translations \
  "$bin"/fonts "$work/app/"
printf '[UserDefault]\r\nUserName=admin\r\nDataBaseFilePath=C:\\users\\Public\\Data.mdb\r\n' >"$work/app/UserDefault.ini"
# A Wine desktop of its own: Wine draws the window frames as Windows does, no window manager needed.
(cd "$work/app" && "$wine" explorer /desktop=Velmora,1024x720 velmora.exe >/dev/null 2>&1 &)
desktop=$(xdotool search --sync --onlyvisible --name 'Velmora - Wine desktop' | head -n 1)
sleep 6
mkdir -p docs/screenshots
import -window root "$work/login.png"
# The login: a click gives the Wine desktop the keyboard (the password box has the focus), then
# the password is typed.
xdotool mousemove --window "$desktop" 560 222 click 1
sleep 0.5
xdotool type --delay 80 "$pw"
xdotool key Return
sleep 5
# 渠道成员 → 渠道成员管理 by keyboard: the menu bar, two menus to the right, the first item.
xdotool key alt
sleep 0.5
xdotool key Right Right Down
sleep 0.5
xdotool key Return
sleep 4
import -window root "$work/main.png"
# The desktop without the rest of the screen; the login window alone.
convert "$work/login.png" -crop 420x160+320+140 +repage docs/screenshots/windows-login.png
convert "$work/main.png" -crop 1024x720+0+0 -crop 780x560+120+80 +repage docs/screenshots/windows-main.png
echo "screenshots-windows: docs/screenshots/windows-login.png, docs/screenshots/windows-main.png"
