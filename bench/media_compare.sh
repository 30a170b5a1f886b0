#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The command on media files beside ffmpeg's yadif and bwdif, on three interlaced files
# made here from one progressive 50p truth each: a 1080i H.264 TS (top field first, its
# audio starting 0.4 s after its video), a 576i DV file (bottom field first) and a 576i
# MPEG-2 TS (top field first). Interlacing is done as an encoder does it: 4:2:2 fields
# woven without a vertical filter, then 4:2:0 with scale=interl=1.
#
#   bench/media_compare.sh [--tool PATH] [--work DIR] [--runs N] [--frames N]
#
# Prints, in Markdown:
#   1. PSNR-Y/U/V of every output against the truth at its field's time (frame rate: the
#      first field's picture; field rate: each field's), the command's planar and mc modes
#      at frame and field rate beside yadif and bwdif (one ffmpeg process for all four),
#      every output lossless (FFV1) so that only deinterlacing is measured;
#   2. the audio's start minus the video's in the input, in the command's output and in
#      ffmpeg -vf bwdif's (same container, audio copied);
#   3. wall time of the command against ffmpeg -vf bwdif encoding the same H.264 (libx264
#      crf 16, 4:2:0, audio copied) at frame and at field rate: medians of interleaved runs
#      (A B A B ...) and the spread (min..max) of the per-pair ratio.
# Needs ffmpeg and Debian's wallpaper photographs (scripts/setup.sh bench).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tool="$root/out/release/tools/deinterlace"
work="$root/out/media-compare"
runs=5
frames=100  # progressive truth frames: 50 interlaced frames
while (($#)); do
  case "$1" in
    --tool) tool="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --frames) frames="$2"; shift 2 ;;
    *) echo "usage: $0 [--tool PATH] [--work DIR] [--runs N] [--frames N]" >&2; exit 2 ;;
  esac
done
[[ -x "$tool" ]] || { echo "$0: no command at $tool (build it, or give --tool)" >&2; exit 2; }
photo=/usr/share/wallpapers/Canopee/contents/images/2560x1600.jpg
[[ -f "$photo" ]] || photo=$(find /usr/share/wallpapers -name '2560x1600.jpg' | head -n 1)
[[ -f "$photo" ]] || { echo "$0: no wallpaper photograph (scripts/setup.sh bench)" >&2; exit 2; }
mkdir -p "$work"
cd "$work"
ff=(ffmpeg -nostdin -hide_banner -v error -y)

# Truths: the photograph panned diagonally with a line of text scrolling across it, 50p,
# 4:2:2, lossless. 1080 lines move 6 px right and 2 px down a frame; 576 half that.
truth() {  # name width height scale-width scale-height dx dy
  "${ff[@]}" -loop 1 -framerate 50 -i "$photo" -frames:v "$frames" -vf \
    "scale=$4:$5,crop=$2:$3:x='40+n*$6':y='20+n*$7',drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:text='Harbour 0123456789':fontsize=$(($3 / 12)):fontcolor=white:x='w-n*$(($6 * 3))':y=h/3,format=yuv422p" \
    -c:v ffv1 "$1.truth.mkv"
}
truth hd 1920 1080 2880 1800 6 2
truth sd 720 576 1280 800 3 1
interlace() {  # truth order: the fields woven without a filter, then field-aware 4:2:0
  echo "interlace=scan=$2:lowpass=off,scale=interl=1,format=yuv420p"
}
seconds=$(awk -v f="$frames" 'BEGIN { printf "%.2f", f / 50 }')
"${ff[@]}" -i hd.truth.mkv -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
  -vf "$(interlace hd tff)" -c:v libx264 -crf 8 -preset veryfast -x264-params interlaced=1:tff=1 \
  -c:a mp2 hd.plain.ts
"${ff[@]}" -i hd.plain.ts -itsoffset 0.4 -i hd.plain.ts -map 0:v -map 1:a -c copy hd.ts
"${ff[@]}" -i sd.truth.mkv -vf "$(interlace sd bff)" -c:v dvvideo sd.dv
"${ff[@]}" -i sd.truth.mkv -vf "$(interlace sd tff)" -c:v mpeg2video -flags +ildct+ilme -top 1 -b:v 15M \
  -maxrate 15M -bufsize 2M sd.ts
sources=("hd.ts|1080i H.264 TS, tff" "sd.dv|576i DV, bff" "sd.ts|576i MPEG-2 TS, tff")

