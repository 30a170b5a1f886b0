#!/usr/bin/env bash
# The command line of `deinterlace` as a user meets it: options and their errors, pipes
# on standard input and output, a reader that closes the pipe early, the progress bar on
# a terminal only, and refusing to write over its input.
set -uo pipefail
tool="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
passed=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { passed=$((passed + 1)); }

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

expect 0 "" -- "$tool" --help
expect 2 "unknown option '--frobnicate' (try --help)" -- "$tool" --frobnicate in out
expect 2 "unknown option '-z'" -- "$tool" -z in out
expect 2 "unknown mode 'fast'" -- "$tool" --mode fast in out
expect 2 "option '--mode' needs a value" -- "$tool" in out --mode
expect 2 "bad size '720by576'" -- "$tool" --size 720by576 in out
expect 2 "no INPUT given" -- "$tool"
expect 2 "unexpected argument 'c'" -- "$tool" a b c
expect 2 "--demo takes no INPUT or OUTPUT" -- "$tool" --demo "$work/demo" a
expect 1 "cannot open input '$work/none.y4m'" -- "$tool" "$work/none.y4m" "$work/out.y4m"
expect 1 "frame size 1073741818x1 exceeds the library's limit" -- "$tool" -m weave -s 1073741818x1 "$work/in.y4m" "$work/o"
expect 2 "bad size '2147483648x2'" -- "$tool" -s 2147483648x2 "$work/in.y4m" "$work/o"
expect 1 "mode 'planar' needs a width" -- "$tool" --size 40x48 "$work/in.y4m" "$work/out.yuv"
expect 1 "the input is a YUV4MPEG2 stream: leave out --size" -- "$tool" --size 64x48 "$work/in.y4m" "$work/out.yuv"
head -c 100000 /dev/urandom >"$work/in.yuv"
expect 1 "frame 17 is truncated: 1696 of 6144 bytes; the 16 frames before it" -- "$tool" -s 64x48 "$work/in.yuv" "$work/o.yuv"
expect 1 "not a YUV4MPEG2 stream (the input does not start with \"YUV4MPEG2 \"); for raw yuyv422 input give --size WxH" -- "$tool" "$work/in.yuv" "$work/o.yuv"
expect 0 "3 frames 64x48, mode pixel" -- "$tool" -m 6 "$work/in.y4m" "$work/out.y4m"
expect 0 "3 frames 64x48, mode line" -- "$tool" --mode=0x20000002 "$work/in.y4m" "$work/out.y4m"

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

# Never over its own input: not by name, not through a redirection of both streams.
cp "$work/in.y4m" "$work/keep.y4m"
expect 2 "is the input: refusing to overwrite it" -- "$tool" "$work/in.y4m" "$work/in.y4m"
"$tool" - - <"$work/in.y4m" >>"$work/in.y4m" 2>"$work/err"; rc=$?
if [[ $rc -eq 2 && "$(cat "$work/err")" == *"refusing to overwrite"* ]]; then pass
else fail "stdin and stdout on one file: exit $rc, $(cat "$work/err")"; fi
cmp -s "$work/in.y4m" "$work/keep.y4m" && pass || fail "the input was changed"

# Progress only when standard error is a terminal and the frame count is known.
"$tool" "$work/long.y4m" "$work/out.y4m" 2>"$work/err"
if grep -q '\[#' "$work/err"; then fail "progress bar drawn into a file"; else pass; fi
if command -v script >/dev/null; then
  script -qec "'$tool' '$work/long.y4m' '$work/out.y4m'" /dev/null </dev/null >"$work/tty" 2>&1
  if grep -q '60/60 frames' "$work/tty" && grep -q '60 frames 64x48' "$work/tty"; then pass
  else fail "no progress bar on a terminal: $(cat -v "$work/tty")"; fi
  script -qec "'$tool' --no-progress '$work/long.y4m' '$work/out.y4m'" /dev/null </dev/null >"$work/tty" 2>&1
  if grep -q 'frames \[' "$work/tty" || grep -q '/60 frames' "$work/tty"; then fail "--no-progress drew a bar"; else pass; fi
  # Video never goes to, or comes from, a terminal.
  script -qec "'$tool' '$work/in.y4m'; echo \"status \$?\"" /dev/null </dev/null >"$work/tty" 2>&1
  if grep -q 'refusing to write video to a terminal' "$work/tty" && grep -q 'status 2' "$work/tty"; then pass
  else fail "video written to a terminal: $(cat -v "$work/tty")"; fi
  script -qec "'$tool' - '$work/out.y4m'; echo \"status \$?\"" /dev/null </dev/null >"$work/tty" 2>&1
  if grep -q 'refusing to read video from a terminal' "$work/tty" && grep -q 'status 2' "$work/tty"; then pass
  else fail "video read from a terminal: $(cat -v "$work/tty")"; fi
  # From a pipe the count is unknown: no bar.
  script -qec "cat '$work/long.y4m' | '$tool' - '$work/out.y4m'" /dev/null </dev/null >"$work/tty" 2>&1
  if grep -q '/60 frames' "$work/tty"; then fail "progress bar without a known count"; else pass; fi
fi

# The demo writes its files.
if "$tool" --demo "$work/demo" >"$work/demo.txt" 2>&1 && [[ -s "$work/demo/contact_sheet.png" ]] &&
   [[ $(ls "$work/demo"/*.png | wc -l) -eq 8 ]] && grep -q '^planar ' "$work/demo/psnr.txt"; then pass
else fail "demo: $(cat "$work/demo.txt")"; fi
: >"$work/file"
expect 1 "cannot create the directory" -- "$tool" --demo "$work/file"

echo "$passed passed, $failures failed"
[[ $failures -eq 0 ]]
