#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The element's file pipeline as a user runs it, on interlaced files ffmpeg makes: an
# H.264 MPEG-TS, top field first, and a PAL DV file, bottom field first (25 frames each),
# through YUY2
#   filesrc ! decodebin ! videoconvert ! vpdeinterlace ! videoconvert ! x264enc ! mp4mux
# and as the element's page and the README give it, with the decoder's own format (I420)
#   filesrc ! decodebin ! vpdeinterlace ! x264enc ! mp4mux
# each at field rate and frame rate. Each output must decode (ffprobe reads every frame)
# to exactly one progressive frame per field (per frame), at the rate that gives, and the
# element must have run every stream in the file's field order (its debug log).
# Usage: decode_pipeline_test.sh PLUGIN_DIR
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=pipeline_setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/pipeline_setup.sh"
pipeline_setup decode_pipeline_test "$1" gst-launch-1.0 gst-inspect-1.0 ffmpeg ffprobe
export GST_DEBUG_NO_COLOR=1
for element in decodebin avdec_h264 avdec_dvvideo tsdemux dvdemux x264enc mp4mux vpdeinterlace; do
  gst-inspect-1.0 "$element" >/dev/null 2>&1 \
    || { echo "decode_pipeline_test: the element $element is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

frames=25
# 50 progressive pictures a second woven into 25 interlaced frames, each field its own moment.
ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=720x576:rate=50 -frames:v "$frames" \
  -vf "interlace=scan=tff:lowpass=off,setfield=tff" -c:v libx264 -preset veryfast -flags +ildct+ilme \
  -x264-params tff=1 -pix_fmt yuv420p -f mpegts "$scratch/tff.ts"
ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=720x576:rate=50 -frames:v "$frames" \
  -vf "interlace=scan=bff:lowpass=off,setfield=bff" -c:v dvvideo -pix_fmt yuv420p -f dv "$scratch/bff.dv"
probe() {  # entry, file: the video stream's value (a TS lists its stream under its program too)
  ffprobe -v error -count_frames -select_streams v:0 -show_entries "stream=$1" -of csv=p=0 "$2" | sed '/^$/d' | head -1
}
[[ "$(probe field_order "$scratch/tff.ts")" == tt ]] || { echo "decode_pipeline_test: ffmpeg did not make a top-field-first H.264 stream" >&2; exit 1; }

failures=0
check() {  # input, field order (1 top first, 2 bottom first), fields, outputs per frame, convert (or "")
  local input="$1" order="$2" fields="$3" per="$4" convert="$5" name="$1 fields=$3${5:+ through }$5"
  local out="$scratch/out.mp4" log="$scratch/log.txt" before="" after=""
  [[ -n "$convert" ]] && before="videoconvert !" after="videoconvert !"
  rm -f "$out"
  # shellcheck disable=SC2086  # $before and $after are one element or none
  if ! GST_DEBUG=vpdeinterlace:5 timeout 60 gst-launch-1.0 -q filesrc location="$scratch/$input" ! decodebin \
      ! $before vpdeinterlace method=planar fields="$fields" ! $after x264enc speed-preset=ultrafast \
      ! mp4mux ! filesink location="$out" >/dev/null 2>"$log"; then
    echo "FAIL $name: the pipeline failed: $(grep -m3 -E 'ERROR|WARN' "$log")" >&2
    failures=$((failures + 1)); return
  fi
  local got rate scan orders
  got=$(probe nb_read_frames "$out")
  rate=$(probe r_frame_rate "$out")
  scan=$(probe field_order "$out")
  orders=$(sed -n 's/.*stream: mode [^,]*, order \([0-9-]*\),.*/\1/p' "$log" | sort -u | paste -sd ' ')
  if [[ "$got" != "$((frames * per))" || "$rate" != "$((25 * per))/1" || "$scan" != progressive ]]; then
    echo "FAIL $name: $got frames at $rate ($scan), expected $((frames * per)) progressive at $((25 * per))/1" >&2
    failures=$((failures + 1))
  elif [[ "$orders" != "$order" ]]; then
    echo "FAIL $name: the element ran field order(s) '$orders', the file's is $order" >&2
    failures=$((failures + 1))
  else
    echo "ok   $name: $got progressive frames at $rate, field order $order"
  fi
}

for convert in "" videoconvert; do
  check tff.ts 1 all 2 "$convert"
  check tff.ts 1 first 1 "$convert"
  check bff.dv 2 all 2 "$convert"
  check bff.dv 2 first 1 "$convert"
done
((failures == 0)) || { echo "$failures decode pipeline check(s) failed" >&2; exit 1; }
