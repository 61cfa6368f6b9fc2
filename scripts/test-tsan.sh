#!/usr/bin/env bash
# Builds the tests of jobs and key reading with ThreadSanitizer under build-tsan/ (clang, -O1 with
# line tables; the test programs test_data and test_controls and what they link, nothing else) and
# runs them: the job runtime and the key loader (TstJobs), keysets (TstKeyset), record sets
# (TestRecordset, TstRecordsetRead, TstRowCheck), the grid over a keyset with its sorts, strip and
# background jobs (TstKeysetGrid, TestDataGrid, TstSortedRows) and the pick list filled by a job
# (TestUsrCombo). Any report of a data race ends the test that made it.
#
# Left out: the other classes of the two areas (the settings file, the schema, connections,
# backups, the admin tool, the server's addresses, the plain controls), which start no job of
# ours, and several of which run velmora-admin, a program this pass does not build; and every other
# area. Qt's own libraries are not built with the sanitizer: what it reports from inside them
# (their locks and atomics, which it cannot see) is suppressed by library in tests/tsan.supp, never
# a function of ours.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-tsan
start=$SECONDS
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TSAN=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_WERROR="${VELMORA_WERROR:-OFF}" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" >/dev/null
cmake --build "$build" -j"${VELMORA_JOBS:-$(nproc)}" --target test_data test_controls
# A report ends the test program with an error; Qt Test's crash handler stays out (it would start
# a debugger, which the sanitizer cannot follow).
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$(pwd)/tests/tsan.supp"
export QTEST_DISABLE_STACK_DUMP=1
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"${VELMORA_JOBS:-$(nproc)}" \
  -R '^(data\.(TstJobs|TstKeyset|TestRecordset|TstRecordsetRead|TstRowCheck)|controls\.(TstKeysetGrid|TestDataGrid|TstSortedRows|TestUsrCombo))$'
echo "thread sanitizer build and run: $((SECONDS - start)) s"
