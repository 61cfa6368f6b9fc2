#!/usr/bin/env bash
# Cross-builds the Windows programs (velmora.exe, velmora-admin.exe, velmora-print.exe) and the
# test executables into build-windows/ with Debian's mingw-w64 and the prefix of
# ../shared/toolchains/windows-x86_64/ (unpacked to /opt/velmora-mingw64 when missing), and puts
# what they need beside them in build-windows/bin: the DLLs, Qt's plugins and Chinese texts, the
# Noto CJK fonts. Everything, or only the targets named (scripts/build-windows.sh velmora).
# VELMORA_WERROR=ON makes compiler warnings errors (./test.sh sets it); VELMORA_JOBS limits the
# parallel jobs. The folder is kept between runs: a second run builds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
prefix=/opt/velmora-mingw64
tarball=$root/../shared/toolchains/windows-x86_64/velmora-mingw64.tar.xz
out=$root/build-windows
bin=$out/bin

if [ ! -x "$prefix/bin/qt-cmake" ]; then
  [ -f "$tarball" ] || { echo "build-windows: $prefix is missing and so is $tarball" >&2; exit 1; }
  echo "build-windows: unpacking the cross prefix to $prefix"
  tar -C / -xJf "$tarball"
fi

# The icon is rendered by the Linux build's renderer: no Windows program runs during the build.
scripts/build.sh velmora-render-icon >/dev/null

cmake -S . -B "$out" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DPKG_CONFIG_EXECUTABLE="$prefix/bin/mingw-pkg-config" \
  -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_WERROR="${VELMORA_WERROR:-OFF}" \
  -DVELMORA_HOST_ICON_RENDERER="$root/build/bin/velmora-render-icon" >/dev/null
cmake --build "$out" -j"${VELMORA_JOBS:-$(nproc)}" ${1:+--target "$@"}

# What the programs load: every DLL of the prefix that an executable or plugin names (found
# recursively, names compared without regard to case), the plugins of the platforms (windows,
# offscreen), the style, the image formats and SVG icons, the SQLite and PostgreSQL drivers.
declare -A copied
deploy_dlls() {
  local dll file
  for dll in $(x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ { print $3 }'); do
    [ -n "${copied[${dll,,}]:-}" ] && continue
    copied[${dll,,}]=1
    file=$(find "$prefix/bin" -maxdepth 1 -iname "$dll" -print -quit)
    if [ -n "$file" ]; then
      cp -u "$file" "$bin/"
      deploy_dlls "$file"
    fi
  done
}
plugins=(platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll
         imageformats/qgif.dll imageformats/qico.dll imageformats/qjpeg.dll imageformats/qsvg.dll
         iconengines/qsvgicon.dll sqldrivers/qsqlite.dll sqldrivers/qsqlpsql.dll)
for p in "${plugins[@]}"; do
  mkdir -p "$bin/plugins/$(dirname "$p")"
  cp -u "$prefix/plugins/$p" "$bin/plugins/$p"
  deploy_dlls "$prefix/plugins/$p"
done
for exe in "$bin"/*.exe; do
  deploy_dlls "$exe"
done
mkdir -p "$bin/translations" "$bin/fonts"
cp -u "$prefix/translations/qtbase_zh_CN.qm" "$bin/translations/"
# The printouts' face, and the interface's where Windows has no Chinese face of its own.
cp -u /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc /usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc \
  "$bin/fonts/"
printf '[Paths]\r\nPrefix = .\r\nPlugins = plugins\r\nTranslations = translations\r\n' > "$bin/qt.conf"
