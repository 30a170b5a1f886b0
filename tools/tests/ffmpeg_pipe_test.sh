#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A real pipeline: ffmpeg makes an interlaced 4:2:2 or 4:2:0 clip, `deinterlace` reads
# it on standard input and writes standard output, and ffmpeg decodes the result without
# an error, progressive, in the input's pixel format, with every frame. Also the raw
# yuyv422 and uyvy422 pipes, and exact round trips in bypass mode (the planar/packed
# conversions against ffmpeg's own frames), progressive streams passed byte for byte, the
# refusals of other colour spaces with the option that works, and the documented pipelines.
tool="$1"
source "$(dirname "${BASH_SOURCE[0]}")/shell_checks.sh"
need_ffmpeg

ff=(ffmpeg -nostdin -hide_banner -v error -y)
# Progressive frames at 50 per second woven into 20 interlaced frames, top field first.
source_clip() {
  "${ff[@]}" -f lavfi -i testsrc2=size=320x240:rate=50 -frames:v 20 -vf "interlace,format=$1" "${@:2}"
}

# decoded WHAT MD5: the pipeline just run (its exit statuses in $status) passed every
# stage without a message, and ffmpeg decoded 20 frames into MD5.
decoded() {
  local frames
  frames=$(grep -vc '^#' "$2" 2>/dev/null)
  if [[ "${status[*]}" != "0 0 0" || -s "$work/err" || -s "$work/ffmpeg.err" || "$frames" != 20 ]]; then
    fail "$1: exits ${status[*]}, $frames frames; $(cat "$work/err" "$work/ffmpeg.err")"
  else
    passed=$((passed + 1))
  fi
}

for mode in bypass weave line blend block planar pixel; do
  source_clip yuv422p -f yuv4mpegpipe - | "$tool" -q --mode "$mode" - - 2>"$work/err" |
    "${ff[@]}" -xerror -f yuv4mpegpipe -i - -c:v rawvideo -f framemd5 "$work/$mode.md5" 2>"$work/ffmpeg.err"
  status=("${PIPESTATUS[@]}")
  decoded "$mode" "$work/$mode.md5"
done

# 4:2:0 as ffmpeg writes it (C420jpeg), and with MPEG-2 and PAL-DV chroma siting.
for siting in center left topleft; do
  for mode in line planar; do
    "${ff[@]}" -f lavfi -i testsrc2=size=320x240:rate=50 -frames:v 20 \
      -vf "interlace,scale=interl=1,format=yuv420p" -chroma_sample_location "$siting" -f yuv4mpegpipe - |
      "$tool" -q --mode "$mode" - - 2>"$work/err" |
      "${ff[@]}" -xerror -f yuv4mpegpipe -i - -f framemd5 "$work/420.md5" 2>"$work/ffmpeg.err"
    status=("${PIPESTATUS[@]}")
    decoded "4:2:0 $siting $mode" "$work/420.md5"
  done
done

# 50i to 50p: 20 frames of bottom-field-first 4:2:0, the order taken from the header, one
# frame out per field.
"${ff[@]}" -f lavfi -i testsrc2=size=320x240:rate=50 -frames:v 20 -vf "interlace=scan=bff,format=yuv420p" \
  -f yuv4mpegpipe - | "$tool" --rate field - "$work/50p.y4m" 2>"$work/err"
probe="$(ffprobe -v error -count_frames -select_streams v:0 \
  -show_entries stream=pix_fmt,field_order,r_frame_rate,nb_read_frames -of csv=p=0 "$work/50p.y4m")"
[[ "$probe" == "yuv420p,progressive,50/1,40" && "$(cat "$work/err")" == *"40 frames 320x240 at field rate (20 frames in: 20 deinterlaced, 0 passed untouched), mode planar, bottom field first:"* ]] &&
  passed=$((passed + 1)) || fail "50i to 50p: ffprobe says '$probe'; $(cat "$work/err")"

# An odd width, which planar formats allow.
"${ff[@]}" -f lavfi -i testsrc2=size=319x240:rate=50 -frames:v 20 -vf "interlace,format=yuv420p" \
  -f yuv4mpegpipe - | "$tool" -q --mode line - - 2>"$work/err" |
  "${ff[@]}" -xerror -f yuv4mpegpipe -i - -f framemd5 "$work/odd.md5" 2>"$work/ffmpeg.err"
status=("${PIPESTATUS[@]}")
decoded "odd width" "$work/odd.md5"

# The output is tagged progressive and keeps the input's size and pixel format.
for format in yuv422p yuv420p; do
  source_clip "$format" -f yuv4mpegpipe - | "$tool" -q - "$work/out.y4m"
  probe="$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height,pix_fmt,field_order \
    -of csv=p=0 "$work/out.y4m")"
  [[ "$probe" == "320,240,$format,progressive" ]] && passed=$((passed + 1)) || fail "ffprobe says '$probe'"
done

# Bypass copies frames unchanged: ffmpeg decodes the very frames it encoded.
source_clip yuv422p -f yuv4mpegpipe "$work/in.y4m"
"${ff[@]}" -i "$work/in.y4m" -f framemd5 "$work/in.md5"
if diff <(grep -v '^#' "$work/in.md5") <(grep -v '^#' "$work/bypass.md5") >/dev/null; then
  passed=$((passed + 1))
else
  fail "bypass changed the frames"
fi

