#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows DLL: cross-builds it (Microsoft C++ ABI), records replay scripts with the
# Linux release build, and replays them under Wine through the host program, which also
# checks the DLL's tables, its load entry point, the destructor slot and a run of two
# threads on one processor. Fails on any difference.
# Environment (from scripts/test.sh): VP_ROOT, VP_OUT, VP_JOBS.
set -euo pipefail
root="${VP_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
out="${VP_OUT:-$root/out}"
win="$out/windows"

generator="$out/release/tests/windows/vp_replay_generator"
if [[ ! -x "$generator" ]]; then
  echo "50-windows: $generator is missing; the release build makes it" >&2
  exit 1
fi

bash "$root/scripts/build_windows.sh" "$win"

rm -rf "$win/replay"
"$generator" "$win/replay"

echo "50-windows: starting the Wine prefix"
source "$root/scripts/wine_prefix.sh"

# The host's last line must be its verdict: a run that ends any other way fails too.
replay() {  # description, host, extra arguments
  local log="$win/replay-$1.log"
  echo "50-windows: replaying under Wine ($1)"
  local rc=0
  (cd "$win" && timeout 600 wine "$2" replay "${@:3}") >"$log" 2>&1 || rc=$?
  cat "$log"
  if ((rc != 0)) || [[ "$(tail -n 1 "$log" | tr -d '\r')" != "PASS: 0 failure(s)" ]]; then
    echo "50-windows: the replay under Wine failed (exit status $rc)" >&2
    return 1
  fi
}
replay simd vp_host_replay.exe
replay scalar vp_host_replay.exe 'scalar\VideoProcessor.dll'
replay import-library vp_host_replay_linked.exe VideoProcessor.dll
