#!/usr/bin/env bash
# A real pipeline: ffmpeg makes an interlaced 4:2:2 clip, `deinterlace` reads it on
# standard input and writes standard output, and ffmpeg decodes the result without an
# error, progressive, with every frame. Also the raw yuyv422 pipe, and an exact round
# trip in bypass mode (the planar/packed conversion against ffmpeg's own frames).
set -uo pipefail
tool="$1"
if ! command -v ffmpeg >/dev/null || ! command -v ffprobe >/dev/null; then
  echo "ffmpeg is not installed (scripts/setup.sh installs it)"
  [[ -n "${CI:-}" ]] && exit 1
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
passed=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

ff=(ffmpeg -nostdin -hide_banner -v error)
# Progressive frames at 50 per second woven into 20 interlaced frames, top field first.
source_clip() {
  "${ff[@]}" -f lavfi -i testsrc2=size=320x240:rate=50 -frames:v 20 -vf "interlace,format=$1" "${@:2}"
}

for mode in bypass weave line blend block planar pixel; do
  source_clip yuv422p -f yuv4mpegpipe - | "$tool" -q --mode "$mode" - - 2>"$work/err" |
    "${ff[@]}" -xerror -f yuv4mpegpipe -i - -c:v rawvideo -f framemd5 "$work/$mode.md5" 2>"$work/ffmpeg.err"
  status=("${PIPESTATUS[@]}")
  frames=$(grep -vc '^#' "$work/$mode.md5" 2>/dev/null)
  if [[ "${status[*]}" != "0 0 0" || -s "$work/err" || -s "$work/ffmpeg.err" || "$frames" != 20 ]]; then
    fail "$mode: exits ${status[*]}, $frames frames; $(cat "$work/err" "$work/ffmpeg.err")"
  else
    passed=$((passed + 1))
  fi
done

# The output is tagged progressive and keeps the input's size and pixel format.
source_clip yuv422p -f yuv4mpegpipe - | "$tool" -q - "$work/out.y4m"
probe="$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height,pix_fmt,field_order \
  -of csv=p=0 "$work/out.y4m")"
[[ "$probe" == "320,240,yuv422p,progressive" ]] && passed=$((passed + 1)) || fail "ffprobe says '$probe'"

# Bypass copies frames unchanged: ffmpeg decodes the very frames it encoded.
source_clip yuv422p -f yuv4mpegpipe "$work/in.y4m"
"${ff[@]}" -i "$work/in.y4m" -f framemd5 "$work/in.md5"
if diff <(grep -v '^#' "$work/in.md5") <(grep -v '^#' "$work/bypass.md5") >/dev/null; then
  passed=$((passed + 1))
else
  fail "bypass changed the frames"
fi

# Raw packed yuyv422 through pipes.
source_clip yuyv422 -f rawvideo - | "$tool" -q --mode block --size 320x240 - - |
  "${ff[@]}" -xerror -f rawvideo -pix_fmt yuyv422 -s 320x240 -i - -f framemd5 "$work/raw.md5"
status=("${PIPESTATUS[@]}")
frames=$(grep -vc '^#' "$work/raw.md5")
[[ "${status[*]}" == "0 0 0" && "$frames" == 20 ]] && passed=$((passed + 1)) ||
  fail "raw pipe: exits ${status[*]}, $frames frames"

# ffmpeg's 10-bit 4:2:2 is refused in one line.
err="$(source_clip yuv422p10le -strict -1 -f yuv4mpegpipe - 2>/dev/null | "$tool" - "$work/x.y4m" 2>&1)"
[[ "$err" == "deinterlace: unsupported chroma format 'C422p10': only 8-bit 4:2:2 (C422) is supported" ]] &&
  passed=$((passed + 1)) || fail "10-bit input: '$err'"

echo "$passed passed, $failures failed"
[[ $failures -eq 0 ]]
