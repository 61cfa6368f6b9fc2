#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under build-fuzz/ and runs each for a bounded time
# (VELMORA_FUZZ_SECONDS, default 25), all at the same time (each uses one core), from the corpus
# kept in tests/fuzz/corpus/. New inputs found
# go to build-fuzz/corpus/, not into the source tree; a crash fails the run and leaves its input in
# build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${VELMORA_FUZZ_SECONDS:-25}"
build=build-fuzz

instrument="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$instrument" -DCMAKE_CXX_FLAGS="$instrument" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DVELMORA_FUZZ=ON -DVELMORA_WERROR="${VELMORA_WERROR:-OFF}" >/dev/null
targets=(settings_reader typed_values)
cmake --build "$build" -j"${VELMORA_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p "$build/artifacts"
pids=()
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  mkdir -p "$work"
  echo "fuzzing $t for ${seconds}s"
  "$build/bin/fuzz_$t" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/artifacts/$t-" -print_final_stats=1 \
    "$work" "tests/fuzz/corpus/$t" 2>"$build/fuzz_$t.log" &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if ! wait "${pids[$i]}"; then
    tail -n 60 "$build/fuzz_$t.log"
    echo "fuzz target $t failed"
    failed=1
  fi
  grep -E "stat::number_of_executed_units|stat::new_units_added" "$build/fuzz_$t.log" | sed "s/^/  $t /" || true
done
exit $failed
