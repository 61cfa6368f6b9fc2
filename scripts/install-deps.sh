#!/usr/bin/env bash
# Installs what Velmora needs to build, run and test on Debian 12; does nothing when all is there.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql qt6-svg-dev
  qt6-charts-dev libqt6opengl6-dev
  libsqlite3-dev sqlite3
  postgresql postgresql-contrib libpq-dev
  libxlsxwriter-dev libsodium-dev
  mdbtools mdbtools-dev libzip-dev
  fonts-noto-cjk fonts-dejavu-core qt6-translations-l10n qt6-l10n-tools
  python3-openpyxl poppler-utils tzdata
  clang libclang-rt-14-dev
  dpkg-dev lintian appstream desktop-file-utils xvfb
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 nsis zip unzip imagemagick
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  # Another install running at the same time holds the package lock: wait for it, within limits.
  apt=("${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600)
  "${apt[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq "${missing[@]}"
fi
