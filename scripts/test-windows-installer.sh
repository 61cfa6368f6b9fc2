#!/usr/bin/env bash
# Tests the Windows installer and the programs it installs, under Wine in the prefix PREFIX
# (prepared by scripts/test-windows.sh):  test-windows-installer.sh PREFIX
#   - installs build-windows/Velmora-VERSION-x86_64-setup.exe silently (/S), checks the files,
#     the Start menu entry and the recorded folder;
#   - runs the installed velmora-admin.exe (--version, init --demo into a folder with a Chinese
#     name, an export to a workbook and a PDF file with Chinese names) and checks what it wrote with
#     the Linux readers (sqlite3, openpyxl, pdftotext, pdffonts);
#   - starts the installed velmora.exe on the offscreen platform until its login window is up and
#     checks that its settings went to %APPDATA%\Velmora, in GBK;
#   - uninstalls silently and checks that the programs went and the user's database and settings
#     stayed;
#   - unpacks the portable .zip and checks that a copy started from it keeps its settings beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
export WINEPREFIX=$1
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
setup=$root/build-windows/Velmora-$version-x86_64-setup.exe
portable=$root/build-windows/Velmora-$version-x86_64-portable.zip
drive_c=$WINEPREFIX/drive_c
installed="$drive_c/Program Files/Velmora"
appdata="$drive_c/users/$(id -un)/AppData/Roaming"
work=$(mktemp -d -t velmora-installer.XXXXXX)
app_pid=
finish() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT

fail() {
  echo "test-windows-installer: FAILED: $*" >&2
  exit 1
}
# Runs a Windows program on the offscreen platform (Qt's variables as Wine passes them).
run() { WINEQT_QPA_PLATFORM=offscreen WINEQT_QPA_FONTDIR='C:\windows\Fonts' "$wine" "$@"; }

echo "test-windows-installer: installing $(basename "$setup") with /S"
"$wine" "$setup" /S </dev/null >"$work/setup.log" 2>&1 || { cat "$work/setup.log" >&2; fail "the installer"; }
for f in velmora.exe velmora-admin.exe velmora-print.exe Uninstall.exe Qt6Core.dll qt.conf \
         plugins/platforms/qwindows.dll plugins/sqldrivers/qsqlite.dll translations/qtbase_zh_CN.qm translations/velmora_zh_CN.qm \
         fonts/NotoSansCJK-Regular.ttc; do
  [ -f "$installed/$f" ] || fail "$f is not installed"
done
[ ! -e "$installed/test_data.exe" ] && [ ! -e "$installed/sqlite3.exe" ] || fail "test programs were installed"
[ -f "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Velmora.lnk" ] || fail "no Start menu entry Velmora"
"$wine" reg query 'HKLM\SOFTWARE\Velmora' /v InstallDir 2>/dev/null | tr -d '\r' | grep -q 'C:\\Program Files\\Velmora' \
  || fail "the installed folder is not recorded"

got=$(run "C:\\Program Files\\Velmora\\velmora-admin.exe" --version | tr -d '\r')
[ "$got" = "velmora-admin $version" ] || fail "velmora-admin --version printed \"$got\""
# The installed tool speaks the language of the locale (its translations beside it).
(export LC_ALL=zh_CN.UTF-8; run "C:\\Program Files\\Velmora\\velmora-admin.exe") >"$work/usage-zh.log" 2>&1 || true
grep -q '用法' "$work/usage-zh.log" || fail "velmora-admin does not speak Chinese under zh_CN: $(head -c 200 "$work/usage-zh.log")"
(export LC_ALL=C.UTF-8; run "C:\\Program Files\\Velmora\\velmora-admin.exe") >"$work/usage-en.log" 2>&1 || true
grep -q 'Usage' "$work/usage-en.log" || fail "velmora-admin does not speak English under C: $(head -c 200 "$work/usage-en.log")"

# A database and exports in folders with Chinese names, written by the installed programs.
mkdir -p "$drive_c/users/Public/渠道数据"
db='C:\users\Public\渠道数据\Data.mdb'
run "C:\\Program Files\\Velmora\\velmora-admin.exe" init --demo "$db" >"$work/init.log" 2>&1 || { cat "$work/init.log" >&2; fail "init --demo"; }
grep -q '^admin password: ' "$work/init.log" || fail "init printed no password"
[ "$(sqlite3 "$drive_c/users/Public/渠道数据/Data.mdb" 'PRAGMA integrity_check')" = ok ] || fail "the Linux sqlite3 finds the database damaged"
run "C:\\Program Files\\Velmora\\velmora-admin.exe" export purchases 'C:\users\Public\渠道数据\资金流 导出.xlsx' \
  --pdf 'C:\users\Public\渠道数据\资金流 打印.pdf' "$db" >"$work/export.log" 2>&1 || { cat "$work/export.log" >&2; fail "export purchases"; }