# psnr OUTPUT TRUTH RATE: "Y U V" of OUTPUT against TRUTH, frame by frame (RATE 25: the
# truth's even frames, the first fields' pictures; 50: every truth frame), in 4:2:0.
psnr() {
  local pick="null"
  [[ $3 == 25 ]] && pick="select='not(mod(n\\,2))'"
  ffmpeg -nostdin -hide_banner -i "$1" -i "$2" -lavfi \
    "[0:v]setpts=N/($3*TB)[a];[1:v]$pick,format=yuv420p,setpts=N/($3*TB)[b];[a][b]psnr=shortest=1" -f null - 2>&1 |
    sed -n 's/.*PSNR y:\([0-9.inf]*\) u:\([0-9.inf]*\) v:\([0-9.inf]*\).*/\1 \2 \3/p' |
    awk '{ printf "%.2f %.2f %.2f\n", $1, $2, $3 }'
}

echo "## PSNR against the truth at each output's field time (dB, Y / U / V)"
echo
echo "| source | method | frame rate | field rate |"
echo "| --- | --- | --- | --- |"
for entry in "${sources[@]}"; do
  src="${entry%%|*}" name="${entry#*|}"
  truthfile="${src%%.*}.truth.mkv"
  for mode in planar mc; do
    "$tool" -q --lossless -m "$mode" "$src" "$src.$mode.frame.mkv"
    "$tool" -q --lossless -m "$mode" --rate field "$src" "$src.$mode.field.mkv"
  done
  "${ff[@]}" -i "$src" -filter_complex \
    "[0:v]split=4[a][b][c][d];[a]yadif=mode=send_frame[ya];[b]yadif=mode=send_field[yb];[c]bwdif=mode=send_frame[ba];[d]bwdif=mode=send_field[bb]" \
    -map '[ya]' -c:v ffv1 "$src.yadif.frame.mkv" -map '[yb]' -c:v ffv1 "$src.yadif.field.mkv" \
    -map '[ba]' -c:v ffv1 "$src.bwdif.frame.mkv" -map '[bb]' -c:v ffv1 "$src.bwdif.field.mkv"
  for method in planar mc yadif bwdif; do
    label="deinterlace -m $method"
    [[ $method == yadif || $method == bwdif ]] && label="ffmpeg $method"
    f=$(psnr "$src.$method.frame.mkv" "$truthfile" 25 | tr ' ' '/')
    g=$(psnr "$src.$method.field.mkv" "$truthfile" 50 | tr ' ' '/')
    echo "| $name | $label | ${f//\// \/ } | ${g//\// \/ } |"
  done
done

echo
echo "## Audio start minus video start (s), 1080i TS with the audio 0.4 s late"
echo
offset() {
  ffprobe -v error -show_entries stream=codec_type,start_time -of csv=p=0 "$1" |
    awk -F, '$1 == "video" { v = $2 } $1 == "audio" { a = $2 } END { printf "%.3f", a - v }'
}
"$tool" -q hd.ts hd.cmd.ts
"${ff[@]}" -i hd.ts -vf bwdif -c:v libx264 -crf 16 -pix_fmt yuv420p -c:a copy hd.bwdif.ts
echo "| input | deinterlace | ffmpeg -vf bwdif |"
echo "| --- | --- | --- |"
echo "| $(offset hd.ts) | $(offset hd.cmd.ts) | $(offset hd.bwdif.ts) |"

echo
echo "## Wall time, 1080i TS to H.264 (libx264 crf 16, 4:2:0, audio copied), $runs interleaved runs"
echo
now() { date +%s.%N; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "| rate | deinterlace (s) | ffmpeg -vf bwdif (s) | ratio, median (min..max) |"
echo "| --- | --- | --- | --- |"
for rate in frame field; do
  a=() b=() ratios=()
  for ((i = 0; i < runs; i++)); do
    t0=$(now); "$tool" -q --rate "$rate" hd.ts hd.cmd.ts; t1=$(now)
    "${ff[@]}" -i hd.ts -vf "bwdif=mode=send_$rate" -c:v libx264 -crf 16 -pix_fmt yuv420p -c:a copy hd.bwdif.ts
    t2=$(now)
    a+=("$(awk -v x="$t0" -v y="$t1" 'BEGIN { print y - x }')")
    b+=("$(awk -v x="$t1" -v y="$t2" 'BEGIN { print y - x }')")
    ratios+=("$(awk -v x="$t0" -v y="$t1" -v z="$t2" 'BEGIN { print (y - x) / (z - y) }')")
  done
  lo=$(printf '%s\n' "${ratios[@]}" | sort -g | head -n 1) hi=$(printf '%s\n' "${ratios[@]}" | sort -g | tail -n 1)
  printf '| %s | %.2f | %.2f | %.2f (%.2f..%.2f) |\n' "$rate" "$(median "${a[@]}")" "$(median "${b[@]}")" \
    "$(median "${ratios[@]}")" "$lo" "$hi"
done
