#!/usr/bin/env bash
# Makes the Windows installer build-windows/Velmora-VERSION-x86_64-setup.exe (NSIS, from
# packaging/windows/velmora.nsi) and the portable build-windows/Velmora-VERSION-x86_64-portable.zip
# (the folder Velmora\ to copy onto a USB stick and start from there) out of the Windows build:
# the three programs with the DLLs, plugins, translations and fonts they load, nothing of the
# tests. VERSION is the one of the project() line of CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=$root/build-windows

scripts/install-deps.sh
scripts/build-windows.sh velmora velmora-admin velmora-print velmora_icon velmora_translations

version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package-windows: no version in CMakeLists.txt" >&2; exit 1; }
stage_root=$out/package
stage=$stage_root/Velmora
rm -rf "$stage_root"
mkdir -p "$stage"
cp "$out"/bin/velmora.exe "$out"/bin/velmora-admin.exe "$out"/bin/velmora-print.exe "$stage/"
scripts/windows-deploy.sh "$stage"
# velmora-admin's own translations, beside Qt's (the tools look in translations beside themselves).
cp "$out"/bin/translations/velmora_*.qm "$stage/translations/"
cp packaging/copyright "$stage/copyright.txt"
cp /usr/share/doc/fonts-noto-cjk/copyright "$stage/fonts/copyright.txt"

# The uninstaller removes exactly the staged files, then the folders they leave empty.
files=$stage_root/files.nsh
(
  cd "$stage"
  find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|'
  find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|'
) > "$files"

setup=$out/Velmora-$version-x86_64-setup.exe
portable=$out/Velmora-$version-x86_64-portable.zip
rm -f "$setup" "$portable"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DICON="$out/packaging/windows/velmora.ico" \
  -DFILES="$files" -DOUTFILE="$setup" packaging/windows/velmora.nsi
(cd "$stage_root" && zip -q -r -X "$portable" Velmora)
echo "package-windows: $(basename "$setup") ($(du -h "$setup" | cut -f1)), $(basename "$portable") ($(du -h "$portable" | cut -f1))"
