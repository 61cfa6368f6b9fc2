#!/usr/bin/env bash
# Builds the test programs with AddressSanitizer and UndefinedBehaviorSanitizer under build-sanitize/
# and runs the suite once that way, all but what runs in the release pass only: the reliability
# classes (long runs of paths the other tests cover) and the benchmarks' smoke run. Any sanitizer
# report ends the test that made it. -O1 with line tables only: half the compile time of -O2 -g,
# and the reports still name file and line.
# The build uses clang, so that with the release build (GCC) the code is compiled by both compilers
# with warnings as errors (VELMORA_WERROR).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-sanitize
start=$SECONDS
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_WERROR="${VELMORA_WERROR:-OFF}" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" >/dev/null
cmake --build "$build" -j"${VELMORA_JOBS:-$(nproc)}" --target velmora_sanitized_tests
# Leak checking stays off: Qt, fontconfig and the SQL plugins keep process-lifetime allocations
# that are not ours. Every other report halts the process, which fails its test.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --no-tests=error -LE '^(not_sanitized|bench)$' -j"${VELMORA_JOBS:-$(nproc)}"
echo "sanitizer build and run: $((SECONDS - start)) s"
