#!/usr/bin/env bash
# Builds the benchmarks in release mode under build-bench/, generates the data sets they need
# once (kept under bench/data/), runs every operation beside its reference and prints the table.
# The table, the machine and the commands are written to bench/RESULTS.md.
#   bench/run.sh [--runs N] [--sets 1m,10m] [--only REGEX] [--display xvfb|offscreen] [--engine postgres]
# --engine postgres runs the same operations on a throwaway PostgreSQL cluster as well (the one
# scripts/test-postgres.sh starts, on VELMORA_BENCH_PG_PORT, default 54339), the sets carried to it
# by the program's import; RESULTS.md then has one table per engine.
# Exits non-zero when an operation misses its target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# Only the benchmarks need these: an X server for the window benches, GNU time for peak memory.
missing=()
for p in xvfb time; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j"${VELMORA_JOBS:-$(nproc)}" --target \
  velmora-admin velmora-bench-ui velmora-bench-startup bench-minimal-window xlsx-reference

table=$(mktemp)
trap 'rm -f "$table"' EXIT
status=0
harness=(/usr/bin/python3 bench/harness.py --bin build-bench/bin --data bench/data --markdown "$table" "$@")
server_text=
if [[ " $* " == *" --engine postgres "* ]]; then
  VELMORA_PG_PORT=${VELMORA_BENCH_PG_PORT:-54339} scripts/test-postgres.sh -- "${harness[@]}" || status=$?
  pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
  server_text=", PostgreSQL $("$pgbin/postgres" --version | awk '{print $3}')"
else
  "${harness[@]}" || status=$?
fi
if [ ! -s "$table" ]; then
  exit "${status:-1}"
fi

{
  echo "# Benchmark results"
  echo
  echo "Produced by \`bench/run.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'):"
  echo "$(nproc) cores ($(lscpu | sed -n 's/^Model name: *//p' | head -1)), $(free -g | awk '/^Mem:/ {print $2}') GB of memory,"
  echo "SQLite $(sqlite3 --version | cut -d' ' -f1)$server_text, Qt $(pkg-config --modversion Qt6Core 2>/dev/null || echo 6)," \
       "libxlsxwriter $(dpkg-query -W -f='${Version}' libxlsxwriter-dev)."
  echo
  cat "$table"
  echo
  cat bench/METHOD.md
} > bench/RESULTS.md
echo "Written to bench/RESULTS.md"
exit "$status"
