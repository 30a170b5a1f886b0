#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the library and the deinterlace command, then runs the built-in demo: every mode
# on a generated interlaced clip, one PNG per mode, a contact sheet and the PSNR table.
# Usage: scripts/demo.sh [OUTDIR]   (default: out/demo)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
outdir="${1:-$root/out/demo}"
bash "$root/scripts/setup.sh" core tools
cmake -S "$root" -B "$root/out/demo-build" -DCMAKE_BUILD_TYPE=Release -DVP_BUILD_TESTS=OFF -DVP_BUILD_BENCH=OFF \
  -DVP_BUILD_TOOLS=ON -DVP_BUILD_GSTREAMER=OFF >/dev/null
cmake --build "$root/out/demo-build" -j "$(nproc)" --target deinterlace
"$root/out/demo-build/tools/deinterlace" --demo "$outdir"
