#!/usr/bin/env bash
# Takes the README's pictures of the windows added to the described program: builds, makes a demo
# database in a temporary folder and runs velmora-shots on the offscreen platform. The PNG files
# go to docs/screenshots/. velmora-shots runs in that folder and is given it as ".", so that the
# about window names the database "./Data.mdb", not a folder of the machine it ran on.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/build.sh
work=$(mktemp -d -t velmora-shots.XXXXXX)
trap 'rm -rf "$work"' EXIT
build/bin/velmora-admin init --demo "$work/Data.mdb" >/dev/null
(cd "$work" && QT_QPA_PLATFORM=offscreen "$root/build/bin/velmora-shots" . "$root/docs/screenshots")
