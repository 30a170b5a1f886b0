#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the planar mode against ffmpeg's yadif, bwdif and w3fdif filters (one output frame
# per input frame, one thread) on the same moving frames, in one run, and prints the frame
# rates and the planar mode's ratio to each.
#
#   bench/yadif_compare.sh [build-dir]     (default: build-bench)
#
# The frames are those of the planar benchmark (bench_planar --write-frames), packed
# 4:2:2; ffmpeg converts them once to planar yuv422p, and yadif is then timed on that
# file, looped, so the conversion is not part of its time. The time of the same ffmpeg
# run with a pass-through filter (reading the file, handing frames on) is subtracted,
# which leaves each filter's own time; the figure with that overhead included is printed
# too.
# Both sides run on one core, one after the other, each the best of YADIF_RUNS runs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${1:-$root/build-bench}"
clipFrames=16
loops=${YADIF_LOOPS:-15}
runs=${YADIF_RUNS:-3}

"$root/scripts/setup.sh" core bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVP_BUILD_TESTS=OFF -DVP_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target bench_planar -j"$(nproc)" >/dev/null
bench="$build/bench/bench_planar"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Real seconds of an ffmpeg run over the looped planar clip with filter $3: the best of
# $runs runs, as for the planar mode, so that other load on the machine counts least.
ffmpeg_seconds() {
  local size=$1 input=$2 filter=$3
  for ((run = 0; run < runs; ++run)); do
    ffmpeg -hide_banner -nostdin -benchmark -threads 1 -filter_threads 1 \
      -stream_loop "$loops" -f rawvideo -pix_fmt yuv422p -s "$size" -i "$input" \
      -vf "$filter" -f null - 2>&1 | sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p' | tail -1
  done | sort -g | head -1
}

# The peers, each asked for one output frame per input frame.
filters=(yadif yadif=mode=send_frame bwdif bwdif=mode=send_frame w3fdif w3fdif=mode=frame)

printf '%-10s %-8s %12s %12s %12s %10s\n' size filter "planar fps" "filter fps" "(with I/O)" ratio
for size in 720x576 1920x1080; do
  w=${size%x*}
  h=${size#*x}
  packed="$work/$size.yuyv"
  planar="$work/$size.yuv422p"
  "$bench" --write-frames "$packed" "$w" "$h" "$clipFrames"
  ffmpeg -hide_banner -nostdin -loglevel error -f rawvideo -pix_fmt yuyv422 -s "$size" -i "$packed" \
    -f rawvideo -pix_fmt yuv422p -y "$planar"

  frames=$((clipFrames * (loops + 1)))
  passThrough=$(ffmpeg_seconds "$size" "$planar" "null")
  ours=$("$bench" --benchmark_filter="RunProcessorMode/PlanarMode/$w/$h\$" --benchmark_min_time=1 \
    --benchmark_repetitions="$runs" --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "\"fps\"") c = i; next }
             $1 !~ /_/ && $c > best { best = $c } END { print best }')
  for ((f = 0; f < ${#filters[@]}; f += 2)); do
    name=${filters[f]}
    seconds=$(ffmpeg_seconds "$size" "$planar" "${filters[f + 1]}")
    awk -v f="$frames" -v t="$seconds" -v n="$passThrough" -v o="$ours" -v s="$size" -v name="$name" 'BEGIN {
      own = t - n; if (own <= 0) own = t
      printf "%-10s %-8s %12.1f %12.1f %12.1f %9.2fx\n", s, name, o, f / own, f / t, o / (f / own)
    }'
  done
done
