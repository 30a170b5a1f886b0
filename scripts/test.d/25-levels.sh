#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The unit tests of the release build once more at each kernel level this machine has
# below its best (the release step ran them at the best level), the scalar twins
# included: every kernel table entry and every mode then runs at every level. The levels
# run side by side; a failure prints that level's log.
# Environment (from scripts/test.sh): VP_ROOT, VP_OUT.
set -euo pipefail
out="${VP_OUT:?}"
tests="$out/release/tests/vp_unit_tests"
if [[ ! -x "$tests" ]]; then
  echo "25-levels: $tests is missing; the release build makes it" >&2
  exit 1
fi

# The levels in order, each present when the kernel reports its features (the kernel
# reports AVX2 and AVX-512 only when it saves their registers).
flags=" $(grep -m 1 '^flags' /proc/cpuinfo | cut -d: -f2) "
has() { [[ "$flags" == *" $1 "* ]]; }
levels=(scalar)
if has sse2; then
  levels+=(sse2)
  if has pni; then
    levels+=(sse3)
    if has avx2; then
      levels+=(avx2)
      if has avx512f && has avx512bw; then levels+=(avx512); fi
    fi
  fi
fi
unset 'levels[-1]'  # the best level ran in the release step

logs="$out/levels"
rm -rf "$logs"
mkdir -p "$logs"
declare -A pids
for level in "${levels[@]}"; do
  VP_TEST_CPU_LEVEL="$level" "$tests" --gtest_brief=1 >"$logs/$level.log" 2>&1 &
  pids[$level]=$!
done
fail=0
for level in "${levels[@]}"; do
  if wait "${pids[$level]}"; then
    echo "25-levels: $level: $(grep -E '^\[  PASSED  \]' "$logs/$level.log" || echo passed)"
  else
    echo "25-levels: $level: FAILED" >&2
    cat "$logs/$level.log" >&2
    fail=1
  fi
done
exit "$fail"
