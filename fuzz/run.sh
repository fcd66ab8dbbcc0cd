#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer)
# in build/fuzz and runs each for a bounded time, all at once.
# Usage: fuzz/run.sh [seconds-per-target]   (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBOX_FUZZ=ON -DBOX_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_http_request fuzz_bus_frame fuzz_tagged_form fuzz_xml_readers \
    fuzz_switchtable fuzz_switchtable_blacklist fuzz_defaults_file fuzz_kmb_job \
    fuzz_context_credential fuzz_status_file

targets=(fuzz_http_request fuzz_bus_frame fuzz_tagged_form fuzz_xml_readers fuzz_switchtable
    fuzz_switchtable_blacklist fuzz_defaults_file fuzz_kmb_job fuzz_context_credential fuzz_status_file)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
pids=()
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus" "$build/crashes"
    # Traces of rejected input go nowhere; findings are kept under build/fuzz/crashes.
    "$build/bin/$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/crashes/$target-" "$corpus" fuzz/seeds/"${target#fuzz_}" \
        >"$build/$target.log" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
    if wait "${pids[$i]}"; then
        echo "${targets[$i]}: $(grep -E '^Done [0-9]+ runs' "$build/${targets[$i]}.log" | tail -1)"
    else
        echo "${targets[$i]}: FAILED (see $build/${targets[$i]}.log)"
        grep -A30 "ERROR:\|runtime error" "$build/${targets[$i]}.log" | head -60 || true
        status=1
    fi
done
exit $status
