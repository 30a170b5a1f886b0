#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Media files through FFmpeg's libraries, on files ffmpeg makes here: MPEG-TS with audio
# starting 0.4 s after the video and with the video starting later, at frame and field
# rate (start times and last times within one field, audio packets identical); a
# progressive file whose frames pass bit for bit into a lossless output; 10-bit and 4:1:1
# input converted with one note; every refusal one line naming the file.
tool="$1"
source "$(dirname "${BASH_SOURCE[0]}")/shell_checks.sh"
need_ffmpeg
ff=(ffmpeg -nostdin -hide_banner -v error -y)

# 2 s of 25 interlaced frames a second (top field first, MPEG-2 coded as interlaced) and
# a tone, then the audio moved 0.4 s later, and the video moved 0.4 s later.
"${ff[@]}" -f lavfi -i testsrc2=size=320x240:rate=50 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 \
  -filter_complex '[0:v]interlace=scan=tff,format=yuv420p[v]' -map '[v]' -map 1:a \
  -c:v mpeg2video -flags +ildct+ilme -top 1 -q:v 2 -c:a mp2 "$work/tff.ts"
"${ff[@]}" -i "$work/tff.ts" -itsoffset 0.4 -i "$work/tff.ts" -map 0:v -map 1:a -c copy "$work/audio-late.ts"
"${ff[@]}" -itsoffset 0.4 -i "$work/tff.ts" -i "$work/tff.ts" -map 0:v -map 1:a -c copy "$work/video-late.ts"

# span FILE TYPE: "start last" in seconds: the first and the last time of the stream's
# packets (a TS stores no packet durations: with the frame count and identical audio
# packets, these two say the durations are kept).
# (Flat output: side data would add fields to a CSV line.)
span() {
  ffprobe -v error -select_streams "$2" -show_entries packet=pts_time -of flat "$1" |
    awk -F'[.=]' '$4 == "pts_time" { gsub(/"/, ""); p = $5 "." $6; if (!n++ || p < s) s = p; if (p > e) e = p }
      END { printf "%.6f %.6f\n", s, e }'
}
# frames FILE: the video frames decoded, their times one a line.
frame_times() {
  ffprobe -v error -select_streams v -show_entries frame=pts_time -of flat "$1" |
    sed -n 's/^frames\.frame\.[0-9]*\.pts_time="\(.*\)"$/\1/p'
}
# audio FILE: the audio packets, timestamps, sizes and contents (side data left out).
audio() { "${ff[@]}" -i "$1" -map 0:a -c copy -f framemd5 - | grep -v '^#' | cut -d, -f1-6; }
# within A B: |A - B| is at most one field (0.02 s).
within() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(d <= 0.0201 && d >= -0.0201) }'; }

for input in audio-late video-late; do
  for rate in frame field; do
    what="$input at $rate rate"
    if ! "$tool" -q --rate "$rate" "$work/$input.ts" "$work/out.ts" 2>"$work/err" || [[ -s "$work/err" ]]; then
      fail "$what: $(cat "$work/err")"
      continue
    fi
    for type in v a; do
      read -r s0 e0 < <(span "$work/$input.ts" "$type")
      read -r s1 e1 < <(span "$work/out.ts" "$type")
      if within "$s0" "$s1" && within "$e0" "$e1"; then pass
      else fail "$what: stream $type spans $s1..$e1, the input's $s0..$e0"; fi
    done
    frames=$(frame_times "$work/out.ts" | wc -l)
    want=50; [[ $rate == field ]] && want=100
    [[ "$frames" == "$want" ]] && pass || fail "$what: $frames frames, expected $want"
    if cmp -s <(audio "$work/$input.ts") <(audio "$work/out.ts"); then pass
    else fail "$what: the audio packets changed"; fi
  done
done
# The field-rate frames take their fields' times, 20 ms apart, from the input's start; also
# through an encoder that takes only its frame rate's time base (MPEG-2).
read -r start _ < <(span "$work/audio-late.ts" v)
for case in "out.mkv|" "out-mpeg2.ts|--encoder mpeg2video"; do
  file="${case%%|*}" options="${case#*|}"
  # shellcheck disable=SC2086
  "$tool" -q --rate field $options "$work/audio-late.ts" "$work/$file"
  first=$(frame_times "$work/$file" | head -n 3 | paste -sd ' ')
  if awk -v s="$start" -v t="$first" 'BEGIN { split(t, f, " "); for (i = 1; i <= 3; i++) if (f[i] - s - 0.02 * (i - 1) > 0.0011 || s + 0.02 * (i - 1) - f[i] > 0.0011) exit 1 }'
  then pass; else fail "$file: field times $first from $start"; fi
done
# A YUV4MPEG2 output: numbered frames at the output's rate, the audio left out with one line.
"$tool" --rate field "$work/audio-late.ts" "$work/out.y4m" 2>"$work/err"
if [[ "$(head -c 29 "$work/out.y4m")" == "YUV4MPEG2 W320 H240 F50:1 Ip " ]] && (($(frame_times "$work/out.y4m" | wc -l) == 100)) &&
   grep -q "^deinterlace: '$work/audio-late.ts': stream 1 (mp2 audio) cannot go into yuv4mpegpipe: left out (an .mkv output takes it)$" "$work/err"
