#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The command line of `deinterlace` as a user meets it: options and their errors, the
# library's threads, pipes on standard input and output, a reader that closes the pipe
# early, closed standard streams, full disks and file size limits, progress on terminals
# of 40 and 120 columns only, and refusing to write over its input or to a terminal.
tool="$1"
source "$(dirname "${BASH_SOURCE[0]}")/shell_checks.sh"

# expect STATUS PATTERN -- command...: exit status and a pattern in its standard error,
# which must be exactly one line when the status is not 0.
expect() {
  local status="$1" pattern="$2"; shift 3
  local err rc
  err="$("$@" 2>&1 >/dev/null)"; rc=$?
  if [[ $rc -ne $status ]]; then fail "$* exited $rc, expected $status: $err"; return; fi
  if [[ "$err" != *"$pattern"* ]]; then fail "$*: '$err' lacks '$pattern'"; return; fi
  if [[ $status -ne 0 && $(printf '%s\n' "$err" | wc -l) -ne 1 ]]; then fail "$*: not one line: $err"; return; fi
  pass
}

# A 64x48 4:2:2 stream of N frames of random bytes.
make_clip() {
  local frames="$1" out="$2"
  printf 'YUV4MPEG2 W64 H48 F25:1 It A1:1 C422\n' >"$out"
  for ((i = 0; i < frames; i++)); do
    printf 'FRAME\n' >>"$out"
    head -c 6144 /dev/urandom >>"$out"
  done
}
make_clip 3 "$work/in.y4m"
make_clip 60 "$work/long.y4m"
make_clip 1 "$work/one.y4m"

expect 0 "" -- "$tool" --help
"$tool" --help | grep -q -- '-pix_fmt yuv420p -c:a aac' && pass || fail "--help lacks the pipelines"
[[ "$("$tool" --version)" =~ ^deinterlace\ [0-9]+\.[0-9]+\.[0-9]+$ ]] && pass || fail "--version: $("$tool" --version)"
# One line a mode: name, long name, value, the sizes it takes and what it does.
modes="$("$tool" --list-modes)"
if [[ $(printf '%s\n' "$modes" | grep -Ec '^[a-z]+ +[a-z-]+ +0x2000000[0-9]  ') -ge 8 ]] &&
   printf '%s\n' "$modes" | grep -q -- '--rate field gives one frame per field' &&
   printf '%s\n' "$modes" | grep -Eq '^planar +planar-adaptive +0x20000005  width a multiple of 16, at least 32; height at least 4 .*three frames'; then pass
else fail "--list-modes: $modes"; fi
expect 2 "unknown option '--frobnicate' (try --help)" -- "$tool" --frobnicate in out
expect 2 "unknown option '-z'" -- "$tool" -z in out
expect 2 "unknown mode 'fast', expected one of bypass, weave, line, blend, block, planar, pixel" -- "$tool" --mode fast in out
expect 2 "unknown format 'nv12', expected one of yuyv422, uyvy422, yuv422p, yuv420p" -- "$tool" -s 8x8 -f nv12 in out
expect 2 "--format is for raw input" -- "$tool" --format uyvy422 in out
expect 2 "unknown field order 'top', expected auto, tff, bff or mode" -- "$tool" --field-order top in out
expect 2 "unknown rate 'double', expected frame or field" -- "$tool" --rate double in out
expect 2 "unknown value 'some' for --deinterlace, expected interlaced or all" -- "$tool" --deinterlace some in out
expect 2 "bad frame number 'x' for --sheet, expected 1 or more" -- "$tool" --sheet x in out.png
for count in 65 -1 x 1000 ''; do
  expect 2 "bad thread count '$count' for --threads, expected 0 to 64" -- "$tool" --threads "$count" in out
done
# The library's threads change no byte of the output (planar and mc slice 64x48 frames).
for mode in planar mc; do
  "$tool" -q -m "$mode" --threads 1 "$work/long.y4m" "$work/one-thread.y4m" &&
    "$tool" -q -m "$mode" -j 3 --rate field "$work/long.y4m" "$work/three-field.y4m" &&
    "$tool" -q -m "$mode" -j 1 --rate field "$work/long.y4m" "$work/one-field.y4m" &&
    "$tool" -q -m "$mode" --threads=0 "$work/long.y4m" "$work/all-cores.y4m" &&
    cmp -s "$work/one-thread.y4m" "$work/all-cores.y4m" && cmp -s "$work/one-field.y4m" "$work/three-field.y4m" &&
    pass || fail "--threads changed the $mode output"
