#!/usr/bin/env bash
# Cross-builds the Windows programs (velmora.exe, velmora-admin.exe, velmora-print.exe) and the
# test executables into build-windows/ with Debian's mingw-w64 and the prefix of
# ../shared/toolchains/windows-x86_64/ (unpacked to /opt/velmora-mingw64 when missing), and puts
# what they need beside them in build-windows/bin (scripts/windows-deploy.sh): the DLLs, Qt's
# plugins and Chinese texts, the Noto CJK fonts. Everything, or only the targets named (scripts/build-windows.sh velmora).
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
  -DVELMORA_HOST_ICON_RENDERER="$root/build/bin/velmora-render-icon" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" >/dev/null
cmake --build "$out" -j"${VELMORA_JOBS:-$(nproc)}" ${1:+--target "$@"}

scripts/windows-deploy.sh "$bin"
# The tests' independent reader of database files (started as "sqlite3", found beside them).
cp -u "$prefix/bin/sqlite3.exe" "$bin/"