# Raw frames through pipes; bypass gives ffmpeg back the very frames of the exact formats.
for format in yuyv422 uyvy422 yuv422p yuv420p; do
  source_clip "$format" -f rawvideo - | "$tool" -q --mode block --size 320x240 --format "$format" - - 2>"$work/err" |
    "${ff[@]}" -xerror -f rawvideo -pix_fmt "$format" -s 320x240 -i - -f framemd5 "$work/raw.md5" 2>"$work/ffmpeg.err"
  status=("${PIPESTATUS[@]}")
  decoded "raw $format" "$work/raw.md5"
  [[ "$format" == yuv420p ]] && continue
  source_clip "$format" -f rawvideo "$work/in.raw"
  "$tool" -q --mode bypass --size 320x240 --format "$format" "$work/in.raw" "$work/out.raw"
  cmp -s "$work/in.raw" "$work/out.raw" && passed=$((passed + 1)) || fail "bypass changed raw $format frames"
done

# Progressive video (ffmpeg writes Ip) passes byte for byte, 4:2:0 included, in every mode.
for format in yuv422p yuv420p; do
  "${ff[@]}" -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 10 -vf "format=$format" -f yuv4mpegpipe "$work/prog.y4m"
  for mode in planar mc; do
    "$tool" -q --mode "$mode" "$work/prog.y4m" "$work/out.y4m"
    cmp -s "$work/prog.y4m" "$work/out.y4m" && passed=$((passed + 1)) || fail "progressive $format changed by $mode"
  done
done

# Sources in a colour space the command does not take are refused in one line naming the
# ffmpeg option to use; that option then gives a stream the command takes, with the
# fields' chroma apart (same vertical chroma sampling: 4:2:0 stays 4:2:0).
for case in yuv422p10le:C422p10:yuv422p yuv420p10le:C420p10:yuv420p yuv411p:C411:yuv422p yuv444p:C444:yuv422p; do
  IFS=: read -r format tag advice <<<"$case"
  err="$(source_clip "$format" -strict -1 -f yuv4mpegpipe - 2>/dev/null | "$tool" - "$work/x.y4m" 2>&1)"
  [[ "$err" == "deinterlace: unsupported chroma format '$tag' ("*"): convert it where the stream is made, with -pix_fmt $advice before -f yuv4mpegpipe on ffmpeg's command line (that keeps the two fields apart"*"), or name the source file itself as INPUT; 8-bit 4:2:2 (C422) and 4:2:0 (C420jpeg, C420mpeg2, C420paldv, C420) are supported" ]] &&
    passed=$((passed + 1)) || fail "$format input: '$err'"
  source_clip "$format" -strict -1 -pix_fmt "$advice" -f yuv4mpegpipe - | "$tool" -q - - 2>"$work/err" |
    "${ff[@]}" -xerror -f yuv4mpegpipe -i - -f framemd5 "$work/advised.md5" 2>"$work/ffmpeg.err"
  status=("${PIPESTATUS[@]}")
  decoded "$format through -pix_fmt $advice" "$work/advised.md5"
done

# The documented pipelines as a user pastes them, under bash: those of --help, the README
# and the command's page that end in an encoded file keep the original's audio; those
# that end in a contact sheet write one.
repo="$(cd "$(dirname "$0")/../.." && pwd)"
"${ff[@]}" -f lavfi -i testsrc2=size=352x288:rate=50 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 0.4 \
  -vf "interlace,format=yuv420p" -c:v mpeg2video -q:v 2 -flags +ilme+ildct -top 1 -c:a mp2 "$work/in.mkv"
# Each documented command on one line: continuation lines (after a trailing \ or |) joined.
pipelines() {
  { "$tool" --help; sed -n '/^```sh/,/^```/p' "$repo/README.md" "$repo/docs/deinterlace-command.md"; } |
    awk '{ line = line $0 } /(\\|\|) *$/ { sub(/\\ *$/, "", line); next } { print line; line = "" }' |
    grep -E '^ *ffmpeg -i [a-z]+\.mxf .*(yuv4mpegpipe -i - .*\.mp4|--sheet [0-9]+ - [a-z]+\.png) *$'
}
command_tool="$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")"
documented=0
while IFS= read -r pipeline; do
  documented=$((documented + 1))
  # A sheet of frame 5 of the 10-frame file.
  command="$(printf '%s' "$pipeline" | sed -E "s#[a-z]+\.mxf#in.mkv#g; s#(out/demo-build/tools/)?deinterlace #\"\$tool\" #;
    s#ffmpeg #ffmpeg -nostdin -v error -y #g; s#--sheet [0-9]+#--sheet 5#; s#-frames:v [0-9]+#-frames:v 6#")"
  rm -f "$work"/*.mp4 "$work"/*.png
  if (cd "$work" && tool="$command_tool" bash -o pipefail -c "$command" </dev/null >/dev/null 2>"$work/err"); then
    if [[ "$pipeline" == *--sheet* ]]; then
      [[ "$(head -c 8 "$work"/*.png | od -An -tx1 | tr -d ' ')" == 89504e470d0a1a0a ]] &&
        passed=$((passed + 1)) || fail "'$pipeline' wrote no PNG"
      continue
    fi
    streams="$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$work"/*.mp4 | tr '\n' ' ')"
    [[ "$streams" == "video audio " ]] && passed=$((passed + 1)) || fail "'$pipeline' wrote streams: $streams"
  else
    fail "'$pipeline' failed: $(cat "$work/err")"
  fi
done < <(pipelines)
[[ $documented -ge 6 ]] && passed=$((passed + 1)) || fail "only $documented documented pipelines found"

finish