done
expect 2 "--sheet needs an INPUT and an OUTPUT.png" -- "$tool" --sheet 3 in
expect 0 "wrote $work/sheet.png: frame 2 as it came and through 8 outputs" -- "$tool" --sheet 2 "$work/in.y4m" "$work/sheet.png"
[[ "$(head -c 8 "$work/sheet.png" | od -An -tx1 | tr -d ' ')" == 89504e470d0a1a0a ]] && pass || fail "--sheet wrote no PNG"
expect 2 "option '--mode' needs a value" -- "$tool" in out --mode
expect 2 "bad size '720by576'" -- "$tool" --size 720by576 in out
expect 2 "no INPUT given" -- "$tool"
expect 2 "unexpected argument 'c'" -- "$tool" a b c
expect 2 "--demo takes no INPUT or OUTPUT" -- "$tool" --demo "$work/demo" a
expect 1 "cannot open input '$work/none.y4m'" -- "$tool" "$work/none.y4m" "$work/out.y4m"
expect 1 "frame width 1073741818 is too large: its packed lines of 2147483648 bytes exceed the library's limit" -- "$tool" -m weave -s 1073741818x1 "$work/in.y4m" "$work/o"
expect 1 "frame size 2x1073741824 exceeds the library's limit" -- "$tool" -m weave -s 2x1073741824 "$work/in.y4m" "$work/o"
# Sizes whose products overflow 32 bits: a header alone, and a raw size.
printf 'YUV4MPEG2 W2147483647 H2 C420jpeg\n' >"$work/wide.y4m"
expect 1 "frame width 2147483647 is too large: " -- "$tool" --mode bypass "$work/wide.y4m" "$work/o.y4m"
expect 1 "frame width 2147483647 is too large: " -- "$tool" --mode bypass --size 2147483647x2 --format yuv420p "$work/in.y4m" "$work/o"
expect 1 "width 63 is odd: packed uyvy422 needs an even width" -- "$tool" -m line -s 63x48 -f uyvy422 "$work/in.y4m" "$work/o"
expect 2 "bad size '2147483648x2'" -- "$tool" -s 2147483648x2 "$work/in.y4m" "$work/o"
expect 1 "mode 'planar' needs a width" -- "$tool" --size 40x48 "$work/in.y4m" "$work/out.yuv"
# A YUV4MPEG2 stream given --size leaves no output behind.
rm -f "$work/out.yuv"
expect 1 "the input is a YUV4MPEG2 stream: leave out --size" -- "$tool" --size 64x48 "$work/in.y4m" "$work/out.yuv"
[[ ! -e "$work/out.yuv" ]] && pass || fail "--size on a YUV4MPEG2 stream left an output"
head -c 100000 /dev/urandom >"$work/in.yuv"
expect 1 "the input's 100000 bytes are not a whole number of 64x48 yuyv422 frames of 6144 bytes" -- "$tool" -s 64x48 "$work/in.yuv" "$work/o.yuv"
# From a pipe the size is not known before the end.
err="$(head -c 100000 "$work/in.yuv" | "$tool" -s 64x48 - "$work/o.yuv" 2>&1)"
# Raw frames say nothing of their field order: one warning line, then the error.
[[ "$err" == "deinterlace: raw input: top field first assumed; use --field-order bff for DV"$'\n'"deinterlace: frame 17 is truncated: 1696 of 6144 bytes; the 16 frames before it were written" ]] &&
  pass || fail "truncated raw pipe: $err"
expect 1 "not a YUV4MPEG2 stream (the input does not start with \"YUV4MPEG2 \"); for raw input give --size WxH" -- "$tool" "$work/in.yuv" "$work/o.yuv"
expect 0 "3 frames 64x48 (3 deinterlaced, 0 passed untouched), mode pixel" -- "$tool" -m 6 "$work/in.y4m" "$work/out.y4m"
expect 0 "deinterlace: 1 frame 64x48 (1 deinterlaced, 0 passed untouched), mode planar, top field first: " -- "$tool" "$work/one.y4m" "$work/out.y4m"
# Field rate: two frames out per frame in, at twice the frame rate.
expect 0 "120 frames 64x48 at field rate (60 frames in: 60 deinterlaced, 0 passed untouched), mode planar, bottom field first" -- \
  "$tool" --rate field --field-order bff "$work/long.y4m" "$work/out.y4m"
[[ "$(head -n 1 "$work/out.y4m")" == "YUV4MPEG2 W64 H48 F50:1 Ip A1:1 C422" &&
   $(stat -c %s "$work/out.y4m") -eq $((37 + 120 * (6 + 6144))) ]] && pass || fail "field rate output: $(head -n 1 "$work/out.y4m")"
