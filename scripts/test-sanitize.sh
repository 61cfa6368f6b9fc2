#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer under build-asan/ and
# runs the suite once that way, all but the reliability classes (long runs of the same code paths,
# already run by the release pass). Any sanitizer report ends the test that made it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-asan
start=$SECONDS
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON >/dev/null
cmake --build "$build" -j"${VELMORA_JOBS:-$(nproc)}"
# Leak checking stays off: Qt, fontconfig and the SQL plugins keep process-lifetime allocations
# that are not ours. Every other report halts the process, which fails its test.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --no-tests=error -LE reliability -j"${VELMORA_JOBS:-$(nproc)}"
echo "sanitizer build and run: $((SECONDS - start)) s"
