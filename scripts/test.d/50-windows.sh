#!/usr/bin/env bash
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

# A fresh Wine prefix of our own, removed afterwards together with its server.
prefix="$(mktemp -d "${TMPDIR:-/tmp}/vp-wine.XXXXXX")"
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT

echo "50-windows: starting the Wine prefix"
timeout 180 wineboot --init >/dev/null 2>&1 || timeout 180 wine wineboot --init >/dev/null 2>&1
timeout 60 wineserver -w || true

cd "$win"
echo "50-windows: replaying under Wine (SSE2/SSE3 kernels)"
timeout 600 wine vp_host_replay.exe replay
echo "50-windows: replaying under Wine (scalar kernels)"
timeout 600 wine vp_host_replay.exe replay 'scalar\VideoProcessor.dll'
