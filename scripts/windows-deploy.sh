#!/usr/bin/env bash
# Puts beside Windows programs what they load:  windows-deploy.sh FOLDER
# For every .exe in FOLDER: the DLLs of the cross prefix it names (found recursively, names
# compared without regard to case; the system's own DLLs come with Windows), Qt's plugins (the
# windows and offscreen platforms, the style, the image formats and SVG icons, the SQLite and
# PostgreSQL drivers) in FOLDER/plugins, Qt's Chinese texts in FOLDER/translations, the Noto CJK
# fonts in FOLDER/fonts, and the qt.conf that points Qt there. Copies only what changed.
set -euo pipefail
prefix=/opt/velmora-mingw64
dest=$1

declare -A copied
deploy_dlls() {
  local dll file
  for dll in $(x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ { print $3 }'); do
    [ -n "${copied[${dll,,}]:-}" ] && continue
    copied[${dll,,}]=1
    file=$(find "$prefix/bin" -maxdepth 1 -iname "$dll" -print -quit)
    if [ -n "$file" ]; then
      cp -u "$file" "$dest/"
      deploy_dlls "$file"
    fi
  done
}

plugins=(platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll
         imageformats/qgif.dll imageformats/qico.dll imageformats/qjpeg.dll imageformats/qsvg.dll
         iconengines/qsvgicon.dll sqldrivers/qsqlite.dll sqldrivers/qsqlpsql.dll)
for p in "${plugins[@]}"; do
  mkdir -p "$dest/plugins/$(dirname "$p")"
  cp -u "$prefix/plugins/$p" "$dest/plugins/$p"
  deploy_dlls "$prefix/plugins/$p"
done
for exe in "$dest"/*.exe; do
  deploy_dlls "$exe"
done
mkdir -p "$dest/translations" "$dest/fonts"
cp -u "$prefix/translations/qtbase_zh_CN.qm" "$dest/translations/"
# The printouts' face, and the interface's where Windows has no Chinese face of its own.
cp -u /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc /usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc \
  "$dest/fonts/"
printf '[Paths]\r\nPrefix = .\r\nPlugins = plugins\r\nTranslations = translations\r\n' > "$dest/qt.conf"
