#!/usr/bin/env bash
# Configures and builds the release build under build/: everything, or only the targets named
# (scripts/build.sh velmora velmora-admin). VELMORA_WERROR=ON makes compiler warnings errors
# (./test.sh sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR="${VELMORA_WERROR:-OFF}" >/dev/null
if [ $# -gt 0 ]; then
  cmake --build build -j"${VELMORA_JOBS:-$(nproc)}" --target "$@"
else
  cmake --build build -j"${VELMORA_JOBS:-$(nproc)}"
fi
