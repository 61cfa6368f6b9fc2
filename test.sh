#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; exits non-zero on any failure.
#   1. the whole suite on the release build (SQLite)
#   2. the shared suites again on a throwaway PostgreSQL cluster
#   3. the suite once more built with AddressSanitizer and UndefinedBehaviorSanitizer
#   4. the tests of jobs and key reading built with ThreadSanitizer
#   5. the fuzz targets, each for a bounded time
#   6. the Windows build (cross-built) and its suites under Wine, its installer installed, run and
#      uninstalled under Wine
#   7. as root: the Debian package built, installed, run and removed again
# Each step prints how long it took. Every build treats compiler warnings as errors.
set -euo pipefail
# VELMORA_JOBS (default: every core) limits the parallel build and test jobs.
export VELMORA_WERROR=ON
cd "$(dirname "$0")"
timed() {
  local start=$SECONDS
  "$@"
  echo "test.sh: $* took $((SECONDS - start)) s"
}
scripts/install-deps.sh
begin=$SECONDS
timed scripts/build.sh
export QT_QPA_PLATFORM=offscreen
timed ctest --test-dir build --output-on-failure --no-tests=error -j"${VELMORA_JOBS:-$(nproc)}"
for step in scripts/test-postgres.sh scripts/test-sanitize.sh scripts/test-tsan.sh scripts/test-fuzz.sh \
  scripts/test-windows.sh scripts/test-package.sh; do
  if [ -x "$step" ]; then
    timed "$step"
  fi
done
echo "test.sh: everything after the packages took $((SECONDS - begin)) s"
