#!/usr/bin/env bash
# Takes the README's pictures of the windows added to the described program: builds, makes a demo
# database in a temporary folder and runs velmora-shots on the offscreen platform. The PNG files
# go to docs/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
work=$(mktemp -d -t velmora-shots.XXXXXX)
trap 'rm -rf "$work"' EXIT
build/bin/velmora-admin init --demo "$work/Data.mdb" >/dev/null
QT_QPA_PLATFORM=offscreen build/bin/velmora-shots "$work" docs/screenshots
