#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# vpdeinterlace in a real pipeline gives the same frames as the deinterlace command:
#   videotestsrc ! interlace ! tee -> the interlaced frames, raw, to a file
#                                  -> vpdeinterlace ! the element's frames to a file
# then `deinterlace --size` on the raw file, compared byte for byte: every method at frame
# rate (each method's own field, and the first field) and at field rate, top field first
# (the command's default for raw input), and the field-keeping methods bottom field first;
# then planar I420 and Y42B frames for a few methods, rates and orders.
# Usage: pipeline_test.sh DEINTERLACE PLUGIN_DIR
set -euo pipefail
command="$1"
# shellcheck source-path=SCRIPTDIR source=pipeline_setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/pipeline_setup.sh"
pipeline_setup pipeline_test "$2" gst-launch-1.0 gst-inspect-1.0
gst-inspect-1.0 interlace >/dev/null || { echo "pipeline_test: the interlace element is missing" >&2; exit 1; }

width=320 height=240 frames=24  # progressive pictures: 12 interlaced frames
failures=0
# The caps' format and the command's: packed YUY2 by default; planar ones through the
# shared conversion on both sides (4:2:0 chroma field by field).
gst_format=YUY2 raw_format=yuyv422 frame_bytes=$((2 * width * height))
check() {  # name, top field first (true/false), element properties, command options
  local name="$1" tff="$2" properties="$3" options="$4"
  # shellcheck disable=SC2086  # the properties and options are word lists
  gst-launch-1.0 -q videotestsrc num-buffers="$frames" pattern=ball \
    ! "video/x-raw,format=$gst_format,width=$width,height=$height,framerate=50/1" \
    ! interlace field-pattern=1:1 top-field-first="$tff" ! tee name=t \
    t. ! queue ! filesink location="$scratch/in.yuv" \
    t. ! queue ! vpdeinterlace $properties ! filesink location="$scratch/gst.yuv" >/dev/null
  # shellcheck disable=SC2086
  "$command" -q --no-progress --size "${width}x$height" --format "$raw_format" $options "$scratch/in.yuv" \
    "$scratch/cmd.yuv"
  local in out
  in=$(stat -c %s "$scratch/in.yuv")
  out=$(stat -c %s "$scratch/gst.yuv")
  if ((in != frames / 2 * frame_bytes)); then
    echo "FAIL $name: the interlaced input has $in bytes" >&2
    failures=$((failures + 1))
  elif ! cmp -s "$scratch/gst.yuv" "$scratch/cmd.yuv"; then
    echo "FAIL $name: the element's $out bytes differ from the command's $(stat -c %s "$scratch/cmd.yuv")" >&2
    failures=$((failures + 1))
  else
    echo "ok   $name: $((out / frame_bytes)) frames equal"
  fi
}

for method in bypass weave line blend block planar pixel mc; do
  check "$method, its own field" true "method=$method fields=as-method" "--mode $method --field-order mode"
  check "$method, first field" true "method=$method fields=first" "--mode $method"
  check "$method, field rate" true "method=$method" "--mode $method --rate field"
done
for method in line block planar pixel mc; do
  check "$method, bottom field first" false "method=$method fields=first" "--mode $method --field-order bff"
  check "$method, bottom field first, field rate" false "method=$method" "--mode $method --field-order bff --rate field"
done
frames=4  # two interlaced frames: the planar mode's early answer for the second one stands
check "planar, two frames" true "method=planar fields=first" "--mode planar"
check "planar, two frames, field rate" true "method=planar" "--mode planar --rate field"
frames=24
for planar in "I420 yuv420p $((width * height * 3 / 2))" "Y42B yuv422p $((2 * width * height))"; do
  read -r gst_format raw_format frame_bytes <<<"$planar"
  check "$gst_format weave" true "method=weave fields=first" "--mode weave"
  check "$gst_format planar, field rate" true "method=planar" "--mode planar --rate field"
  check "$gst_format mc, bottom field first" false "method=mc fields=first" "--mode mc --field-order bff"
  check "$gst_format line, bottom field first, field rate" false "method=line" "--mode line --field-order bff --rate field"
done
((failures == 0)) || { echo "$failures pipeline comparison(s) failed" >&2; exit 1; }