rows=$(/usr/bin/python3 -c 'import openpyxl, sys; ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]; print(ws.max_row, ws.cell(1, 1).value)' \
  "$drive_c/users/Public/渠道数据/资金流 导出.xlsx") || fail "openpyxl cannot read the workbook"
expected=$(sqlite3 "$drive_c/users/Public/渠道数据/Data.mdb" 'select count(*) + 1 from v物流Log')
[ "${rows%% *}" = "$expected" ] || fail "the workbook has ${rows%% *} rows, not $expected"
pdf="$drive_c/users/Public/渠道数据/资金流 打印.pdf"
pdftotext "$pdf" - >"$work/pdf.txt" || fail "pdftotext cannot read the PDF file"
grep -qE "第 1 页 +共 [0-9]+ 页" "$work/pdf.txt" || { head -c 600 "$work/pdf.txt" >&2; fail "the PDF file lacks its Chinese page footer"; }
pdffonts "$pdf" | grep -q 'NotoSansCJK.* yes' || fail "the PDF file does not embed the bundled Noto font"

# The installed program keeps its settings per user: the login writes its user name there.
mkdir -p "$appdata/Velmora"
printf '[UserDefault]\r\nDataBaseFilePath=%s\r\n' "$db" | iconv -f UTF-8 -t GBK >"$appdata/Velmora/UserDefault.ini"
# Starts the Windows program velmora.exe EXE on the offscreen platform until its login window is
# up (its log in LOG), then ends it; false when it never got there.
run_to_login() {
  WINEQT_LOGGING_RULES='velmora.startup.info=true' WINEQT_FORCE_STDERR_LOGGING=1 WINEQT_QPA_PLATFORM=offscreen \
    WINEQT_QPA_FONTDIR='C:\windows\Fonts' "$wine" "$1" >"$2" 2>&1 &
  app_pid=$!
  local up=1
  for _ in $(seq 1 600); do
    grep -q 'login window shown' "$2" && { up=0; break; }
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=
  [ "$up" = 0 ] || cat "$2" >&2
  return "$up"
}
run_to_login 'C:\Program Files\Velmora\velmora.exe' "$work/velmora.log" \
  || fail "the installed velmora.exe did not reach its login window"
grep -q '^UserName=admin' "$appdata/Velmora/UserDefault.ini" || fail "the per-user settings file lacks UserName"
iconv -f GBK -t UTF-8 "$appdata/Velmora/UserDefault.ini" | grep -q '渠道数据' || fail "the settings file is not in GBK"
[ ! -e "$installed/UserDefault.ini" ] || fail "a settings file appeared beside the installed programs"

echo "test-windows-installer: uninstalling with /S"
printf 'kept' >"$installed/Data.mdb"
"$wine" "C:\\Program Files\\Velmora\\Uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller"
# The uninstaller copies itself away and returns at once: wait for its last steps, the Start menu
# entry and then the registry key.
lnk="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Velmora.lnk"
for _ in $(seq 1 600); do
  [ -e "$installed/Uninstall.exe" ] || [ -e "$lnk" ] || break
  sleep 0.1
done
for _ in $(seq 1 20); do
  "$wine" reg query 'HKLM\SOFTWARE\Velmora' >/dev/null 2>&1 || break
  sleep 0.5
done
[ ! -e "$installed/velmora.exe" ] && [ ! -e "$installed/Qt6Core.dll" ] && [ ! -e "$installed/fonts" ] \
  || { ls -R "$installed" | head -20 >&2; fail "programs were left after the uninstall"; }
[ "$(cat "$installed/Data.mdb")" = kept ] || fail "the uninstaller removed a database beside the programs"
[ -f "$appdata/Velmora/UserDefault.ini" ] || fail "the uninstaller removed the user's settings"
[ ! -e "$lnk" ] || fail "the Start menu entry stayed"
! "$wine" reg query 'HKLM\SOFTWARE\Velmora' >/dev/null 2>&1 || fail "the registry key stayed"

echo "test-windows-installer: the portable copy"
mkdir -p "$drive_c/Stick"
(cd "$drive_c/Stick" && unzip -q "$portable")
cp "$drive_c/users/Public/渠道数据/Data.mdb" "$drive_c/Stick/Velmora/Data.mdb"
run_to_login 'C:\Stick\Velmora\velmora.exe' "$work/portable.log" || fail "the portable velmora.exe did not reach its login window"
grep -q '^UserName=admin' "$drive_c/Stick/Velmora/UserDefault.ini" || fail "the portable copy keeps no settings beside it"
echo "test-windows-installer: passed ($(basename "$setup"), $(basename "$portable"))"
