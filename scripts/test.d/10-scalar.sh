#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The scalar-only configuration (-DVP_ENABLE_SIMD=OFF): the library with no SIMD kernel
# at all, built with warnings as errors, and the whole suite run on it.
# Environment (from scripts/test.sh): VP_ROOT, VP_OUT, VP_JOBS.
set -euo pipefail
root="${VP_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
out="${VP_OUT:-$root/out}"
jobs="${VP_JOBS:-$(nproc)}"
build="$out/scalar"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVP_WERROR=ON -DVP_ENABLE_SIMD=OFF \
  -DVP_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
