#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds VideoProcessor.dll for 64-bit Windows with the Microsoft C++ ABI (clang,
# lld-link, MinGW-w64's headers and import libraries) and the Windows replay host
# (MinGW-w64 g++), then checks the DLL's tables with llvm-readobj.
#
# Usage: scripts/build_windows.sh [output folder]   (default: out/windows)
# The folder receives VideoProcessor.dll, its import library VideoProcessor.lib,
# the test hosts vp_host_replay.exe and vp_host_replay_linked.exe, and in scalar/ the
# same DLL with the scalar kernels alone.
# Packages: scripts/packages/windows.txt.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/out/windows}"
jobs="${VP_JOBS:-$(nproc)}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

# The DLL: the library's sources under the Microsoft-ABI toolchain; once with the SIMD
# kernels (out/) and once with the scalar kernels alone (out/scalar/).
build_dll() {  # build folder, destination folder, VP_ENABLE_SIMD
  cmake -S "$root/cmake/windows" -B "$1" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows/toolchain-msvc-x64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVP_ENABLE_SIMD="$3" >/dev/null
  cmake --build "$1" -j "$jobs"
  mkdir -p "$2"
  cp "$1/VideoProcessor.dll" "$1/VideoProcessor.lib" "$2/"
}
build_dll "$out/dll-build" "$out" ON
build_dll "$out/dll-build-scalar" "$out/scalar" OFF

# The host: a plain MinGW-w64 program that calls the DLL by slot, as a Microsoft-built
# host does; one that loads the DLL, one linked against its import library. Linked
# statically so that they need no MinGW runtime DLLs under Wine.
build_host() {  # output, extra arguments
  x86_64-w64-mingw32-g++-win32 -std=c++17 -O2 -Wall -Wextra -Werror -static \
    -I"$root/tests/windows" "$root/tests/windows/host_replay.cpp" "${@:2}" -o "$1"
}
build_host "$out/vp_host_replay.exe"
build_host "$out/vp_host_replay_linked.exe" -DVP_IMPLICIT_LINK "$out/VideoProcessor.lib"

# The tables, as the linker wrote them.
check_tables() {  # DLL, its build folder
  local tables exports imports obj fail=0
  tables="$(llvm-readobj --coff-exports --coff-imports "$1")"
  exports="$(sed -n '/^Export {/,/^}/p' <<<"$tables" | sed -n 's/^ *Name: \(.\+\)$/\1/p' | sort -u)"
  imports="$(sed -n '/^Import {/,/^}/p' <<<"$tables" | sed -n 's/^ *Name: \(.\+\)$/\1/p' | tr 'A-Z' 'a-z' | sort -u)"
  if [[ "$exports" != "CreateVideoProcessor" ]]; then
    echo "build_windows: $1 exports: ${exports//$'\n'/, } (expected CreateVideoProcessor alone)" >&2
    fail=1
  fi
  if [[ "$imports" != $'kernel32.dll\nmsvcrt.dll' ]]; then
    echo "build_windows: $1 imports from: ${imports//$'\n'/, } (expected kernel32.dll and msvcrt.dll)" >&2
    fail=1
  fi
  # The Microsoft table: one scalar deleting destructor for the processor class.
  obj="$(find "$2" -name 'deinterlace.cpp.obj' | head -n 1)"
  # The symbols read whole: grep -q stopping early would break llvm-nm's pipe under pipefail.
  if [[ -z "$obj" ]] || ! grep -q ' ??_GCPelkDeinterlace@@UEAAPEAXI@Z$' <<<"$(llvm-nm "$obj")"; then
    echo "build_windows: no Microsoft scalar deleting destructor for CPelkDeinterlace in $2" >&2
    fail=1
  fi
  ((fail == 0)) && echo "build_windows: $1 (exports CreateVideoProcessor; imports kernel32.dll, msvcrt.dll)"
  return "$fail"
}
check_tables "$out/VideoProcessor.dll" "$out/dll-build"
check_tables "$out/scalar/VideoProcessor.dll" "$out/dll-build-scalar"
