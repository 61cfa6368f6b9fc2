#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine as a user would (apt-get pulls the
# declared dependencies), runs the installed programs in a temporary home, checks the package with
# lintian and its metadata with appstreamcli, and removes it again. Needs root; skips otherwise.
#
#   scripts/test-package.sh                  the package of the build folder "build"
#   VELMORA_BUILD=build-x scripts/test-package.sh
#
# Runs of this script on one machine take turns (a lock file in the temporary folder). An
# interrupted run removes the package on its way out; one killed outright leaves a mark that the
# next run finds, and that run removes the package first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${VELMORA_BUILD:-build}

if [ "$(id -u)" -ne 0 ]; then
  echo "test-package: skipped (installing the package needs root)"
  exit 0
fi

apt=(apt-get -o DPkg::Lock::Timeout=600 -y -qq)
tmp=${TMPDIR:-/tmp}
mark=/var/tmp/velmora-package-test.installed

exec 9>"$tmp/velmora-package-test.lock"
echo "test-package: waiting for other package tests to finish"
flock 9

work=$(mktemp -d -t velmora-package.XXXXXX)
app_pid=
remove_package() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  if [ -e "$mark" ]; then
    DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge velmora >/dev/null 2>&1 || true
    rm -f "$mark"
  fi
  rm -rf "$work"
}
trap remove_package EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "test-package: FAILED: $*" >&2
  exit 1
}

installed() { dpkg-query -W -f='${Status}' velmora 2>/dev/null | grep -q 'install ok installed'; }

if [ -e "$mark" ]; then
  echo "test-package: removing the package an interrupted run left installed"
  DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge velmora >/dev/null
  rm -f "$mark"
fi
if installed; then
  fail "a velmora package is installed on this machine already; it is left as it is"
fi

echo "test-package: building the package"
rm -f "$build"/velmora_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$root/$build"/velmora_*_amd64.deb)
version=$(dpkg-deb -f "$deb" Version)

echo "test-package: lintian $(basename "$deb")"
lintian --fail-on error "$deb" || fail "lintian reports errors"

echo "test-package: installing"
touch "$mark"
DEBIAN_FRONTEND=noninteractive "${apt[@]}" install "$deb" >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log" >&2; fail "apt-get install"; }
installed || fail "the package is not installed after apt-get install"

appstreamcli validate --no-net /usr/share/metainfo/org.velmora.Velmora.metainfo.xml >/dev/null \
  || fail "appstreamcli validate"
desktop-file-validate /usr/share/applications/org.velmora.Velmora.desktop || fail "desktop-file-validate"

home="$work/home"
mkdir -p "$home"
# The programs run without this script's lock descriptor, so none of them can hold the lock.
user_env=(env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8)
run_user() { "${user_env[@]}" "$@" 9>&-; }

got=$(run_user /usr/bin/velmora-admin --version)
[ "$got" = "velmora-admin $version" ] || fail "velmora-admin --version printed \"$got\", not \"velmora-admin $version\""

run_user /usr/bin/velmora-admin init --demo "$home/Data.mdb" >"$work/init.log" || fail "velmora-admin init --demo"
grep -q '^admin password: ' "$work/init.log" || fail "init printed no password"
# The installed translations are found from /usr/bin: Chinese under a Chinese locale, English
# otherwise, also for a reason the tool shares with the window program (written in Chinese).
help=$(run_user env LANG=zh_CN.UTF-8 /usr/bin/velmora-admin --help)
[[ $help == 用法:* ]] || fail "velmora-admin speaks no Chinese under LANG=zh_CN.UTF-8"
refusal=$(run_user /usr/bin/velmora-admin user list "$home/missing.mdb" 2>&1 || true)
[[ $refusal == *"the file does not exist"* ]] || fail "velmora-admin's error under C.UTF-8 is not in English: $refusal"

# The database as the program remembers it; the rest of the settings file is the program's.
mkdir -p "$home/.config/Velmora"
printf '[UserDefault]\r\nDataBaseFilePath=%s\r\n' "$home/Data.mdb" >"$home/.config/Velmora/UserDefault.ini"

# A simple command in the background: $! is the program itself (env execs it), so the kill below
# reaches it and no copy outlives the run.
"${user_env[@]}" QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='velmora.startup.info=true' /usr/bin/velmora \
  >"$work/velmora.log" 2>&1 9>&- &
app_pid=$!
for _ in $(seq 1 300); do
  grep -q 'login window shown' "$work/velmora.log" && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q 'login window shown' "$work/velmora.log" || { cat "$work/velmora.log" >&2; fail "velmora did not reach its login window"; }
kill -TERM "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=
# The installed copy keeps its settings per user: the login's default user name is there, and
# nothing was written beside the program.
grep -q '^UserName=admin' "$home/.config/Velmora/UserDefault.ini" || fail "the per-user settings file lacks UserName"
[ ! -e /usr/bin/UserDefault.ini ] || fail "a settings file appeared in /usr/bin"

echo "test-package: removing"
DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge velmora >/dev/null
rm -f "$mark"
! installed || fail "the package is still installed"
[ ! -e /usr/bin/velmora ] && [ ! -e /usr/bin/velmora-admin ] || fail "programs left in /usr/bin"
echo "test-package: passed ($(basename "$deb"))"