# A doubled rate that does not fit the header's numbers is refused; every header written is read back.
sed '1s/F25:1/F4294967295:1/' "$work/in.y4m" >"$work/fast.y4m"
expect 1 "the frame rate 'F4294967295:1' times 2 is 8589934590:1 in lowest terms" -- "$tool" --rate field "$work/fast.y4m" "$work/out.y4m"
sed '1s/F25:1/F4294967295:2/' "$work/in.y4m" >"$work/fast.y4m"
if "$tool" -q --rate field "$work/fast.y4m" "$work/fast2.y4m" && [[ "$(head -n 1 "$work/fast2.y4m")" == *" F4294967295:1 "* ]] &&
   "$tool" -q "$work/fast2.y4m" "$work/out.y4m"; then pass; else fail "doubled rate 4294967295:2 not read back"; fi
expect 0 "3 frames 64x48 (3 deinterlaced, 0 passed untouched), mode pixel, each mode's own field" -- "$tool" -m pixel --field-order mode "$work/in.y4m" "$work/out.y4m"
# A first frame cut short leaves an existing output as it was.
head -c 3000 "$work/in.y4m" >"$work/short.y4m"
echo "old output" >"$work/old.y4m"
expect 1 "frame 1 is truncated: 2957 of 6144 bytes" -- "$tool" "$work/short.y4m" "$work/old.y4m"
[[ "$(cat "$work/old.y4m")" == "old output" ]] && pass || fail "a truncated frame 1 changed the output"
expect 1 "cannot read input '$work': Is a directory" -- "$tool" "$work" "$work/out.y4m"
expect 0 "3 frames 64x48 (3 deinterlaced, 0 passed untouched), mode line" -- "$tool" --mode=0x20000002 "$work/in.y4m" "$work/out.y4m"

# Standard input to standard output, in the input's size and with a progressive header.
if "$tool" -q - - <"$work/in.y4m" >"$work/piped.y4m" 2>"$work/err"; then
  [[ ! -s "$work/err" ]] || fail "--quiet printed: $(cat "$work/err")"
  [[ $(stat -c %s "$work/piped.y4m") -eq $(stat -c %s "$work/in.y4m") ]] || fail "piped output size differs"
  [[ "$(head -n 1 "$work/piped.y4m")" == "YUV4MPEG2 W64 H48 F25:1 Ip A1:1 C422" ]] || fail "piped header"
  cmp -s <("$tool" -q "$work/in.y4m") "$work/piped.y4m" || fail "file and pipe outputs differ"
  pass
else
  fail "stdin to stdout: $(cat "$work/err")"
fi

# A reader that stops early ends the run cleanly.
"$tool" "$work/long.y4m" - 2>"$work/err" | head -c 1000 >/dev/null
rc=${PIPESTATUS[0]}
if [[ $rc -eq 0 && "$(cat "$work/err")" == *"the output was closed after"* ]]; then pass
else fail "closed pipe: exit $rc, $(cat "$work/err")"; fi

# Closed standard streams: the output never lands on descriptor 2 with the messages, and
# a closed standard output or input is named as such.
"$tool" -q "$work/long.y4m" "$work/ref.y4m"
"$tool" "$work/long.y4m" "$work/out.y4m" 2>&-; rc=$?
[[ $rc -eq 0 ]] && cmp -s "$work/ref.y4m" "$work/out.y4m" && pass || fail "with standard error closed: exit $rc, output differs"
err="$("$tool" "$work/in.y4m" - 2>&1 >&-)"; rc=$?
[[ $rc -eq 2 && "$err" == *"standard output is closed"* ]] && pass || fail "closed standard output: $rc $err"
err="$("$tool" - "$work/out.y4m" 2>&1 <&-)"; rc=$?
[[ $rc -eq 2 && "$err" == *"standard input is closed"* ]] && pass || fail "closed standard input: $rc $err"

# A full disk and a file size limit end the run with the count of frames written.
expect 1 "cannot write output '/dev/full': No space left on device; no frame was written" -- "$tool" "$work/in.y4m" /dev/full
err="$(ulimit -f 20; "$tool" "$work/long.y4m" "$work/out.y4m" 2>&1)"; rc=$?
[[ $rc -eq 1 && "$err" == "deinterlace: cannot write output '$work/out.y4m': File too large; the 3 frames before it were written" ]] &&
  pass || fail "file size limit: exit $rc, $err"

# Never over its own input: not by name, not through a redirection of both streams.
cp "$work/in.y4m" "$work/keep.y4m"
expect 2 "is the input: refusing to overwrite it" -- "$tool" "$work/in.y4m" "$work/in.y4m"
"$tool" - - <"$work/in.y4m" >>"$work/in.y4m" 2>"$work/err"; rc=$?
if [[ $rc -eq 2 && "$(cat "$work/err")" == *"refusing to overwrite"* ]]; then pass
else fail "stdin and stdout on one file: exit $rc, $(cat "$work/err")"; fi
cmp -s "$work/in.y4m" "$work/keep.y4m" && pass || fail "the input was changed"

