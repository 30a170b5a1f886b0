#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the library and runs the small example host on generated frames.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh" core
cmake -S "$root" -B "$root/out/example" -DCMAKE_BUILD_TYPE=Release -DVP_BUILD_TESTS=OFF -DVP_BUILD_BENCH=OFF \
  -DVP_BUILD_TOOLS=OFF -DVP_BUILD_GSTREAMER=OFF >/dev/null
cmake --build "$root/out/example" -j "$(nproc)" --target example_host
"$root/out/example/examples/example_host"
