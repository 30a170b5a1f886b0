#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed library as a user meets it. A release build configured for /usr is
#   1. installed into a temporary prefix: the files are checked, examples/ is built as an
#      outside project twice (CMake package, pkg-config) and run, and the installed
#      command and GStreamer element are run from that prefix;
#   2. packed into Debian packages with CPack, installed with dpkg, the installed command,
#      element and development files used, and the packages removed again.
# Environment (from scripts/test.sh): VP_ROOT, VP_OUT, VP_JOBS.
set -euo pipefail
root="${VP_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
out="${VP_OUT:-$root/out}"
jobs="${VP_JOBS:-$(nproc)}"
build="$out/package"

say() { echo "20-install: $*"; }
fail() { echo "20-install: FAILED: $*" >&2; exit 1; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/vp-install.XXXXXX")"
packages=()  # the names of the packages, once dpkg has installed them
as_root=()
cleanup() {
  if ((${#packages[@]})); then
    say "removing the packages"
    "${as_root[@]}" dpkg --purge "${packages[@]}" >/dev/null || echo "20-install: could not remove the packages" >&2
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
# The plugin file gst-inspect-1.0 loaded the element from, with links resolved. GStreamer
# keeps its plugin registry in this run's scratch folder, not in the user's cache.
element_file() {  # registry name, gst-inspect-1.0 environment...
  local registry="$scratch/$1.bin"; shift
  env "$@" GST_REGISTRY="$registry" gst-inspect-1.0 vpdeinterlace >"$registry.txt" \
    || fail "gst-inspect-1.0 does not find the element ($registry.txt)"
  readlink -f "$(sed -n 's/^ *Filename *//p' "$registry.txt")"
}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVP_WERROR=ON -DCMAKE_INSTALL_PREFIX=/usr \
  -DVP_BUILD_TESTS=OFF -DVP_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
libdir="$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")"
gst_plugin=""
if [[ -e "$build/gst/libgstvpdeinterlace.so" ]]; then
  gst_plugin="$libdir/gstreamer-1.0/libgstvpdeinterlace.so"
elif [[ -n "${CI:-}" ]]; then
  fail "the GStreamer element was not built"
fi

# --- 1. a temporary prefix -----------------------------------------------------------
prefix="$scratch/prefix"
say "installing into a temporary prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
expected=(include/VideoProcessor/VideoProcessor.h include/VideoProcessor/VideoProcessorHost.h "$libdir/libVideoProcessor.so" "$libdir/libVideoProcessor.so.1"
          "$libdir/cmake/VideoProcessor/VideoProcessorConfig.cmake"
          "$libdir/cmake/VideoProcessor/VideoProcessorConfigVersion.cmake"
          "$libdir/pkgconfig/videoprocessor.pc" bin/deinterlace share/man/man1/deinterlace.1.gz
          share/doc/libvideoprocessor1/copyright share/doc/libvideoprocessor-dev/copyright
          share/doc/videoprocessor-tools/copyright $gst_plugin)
for file in "${expected[@]}"; do
  [[ -e "$prefix/$file" ]] || fail "cmake --install did not install $file"
done
soname="$(readelf -d "$prefix/$libdir/libVideoProcessor.so.1" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')"
[[ "$soname" == libVideoProcessor.so.1 ]] || fail "the library's SONAME is '$soname', not libVideoProcessor.so.1"
exports="$(nm -D --defined-only "$prefix/$libdir/libVideoProcessor.so.1" | awk '$2 ~ /^[A-Z]$/ {print $3}')"
[[ "$exports" == CreateVideoProcessor ]] || fail "the library exports more than CreateVideoProcessor: $exports"
grep -q '^prefix='"$prefix"'$' "$prefix/$libdir/pkgconfig/videoprocessor.pc" \
  || fail "videoprocessor.pc does not name the install prefix $prefix"
# Every option of the command is in its man page.
man_text="$(zcat "$prefix/share/man/man1/deinterlace.1.gz")"
for option in $("$prefix/bin/deinterlace" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -qF -- "${option//-/\\-}" <<<"$man_text" || fail "the man page lacks $option"
done
[[ -z "$gst_plugin" || -e "$prefix/share/doc/gstreamer1.0-vpdeinterlace/copyright" ]] \
  || fail "cmake --install did not install the element's copyright file"

run_example() {  # how (cmake or pkg-config), extra cmake arguments...
  local how="$1"; shift
  say "examples/ as an outside project, found through $how"
  cmake -S "$root/examples" -B "$scratch/example-$how" -DVP_EXAMPLE_FIND="$how" "$@" >/dev/null
  cmake --build "$scratch/example-$how" >/dev/null
  local report
  report="$("$scratch/example-$how/example_host")" || fail "the example found through $how failed"
  grep -q '^planar-adaptive ' <<<"$report" || fail "the example found through $how printed no planar result"
  # Each mode that rebuilds the other field comes closer to the picture than the woven fields.
  awk '$1 == "bypass" { bypass = $2 } $1 ~ /-(interpolate|adaptive|compensated)$/ { n++; if ($2 <= bypass) bad = bad " " $1 }
       END { if (n < 5 || bad != "") { print "the example ranks" (bad == "" ? " too few modes" : bad) " at or below bypass"; exit 1 } }' \
    <<<"$report" >&2 || fail "the example found through $how ranks the modes wrongly"
}
run_example cmake -DCMAKE_PREFIX_PATH="$prefix"
PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" run_example pkg-config

say "the installed command, from the prefix"
env -u LD_LIBRARY_PATH "$prefix/bin/deinterlace" --demo "$scratch/demo-prefix" >/dev/null
[[ -s "$scratch/demo-prefix/contact_sheet.png" ]] || fail "the installed command's demo wrote no contact sheet"
if [[ -n "$gst_plugin" ]]; then
  say "the installed element, from the prefix"
  loaded="$(element_file prefix GST_PLUGIN_PATH="$prefix/$libdir/gstreamer-1.0" GST_PLUGIN_SYSTEM_PATH="")"
  [[ "$loaded" == "$(readlink -f "$prefix/$gst_plugin")" ]] || fail "the element was loaded from '$loaded'"
fi

# --- 2. the Debian packages ----------------------------------------------------------
say "building the Debian packages"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "CPack failed"; }
if grep -qi 'warning' "$scratch/cpack.log"; then cat "$scratch/cpack.log"; fail "CPack warned"; fi
mapfile -t debs < <(ls "$build"/*.deb)
want=4
[[ -n "$gst_plugin" ]] || want=3
((${#debs[@]} == want)) || fail "CPack made ${#debs[@]} packages: ${debs[*]}"
for deb in "${debs[@]}"; do
  package="$(dpkg-deb -f "$deb" Package)"
  # The whole listing first: grep -q would stop reading it, and pipefail would count dpkg-deb's broken pipe.
  listing="$(dpkg-deb -c "$deb")"
  grep -q "/usr/share/doc/$package/copyright\$" <<<"$listing" || fail "$package carries no copyright file"
done
# The runtime package states its library for the packages built against it, and has ldconfig run.
runtime_control="$scratch/runtime-control"
dpkg-deb -e "$build"/libvideoprocessor1_*.deb "$runtime_control"
grep -qx 'libVideoProcessor 1 libvideoprocessor1 (>= [0-9.]*)' "$runtime_control/shlibs" \
  || fail "the runtime package's shlibs file is wrong: $(cat "$runtime_control/shlibs" 2>&1)"
grep -qx 'activate-noawait ldconfig' "$runtime_control/triggers" || fail "the runtime package does not trigger ldconfig"
if [[ $(id -u) -ne 0 ]]; then
  if sudo -n true 2>/dev/null; then
    as_root=(sudo -n)
  else
    say "SKIPPED installing the packages: neither root nor sudo without a password"
    exit 0
  fi
fi
# One run at a time installs the packages on this machine (test runs of several work trees
# may overlap); the lock goes with this shell.
exec 9>"${TMPDIR:-/tmp}/videoprocessor-deb-test.lock"
flock -w 600 9 || fail "another run has held the package test lock for 10 minutes"
for deb in "${debs[@]}"; do
  package="$(dpkg-deb -f "$deb" Package)"
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    # A CI machine may keep them from a run that was stopped; a developer's are left alone.
    [[ -n "${CI:-}" ]] || fail "$package is already installed on this machine; remove it first (dpkg --purge $package)"
    say "$package is installed from an earlier run: it is replaced, then removed"
  fi
done
say "installing ${debs[*]##*/}"
for deb in "${debs[@]}"; do packages+=("$(dpkg-deb -f "$deb" Package)"); done
"${as_root[@]}" dpkg -i "${debs[@]}" >/dev/null

say "the packaged command"
[[ "$(command -v deinterlace)" == /usr/bin/deinterlace ]] || fail "deinterlace is not on the PATH as /usr/bin/deinterlace"
env -u LD_LIBRARY_PATH deinterlace --demo "$scratch/demo-deb" >/dev/null
[[ -s "$scratch/demo-deb/contact_sheet.png" ]] || fail "the packaged command's demo wrote no contact sheet"
man -w deinterlace >/dev/null 2>&1 || [[ -e /usr/share/man/man1/deinterlace.1.gz ]] || fail "no man page for deinterlace"
if [[ -n "$gst_plugin" ]]; then
  say "the packaged element"
  loaded="$(element_file deb -u GST_PLUGIN_PATH -u GST_PLUGIN_SYSTEM_PATH)"
  [[ "$loaded" == "$(readlink -f "/usr/$gst_plugin")" ]] || fail "the packaged element was loaded from '$loaded'"
  GST_REGISTRY="$scratch/deb.bin" gst-launch-1.0 -q videotestsrc num-buffers=8 \
    ! video/x-raw,format=YUY2,width=64,height=32 ! interlace ! vpdeinterlace ! fakesink \
    || fail "a pipeline through the packaged element failed"
fi
say "examples/ against the packaged development files"
cmake -S "$root/examples" -B "$scratch/example-deb" >/dev/null
cmake --build "$scratch/example-deb" >/dev/null
deb_report="$("$scratch/example-deb/example_host")" || fail "the example built on the packages failed"
grep -q '^planar-adaptive ' <<<"$deb_report" || fail "the example built on the packages printed no planar result"
say "passed"
