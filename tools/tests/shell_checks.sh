# SPDX-License-Identifier: MIT
# Sourced by the command's shell tests: a scratch folder removed on exit, the pass and
# fail counts, the closing line, and the check that ffmpeg is there for the tests that
# make their media with it (a skip, status 77, outside CI; a failure in CI).
set -uo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
passed=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { passed=$((passed + 1)); }
# The closing line the test runner reads, and the status.
finish() {
  echo "$passed passed, $failures failed"
  [[ $failures -eq 0 ]]
}
need_ffmpeg() {
  if ! command -v ffmpeg >/dev/null || ! command -v ffprobe >/dev/null; then
    echo "ffmpeg is not installed (scripts/setup.sh installs it)"
    [[ -n "${CI:-}" ]] && exit 1
    exit 77
  fi
}