then pass; else fail "YUV4MPEG2 output: $(head -c 40 "$work/out.y4m"), $(cat "$work/err")"; fi
# Timestamps that go back (the same TS twice, end to end): the video goes on a frame at a time.
"${ff[@]}" -i "$work/tff.ts" -map 0:v -c copy "$work/video.ts"
cat "$work/video.ts" "$work/video.ts" >"$work/twice.ts"
"$tool" -q "$work/twice.ts" "$work/twice.mkv"
steps=$(frame_times "$work/twice.mkv" | awk 'NR > 1 { d = $1 - p; if (d < 0.0395 || d > 0.0405) bad++ } { p = $1 } END { print NR, bad + 0 }')
[[ "$steps" == "100 0" ]] && pass || fail "timestamps going back: frames and bad steps $steps"
# A media stream on standard input, named as FFmpeg names it.
"$tool" -q pipe:0 "$work/piped.mkv" <"$work/audio-late.ts" &&
  [[ "$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$work/piped.mkv" | paste -sd ' ')" == "video audio" ]] &&
  pass || fail "pipe:0 input"
# Container metadata goes along.
"${ff[@]}" -i "$work/tff.ts" -c copy -metadata title=Harbour -metadata:s:a:0 language=fin "$work/tagged.mkv"
"$tool" -q "$work/tagged.mkv" "$work/out.mkv"
tags=$(ffprobe -v error -show_entries format_tags=title:stream_tags=language -of csv=p=0 "$work/out.mkv" | paste -sd ' ')
[[ "$tags" == *Harbour* && "$tags" == *fin* ]] && pass || fail "metadata: $tags"

# Progressive frames pass untouched (bit for bit in a lossless output); --deinterlace all
# deinterlaces them.
"${ff[@]}" -f lavfi -i testsrc2=size=320x240:rate=25 -t 1 -pix_fmt yuv420p -c:v mpeg2video -q:v 2 "$work/prog.ts"
video() { "${ff[@]}" -i "$1" -map 0:v -f framemd5 - | grep -v '^#' | cut -d, -f6; }
"$tool" --lossless "$work/prog.ts" "$work/prog.mkv" 2>"$work/err"
if cmp -s <(video "$work/prog.ts") <(video "$work/prog.mkv") && grep -q '0 deinterlaced, 25 passed' "$work/err"
then pass; else fail "progressive frames changed: $(cat "$work/err")"; fi
"$tool" --lossless --deinterlace all "$work/prog.ts" "$work/all.mkv" 2>"$work/err"
if ! cmp -s <(video "$work/prog.ts") <(video "$work/all.mkv") && grep -q '25 deinterlaced, 0 passed' "$work/err"
then pass; else fail "--deinterlace all: $(cat "$work/err")"; fi
# A mixed stream (progressive frames, then interlaced ones): only the interlaced ones are
# deinterlaced, the others pass bit for bit.
printf "file '%s'\nfile '%s'\n" "$work/prog.ts" "$work/tff.ts" >"$work/list.txt"
"${ff[@]}" -f concat -safe 0 -i "$work/list.txt" -map 0:v -c copy "$work/mixed.ts"
"$tool" --lossless "$work/mixed.ts" "$work/mixed.mkv" 2>"$work/err"
ffprobe -v error -select_streams v -show_entries frame=interlaced_frame -of flat "$work/mixed.ts" |
  sed -n 's/^frames\.frame\.[0-9]*\.interlaced_frame=//p' >"$work/flags"
counts=$(paste -d' ' "$work/flags" <(video "$work/mixed.ts") <(video "$work/mixed.mkv") |
  awk '{ n[$1]++; if (($2 == $3) != ($1 == 0)) bad++ } END { printf "%d %d %d", n[1], n[0], bad }')
read -r interlaced progressive bad <<<"$counts"
if ((interlaced > 0 && progressive > 0 && bad == 0)) &&
   grep -q "$interlaced deinterlaced, $progressive passed" "$work/err"; then pass
else fail "mixed stream: $counts (interlaced, progressive, wrong), $(cat "$work/err")"; fi
# Woven 4:2:0 (bypass) comes back exactly.
"$tool" -q --mode bypass --lossless "$work/tff.ts" "$work/bypass.mkv"
cmp -s <(video "$work/tff.ts") <(video "$work/bypass.mkv") && pass || fail "4:2:0 bypass changed the frames"
# Decoded 4:2:0 frames take the stream's way, chroma planes included: mc into a lossless file
# gives the frames mc gives on the same frames as YUV4MPEG2.
"${ff[@]}" -i "$work/tff.ts" -f yuv4mpegpipe "$work/tff.y4m"
"$tool" -q --mode mc --lossless "$work/tff.ts" "$work/mc.mkv"
"$tool" -q --mode mc "$work/tff.y4m" "$work/mc.y4m"
cmp -s <("${ff[@]}" -i "$work/mc.mkv" -f rawvideo -pix_fmt yuv420p -) <("${ff[@]}" -i "$work/mc.y4m" -f rawvideo -) &&
  pass || fail "4:2:0 mc from a media file differs from mc on its frames as YUV4MPEG2"
# The field order follows the decoder frame by frame: top first, then bottom first.
"${ff[@]}" -f lavfi -i testsrc2=size=320x240:rate=50 -t 0.4 -vf interlace=scan=bff,format=yuv420p \
  -c:v mpeg2video -flags +ildct+ilme -top 0 -q:v 2 "$work/bff.ts"
printf "file '%s'\nfile '%s'\n" "$work/tff.ts" "$work/bff.ts" >"$work/list.txt"
"${ff[@]}" -f concat -safe 0 -i "$work/list.txt" -map 0:v -c copy "$work/orders.ts"
"$tool" "$work/orders.ts" "$work/orders.mkv" 2>"$work/err"
frames=$(frame_times "$work/orders.mkv" | wc -l)
if grep -q 'top and bottom field first (from the decoder, 1 change)' "$work/err" && ((frames == 60)); then pass
else fail "field order change: $frames frames, $(cat "$work/err")"; fi
# A DV file says bottom field first; the decoder's order is taken.
"${ff[@]}" -f lavfi -i testsrc2=size=720x576:rate=50 -t 0.2 -vf interlace=scan=bff,format=yuv420p -c:v dvvideo "$work/pal.dv"
"$tool" "$work/pal.dv" "$work/pal.mkv" 2>"$work/err"
grep -q '(5 deinterlaced, 0 passed untouched), mode planar, bottom field first (from the decoder)' "$work/err" &&
  pass || fail "DV: $(cat "$work/err")"

# A contact sheet of a media file's frame, read through the decoder (the DV file's order).
"$tool" --sheet 3 "$work/pal.dv" "$work/sheet.png" 2>"$work/err"; rc=$?
if [[ $rc -eq 0 && "$(head -c 8 "$work/sheet.png" | od -An -tx1 | tr -d ' ')" == 89504e470d0a1a0a &&
      "$(cat "$work/err")" == "deinterlace: wrote $work/sheet.png: frame 3 as it came and through 8 outputs" ]]
then pass; else fail "--sheet on a media file: exit $rc, $(cat "$work/err")"; fi

# 10-bit 4:2:2 and NTSC DV's 4:1:1 are converted, with one line saying what is lost
# (then the statistics).
"${ff[@]}" -f lavfi -i testsrc2=size=320x240:rate=25 -t 0.4 -pix_fmt yuv422p10le -c:v ffv1 "$work/ten.mkv"
"${ff[@]}" -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -t 0.2 -pix_fmt yuv411p -c:v dvvideo "$work/ntsc.dv"
for case in "ten.mkv|10-bit 4:2:2 frames are converted to 8 bits (the 2 low bits are lost)" \
            "ntsc.dv|4:1:1 frames are converted to 4:2:2"; do
  file="${case%%|*}" note="${case#*|}"
  "$tool" "$work/$file" "$work/out.mkv" 2>"$work/err"; rc=$?
  if [[ $rc -eq 0 && "$(head -n 1 "$work/err")" == "deinterlace: '$work/$file': $note"* && $(wc -l <"$work/err") -eq 2 ]]
  then pass; else fail "$file: exit $rc, $(cat "$work/err")"; fi
done

# Refusals: one line on standard error, naming the file and what failed.
head -c 5000 /dev/zero >"$work/junk.bin"
for case in "1|'$work/junk.bin': cannot open the input: Invalid data found when processing input|$work/junk.bin $work/o.mkv" \
            "2|no video encoder 'nosuch'|--encoder nosuch $work/tff.ts $work/o.mkv" \
            "2|the encoder 'libx264' has no option 'nosuch'|--encoder-option nosuch=1 $work/tff.ts $work/o.mkv" \
            "1|'$work/o.unknownext': cannot tell the container from the output's name|$work/tff.ts $work/o.unknownext" \
            "2|'$work/o.mp4': mp4 cannot hold ffv1 video|--lossless $work/tff.ts $work/o.mp4" \
            "2|a media input needs a named OUTPUT file|$work/tff.ts" \
            "2|is the input: refusing to overwrite it|$work/tff.ts $work/tff.ts"; do
  IFS='|' read -r want message args <<<"$case"
  # shellcheck disable=SC2086
  "$tool" $args 2>"$work/err" >/dev/null; rc=$?
  if [[ $rc -eq $want && $(wc -l <"$work/err") -eq 1 && "$(cat "$work/err")" == "deinterlace: "*"$message"* ]]; then pass
  else fail "$args: exit $rc (expected $want), $(cat "$work/err")"; fi
done

finish
