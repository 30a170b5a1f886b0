#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the processor fuzzer (clang, libFuzzer, address and undefined-behaviour
# sanitizers) and runs it for a fixed time from the committed seed corpus. Any crash,
# sanitizer report, broken check or leak fails the step; the input that caused it is
# kept under $VP_OUT/fuzz/artifacts.
set -euo pipefail
root="${VP_ROOT:?}"
out="${VP_OUT:?}"
jobs="${VP_JOBS:-$(nproc)}"
seconds="${VP_FUZZ_SECONDS:-90}"
build="$out/fuzz"

cmake -S "$root" -B "$build" -DVP_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DVP_SANITIZE="address;undefined" \
  -DVP_BUILD_FUZZ=ON -DVP_BUILD_TESTS=OFF -DVP_BUILD_BENCH=OFF -DVP_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target vp_processor_fuzzer

# New inputs go to a scratch corpus; the committed seeds are only read.
work="$build/corpus"
artifacts="$build/artifacts"
rm -rf "$work" "$artifacts"
mkdir -p "$work" "$artifacts"
# The fuzzer's progress lines go to a log; the run's end (or, on a failure, the report
# that ends it) is printed. The timeout leaves room for the rare input with frames of a
# few megabytes through the slowest scalar modes on a busy machine.
log="$build/fuzz.log"
status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/fuzz/vp_processor_fuzzer" -max_total_time="$seconds" -timeout=60 -max_len=4096 \
  -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$root/fuzz/corpus" \
  >"$log" 2>&1 || status=$?
if ((status != 0)); then
  tail -n 200 "$log"
  echo "fuzzer failed with status $status; full log: $log"
  exit "$status"
fi
tail -n 25 "$log"
