#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The quality measurement (bench/quality) on tiny clips it makes: every mode of the command
# and every peer run at field rate, each output checked to line up with its field time (a
# still clip and a pan), and the modes that weave still content checked to get every still
# pixel right, without flicker, beside moving content. A few seconds; the full measurement
# is bench/quality/run.sh.
# Environment (from scripts/test.sh): VP_ROOT, VP_OUT.
set -euo pipefail
root="${VP_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
out="${VP_OUT:-$root/out}"
work="$out/quality-smoke"
exact=block,pixel,mc  # those the command has

rm -rf "$work"
/usr/bin/python3 "$root/bench/quality/quality.py" --tool "$out/release/tools/deinterlace" --sizes 160x96 \
  --pictures 12 --clips photo-pan,stripes-window,text-window,cuts --work "$work" --expect-still-exact "$exact" \
  -j 3 >"$work.md"
echo "quality: every contender's outputs at their field times; still pixels exact for those of $exact it has ($work.md)"
