# SPDX-License-Identifier: MIT
# Sourced by the scripts that run the Windows DLL under Wine: a fresh Wine prefix of our own,
# booted and waited for, removed on exit together with its server.
prefix="$(mktemp -d "${TMPDIR:-/tmp}/vp-wine.XXXXXX")"
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT
timeout 180 wineboot --init >/dev/null 2>&1 || timeout 180 wine wineboot --init >/dev/null 2>&1
timeout 60 wineserver -w || true
