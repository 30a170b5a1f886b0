#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Picture quality and speed of this library's modes beside ffmpeg's bwdif, yadif, w3fdif and
# estdif and GStreamer's greedyh, on ground-truth clips the run makes itself.
#
#   bench/quality/run.sh [quality|speed|chroma|all] [options]     (default: all, no options)
#
# quality: bench/quality/quality.py (options: --sizes, --clips, --modes, --pictures, -j ...)
# speed:   bench/quality/speed.py   (options: --mode, --sizes, --rounds, --cpu ...)
# chroma:  bench/quality/chroma.py  4:2:0 chroma beside yadif and bwdif (options: --cases, --clips ...)
# Installs what it needs (scripts/setup.sh core tools bench), builds the deinterlace command
# in $VP_QUALITY_BUILD (default out/quality-build) and keeps clips and results in
# out/quality (--work DIR elsewhere).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${VP_QUALITY_BUILD:-$root/out/quality-build}"
what="${1:-all}"
(($#)) && shift
case "$what" in
  quality | speed | chroma) ;;
  all) (($# == 0)) || { echo "$0: all takes no options; run quality and speed apart" >&2; exit 2; } ;;
  *) echo "usage: $0 [quality|speed|chroma|all] [options]" >&2; exit 2 ;;
esac

"$root/scripts/setup.sh" core tools bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVP_BUILD_TESTS=OFF -DVP_BUILD_BENCH=OFF \
  -DVP_BUILD_GSTREAMER=OFF >/dev/null
cmake --build "$build" --target deinterlace -j "${VP_JOBS:-4}" >/dev/null
tool="$build/tools/deinterlace"
# Debian's python3, which has Debian's numpy and scipy.
python=/usr/bin/python3

if [[ $what == quality || $what == all ]]; then
  "$python" "$here/quality.py" --tool "$tool" "$@"
fi
if [[ $what == speed || $what == all ]]; then
  "$python" "$here/speed.py" --tool "$tool" "$@"
fi
if [[ $what == chroma ]]; then
  "$python" "$here/chroma.py" --tool "$tool" "$@"
fi
