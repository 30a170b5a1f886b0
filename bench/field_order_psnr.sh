#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How well each field-keeping mode rebuilds moving interlaced video at each field order
# and output rate, beside ffmpeg's yadif and bwdif, in one run.
#
#   bench/field_order_psnr.sh [build-dir]     (default: build-bench)
#
# ffmpeg makes 50p content at 720x576 (its test pattern panning 2 pixels a picture,
# slanted bars panning 1 pixel a picture, a zooming fractal) and interlaces it top field first and bottom field first (frame n:
# the first field from picture 2n, the second from picture 2n + 1, without a vertical
# low-pass). Every output is scored by PSNR-Y against the progressive picture at the
# time of the field it keeps (bench/field_psnr.cpp), over the same pictures for every
# row, over whole frames and without the first two and the last two lines (where the
# modes copy lines of the other field): at frame rate with the order as the mode has it and with the order set, at field
# rate (each frame handed twice), and ffmpeg's yadif and bwdif with send_frame and
# send_field and the matching parity.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${1:-$root/build-bench}"
size=720x576
w=${size%x*}
h=${size#*x}
pictures=${FIELD_PSNR_PICTURES:-60}  # progressive pictures per content: 30 interlaced frames

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVP_BUILD_TESTS=OFF -DVP_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target field_psnr -j"$(nproc)" >/dev/null
driver="$build/bench/field_psnr"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

raw() {  # output, then ffmpeg's input and filter options: raw packed 4:2:2 into output
  local output=$1
  shift
  ffmpeg -hide_banner -nostdin -loglevel error "$@" -pix_fmt yuyv422 -f rawvideo -y "$output"
}

declare -A sources=(
  [pattern]="testsrc=size=1024x576:rate=50,crop=$w:$h:2*n:0"
  [bars]="color=c=gray:size=$size:rate=50,format=yuv422p,geq=lum='128+90*sin(2*PI*(X+0.5*Y+N)/40)':cb='128+40*sin(2*PI*(X-Y+N)/64)':cr=128"
  [fractal]="mandelbrot=size=$size:rate=50:start_scale=2:end_scale=0.02"
)
contents=(pattern bars fractal)

modes=("line 20000002" "block 20000004" "planar 20000005" "pixel 20000006")

row() {  # name, "whole inner pictures"
  read -r whole inner _ <<<"$2"
  printf '%-8s %-5s %-28s %7s %7s\n' "$content" "$order" "$1" "$whole" "$inner"
}
printf '%-8s %-5s %-28s %7s %7s\n' content order run whole inner
for content in "${contents[@]}"; do
  progressive="$work/$content.yuyv"
  raw "$progressive" -f lavfi -i "${sources[$content]}" -frames:v "$pictures"
  for order in tff bff; do
    interlaced="$work/$content-$order.yuyv"
    raw "$interlaced" -f rawvideo -pix_fmt yuyv422 -s "$size" -r 50 -i "$progressive" \
      -vf "interlace=scan=$order:lowpass=off"
    set_order=$([[ $order == tff ]] && echo 1 || echo 2)
    for entry in "${modes[@]}"; do
      name=${entry% *}
      hex=${entry#* }
      row "$name frame, order as mode" "$("$driver" "$w" "$h" "$progressive" "$interlaced" "$order" run "$hex" 0 0)"
      row "$name frame, order set" "$("$driver" "$w" "$h" "$progressive" "$interlaced" "$order" run "$hex" "$set_order" 0)"
      row "$name field rate" "$("$driver" "$w" "$h" "$progressive" "$interlaced" "$order" run "$hex" "$set_order" 1)"
    done
    for filter in yadif bwdif; do
      for send in send_frame send_field; do
        out="$work/$content-$order-$filter-$send.yuyv"
        raw "$out" -f rawvideo -pix_fmt yuyv422 -s "$size" -r 25 -i "$interlaced" -threads 1 \
          -vf "setfield=$order,$filter=mode=$send:parity=$order"
        step=$([[ $send == send_frame ]] && echo 2 || echo 1)
        row "ffmpeg $filter $send" "$("$driver" "$w" "$h" "$progressive" "$interlaced" "$order" compare "$out" "$step")"
      done
    done
  done
done
