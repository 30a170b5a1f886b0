#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A long campaign of random host calls against the Windows DLL under Wine: for seed after
# seed, the Linux release build records a script of random calls (every mode, sizes from
# empty to sliced, orders, rates and packings switched mid-stream, thread counts 0 to 7,
# buffer operations, padded, odd, negative and in-place pitches) and the test host replays
# it against the DLL and its scalar build, which must answer identically, byte for byte.
# Both builds must come from the same tree (a newer Linux build records other answers).
# Usage: windows_replay.sh <release build> <windows build> <work folder> <seconds> [first seed] [calls]
set -euo pipefail
release="$(cd "$1" && pwd)"; windows="$(cd "$2" && pwd)"; work="$3"; seconds="$4"
seed="${5:-1}"; calls="${6:-6000}"
mkdir -p "$work"; work="$(cd "$work" && pwd)"
generator="$release/tests/windows/vp_replay_generator"
# The fixed scripts once; each seed's folder links them beside its own random calls.
"$generator" "$work/fixed"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine_prefix.sh"
end=$((SECONDS + seconds)); runs=0; failures=0
while ((SECONDS < end)); do
  dir="$work/seed-$seed"
  mkdir -p "$dir"
  for script in interface modes sequences fields; do ln -sf "$work/fixed/$script.vpr" "$dir/$script.vpr"; done
  "$generator" "$dir" --random "$seed" "$calls"
  failed=0
  for variant in simd scalar; do
    dll=VideoProcessor.dll
    [[ $variant == scalar ]] && dll='scalar\VideoProcessor.dll'
    log="$dir/replay-$variant.log"
    # A replay that fails is run once more: the answers are deterministic, so a fault of
    # the DLL fails again, while a Wine server that went away on a busy machine (an empty
    # log, "wine client error") does not.
    for attempt in 1 2; do
      rc=0
      # Wine's drive Z: is the root folder.
      (cd "$windows" && timeout 600 wine vp_host_replay.exe "Z:${dir//\//\\}" "$dll") >"$log" 2>&1 || rc=$?
      if ((rc == 0)) && [[ "$(tail -n 1 "$log" | tr -d '\r')" == "PASS: 0 failure(s)" ]]; then break; fi
      ((attempt == 1)) && echo "seed $seed, $variant DLL: failed (status $rc); replayed again"
    done
    if ((rc != 0)) || [[ "$(tail -n 1 "$log" | tr -d '\r')" != "PASS: 0 failure(s)" ]]; then
      failed=1
      echo "seed $seed, $variant DLL: FAILED (status $rc), see $log"
    fi
  done
  # A seed that passed is not kept: its script is large and made again from the seed.
  if ((failed == 0)); then rm -rf "$dir"; fi
  failures=$((failures + failed))
  runs=$((runs + 1)); seed=$((seed + 1))
done
echo "windows replay: $runs seeds of $calls calls, $failures failure(s)"
((failures == 0))