# Progress only when standard error is a terminal.
"$tool" "$work/long.y4m" "$work/out.y4m" 2>"$work/err"
if grep -q '\[#' "$work/err"; then fail "progress bar drawn into a file"; else pass; fi
# on_tty COLUMNS COMMAND: runs COMMAND on a terminal of that width; the terminal's bytes
# go to $work/tty, its progress lines (every redraw, escapes removed) to $work/lines.
on_tty() {
  script -qec "stty cols $1; $2" /dev/null </dev/null >"$work/tty" 2>&1
  tr '\r' '\n' <"$work/tty" | sed 's/\x1b\[K//g' | grep -E '^\[|fps, ' | grep -v '^deinterlace:' >"$work/lines"
}
# Every redraw fits the width with its last column free, so nothing wraps.
fits() { awk -v max=$(($1 - 1)) 'length > max { bad = 1 } END { exit bad }' "$work/lines"; }
if command -v script >/dev/null; then
  for cols in 40 120; do
    # A file: the frame count is known, a bar.
    on_tty "$cols" "'$tool' '$work/long.y4m' '$work/out.y4m'"
    if grep -q '^\[#*\] 100% 60/60 frames$' "$work/lines" && fits "$cols" && grep -q '60 frames 64x48' "$work/tty"
    then pass; else fail "bar at $cols columns: $(cat -v "$work/tty")"; fi
    # A pipe: the frames so far, the rate and the time.
    on_tty "$cols" "cat '$work/long.y4m' | '$tool' - '$work/out.y4m'"
    if grep -Eq '^[0-9]+ frames?, [0-9.]+ fps, 0:[0-9]{2} elapsed$' "$work/lines" && fits "$cols" &&
       ! grep -q '/60 frames' "$work/tty"; then pass
    else fail "pipe progress at $cols columns: $(cat -v "$work/tty")"; fi
  done
  # Too narrow for a bar: the count alone, still within the width.
  on_tty 20 "'$tool' '$work/long.y4m' '$work/out.y4m'"
  if grep -q '^100% 60/60 frames$' "$work/tty" || tr '\r' '\n' <"$work/tty" | sed 's/\x1b\[K//g' | grep -q '^100% 60/60 frames$'
  then pass; else fail "progress at 20 columns: $(cat -v "$work/tty")"; fi
  script -qec "'$tool' --no-progress '$work/long.y4m' '$work/out.y4m'" /dev/null </dev/null >"$work/tty" 2>&1
  if grep -q 'frames \[' "$work/tty" || grep -q '/60 frames' "$work/tty"; then fail "--no-progress drew a bar"; else pass; fi
  # Video never goes to, or comes from, a terminal: standard streams or named ones.
  script -qec "'$tool' '$work/in.y4m'; echo \"status \$?\"" /dev/null </dev/null >"$work/tty" 2>&1
  if grep -q 'refusing to write video to a terminal' "$work/tty" && grep -q 'status 2' "$work/tty"; then pass
  else fail "video written to a terminal: $(cat -v "$work/tty")"; fi
  script -qec "'$tool' '$work/in.y4m' /dev/tty; echo \"status \$?\"" /dev/null </dev/null >"$work/tty" 2>&1
  if grep -q "refusing to write video to the terminal '/dev/tty'" "$work/tty" && grep -q 'status 2' "$work/tty" &&
     ! grep -q 'YUV4MPEG2' "$work/tty"; then pass
  else fail "video written to /dev/tty: $(cat -v "$work/tty")"; fi
  script -qec "'$tool' - '$work/out.y4m'; echo \"status \$?\"" /dev/null </dev/null >"$work/tty" 2>&1
  if grep -q 'refusing to read video from a terminal' "$work/tty" && grep -q 'status 2' "$work/tty"; then pass
  else fail "video read from a terminal: $(cat -v "$work/tty")"; fi
  script -qec "'$tool' /dev/tty '$work/out.y4m'; echo \"status \$?\"" /dev/null </dev/null >"$work/tty" 2>&1
  if grep -q "refusing to read video from the terminal '/dev/tty'" "$work/tty" && grep -q 'status 2' "$work/tty"; then pass
  else fail "video read from /dev/tty: $(cat -v "$work/tty")"; fi
else
  [[ -n "${CI:-}" ]] && fail "script(1) is missing (bsdutils)"
fi

# The demo writes its files.
if "$tool" --demo "$work/demo" >"$work/demo.txt" 2>&1 && [[ -s "$work/demo/contact_sheet.png" ]] &&
   [[ $(ls "$work/demo"/*.png | wc -l) -eq 9 ]] && grep -q '^planar ' "$work/demo/psnr.txt"; then pass
else fail "demo: $(cat "$work/demo.txt")"; fi
: >"$work/file"
expect 1 "cannot create the directory" -- "$tool" --demo "$work/file"

finish
