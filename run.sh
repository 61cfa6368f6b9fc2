#!/usr/bin/env bash
# Installs what is missing, builds the programs (not the tests and benchmarks) and starts Velmora on
# its SQLite database.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh velmora velmora-admin velmora-print
db=build/bin/Data.mdb
if [ ! -e "$db" ]; then
  echo "Creating a demo database at $db"
  build/bin/velmora-admin init --demo "$db"
fi
echo "Database: $db   Settings: build/bin/UserDefault.ini"
exec build/bin/velmora
