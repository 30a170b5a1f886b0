#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up a fresh Debian machine and passes every test: installs the packages, then
#   1. the release build (gcc, warnings as errors) and all its tests;
#   2. an AddressSanitizer + UndefinedBehaviorSanitizer build (clang) and all its tests;
#   3. a ThreadSanitizer build (clang) and its concurrency tests;
#   4. every further step in scripts/test.d/*.sh, in name order.
# Fails on the first failure. Build folders go to $VP_BUILD_ROOT (default: ./out).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${VP_BUILD_ROOT:-$root/out}"
jobs="${VP_JOBS:-$(nproc)}"
export VP_ROOT="$root" VP_OUT="$out" VP_JOBS="$jobs"

bash "$root/scripts/setup.sh"

step() { echo; echo "=== $* ==="; }

configure_build() {  # dir, extra cmake args... (VP_TARGETS: build only these targets)
  local dir="$1"; shift
  cmake -S "$root" -B "$dir" -DVP_WERROR=ON "$@" >/dev/null
  # shellcheck disable=SC2086  # VP_TARGETS is a list of target names
  cmake --build "$dir" -j "$jobs" ${VP_TARGETS:+--target $VP_TARGETS}
}

step "release build (gcc)"
configure_build "$out/release" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc
ctest --test-dir "$out/release" --output-on-failure -j "$jobs"

step "address + undefined behaviour sanitizers (clang)"
configure_build "$out/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER=clang -DVP_SANITIZE="address;undefined" -DVP_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$out/asan" --output-on-failure -j "$jobs"

step "thread sanitizer (clang): concurrency tests"
# Only the programs that hold concurrency tests are built here.
VP_TARGETS="vp_concurrency_tests vp_replay_generator vp_host_replay VideoProcessor" configure_build "$out/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER=clang -DVP_SANITIZE=thread -DVP_BUILD_BENCH=OFF -DVP_BUILD_TOOLS=OFF
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$out/tsan" --output-on-failure -j "$jobs" -L concurrency

for extra in "$root"/scripts/test.d/*.sh; do
  [[ -e "$extra" ]] || continue
  step "$(basename "$extra" .sh)"
  bash "$extra"
done
echo
echo "all tests passed"
