#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, from Debian's packages, what a job needs. Each list in scripts/packages/ is a
# group, named after its file:
#   core     build the library (cmake, make, g++)
#   tools    the deinterlace command (libpng)
#   tests    the test suites, sanitizers, fuzzing and the tools' tests
#   bench    the benchmarks and the comparison with a peer deinterlacer
#   windows  the cross-built Windows DLL and its tests under Wine
# and any other list there. Usage: scripts/setup.sh [GROUP...]; without a group, every
# list, which is what scripts/test.sh needs. Packages already present are skipped, so a
# prepared machine needs no network.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
lists=()
if (($# == 0)); then
  lists=("$here"/packages/*.txt)
else
  for group in "$@"; do
    if [[ ! "$group" =~ ^[a-z0-9_-]+$ || ! -f "$here/packages/$group.txt" ]]; then
      known="$(cd "$here/packages" && ls -- *.txt | sed 's/\.txt$//' | paste -sd ' ')"
      echo "setup: unknown package group '$group' (groups: $known)" >&2
      exit 2
    fi
    lists+=("$here/packages/$group.txt")
  done
fi
mapfile -t wanted < <(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
