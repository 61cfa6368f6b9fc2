#!/usr/bin/env bash
# Runs the shared test suites once more on PostgreSQL: starts a throwaway cluster on a loopback
# port with a socket folder of its own, password authentication and a password file written here,
# makes the owner login "velmora" (VELMORA_TEST_PG_OWNER), runs the suites with VELMORA_TEST_PG
# pointing at it (every test database then lives on the server, owned by that login), and always
# stops the cluster and removes its folder.
#
#   scripts/test-postgres.sh                 the suites of the build folder "build"
#   VELMORA_BUILD=build-pg scripts/test-postgres.sh
#   scripts/test-postgres.sh -- COMMAND ...  runs COMMAND with the cluster's environment instead
#
# The server refuses to run as root: as root the cluster is run as the user postgres.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh

build=${VELMORA_BUILD:-build}
port=${VELMORA_PG_PORT:-54329}
suites=${VELMORA_PG_SUITES:-data records queries shell import reliability}

pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$pgbin" ] || [ ! -x "$pgbin/initdb" ]; then
  echo "test-postgres: no PostgreSQL server programs found" >&2
  exit 1
fi

as_server=()
if [ "$(id -u)" -eq 0 ]; then
  as_server=(runuser -u postgres --)
fi

work=$(mktemp -d -t velmora-pg.XXXXXX)
chmod 755 "$work"
data="$work/data"
sock="$work/socket"
mkdir -p "$sock"
password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
printf '%s\n' "$password" > "$work/pwfile"
if [ "$(id -u)" -eq 0 ]; then
  chown -R postgres "$work"
fi

stop() {
  if [ -f "$data/postmaster.pid" ]; then
    "${as_server[@]}" "$pgbin/pg_ctl" -D "$data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap stop EXIT

"${as_server[@]}" "$pgbin/initdb" -D "$data" -U postgres -E UTF8 --locale=C \
  --auth=scram-sha-256 --pwfile="$work/pwfile" >"$work/initdb.log" 2>&1 \
  || { cat "$work/initdb.log" >&2; exit 1; }
rm -f "$work/pwfile"
"${as_server[@]}" "$pgbin/pg_ctl" -D "$data" -l "$work/server.log" -w -t 60 \
  -o "-c listen_addresses=127.0.0.1 -p $port -k $sock -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
  start >/dev/null || { cat "$work/server.log" >&2; exit 1; }

# The password file of the tests: the password reaches libpq, psql and pg_dump only through it.
pgpass="$work/pgpass"
printf '127.0.0.1:%s:*:postgres:%s\n' "$port" "$password" > "$pgpass"
chmod 600 "$pgpass"
if [ "$(id -u)" -eq 0 ]; then
  chown root "$pgpass"
fi
export PGPASSFILE="$pgpass"

# The owner login of Velmora's databases, made as the README's set-up makes it: createuser asks
# for the password twice; setsid leaves it without a terminal, so it reads the answers from
# standard input. Each test database belongs to it (CREATE DATABASE ... OWNER, as createdb
# --owner makes it), and its schema and users are made through it.
owner_password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
printf '%s\n%s\n' "$owner_password" "$owner_password" \
  | setsid -w createuser -h 127.0.0.1 -p "$port" -U postgres --createrole --pwprompt velmora >/dev/null 2>&1 \
  || { echo "test-postgres: createuser failed" >&2; exit 1; }
printf '127.0.0.1:%s:*:velmora:%s\n' "$port" "$owner_password" >> "$pgpass"
export VELMORA_TEST_PG_OWNER=velmora
export VELMORA_TEST_PG="postgresql://postgres@127.0.0.1:$port/postgres"
export QT_QPA_PLATFORM=offscreen

if [ "${1:-}" = "--" ]; then
  shift
  "$@"
  exit $?
fi

# Every test class is a CTest entry labelled with its area; each fixture makes a database of its
# own on the server, so the classes run in parallel.
labels="^($(echo $suites | tr ' ' '|'))\$"
echo "Running the suites $suites on PostgreSQL (127.0.0.1:$port)"
ctest --test-dir "$root/$build" --output-on-failure --no-tests=error -L "$labels" -j"${VELMORA_JOBS:-$(nproc)}"
