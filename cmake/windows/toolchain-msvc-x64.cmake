# SPDX-License-Identifier: MIT
# Cross-compiles for 64-bit Windows with the Microsoft C++ ABI using Debian's clang and
# lld-link. Windows headers and import libraries come from MinGW-w64; no C++ runtime
# library is linked, so the code is built without exceptions and RTTI.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(VP_WIN_TARGET x86_64-pc-windows-msvc)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${VP_WIN_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${VP_WIN_TARGET})
set(CMAKE_LINKER lld-link)
# CMake's compiler checks only compile: a link needs the project's own rules, since
# there is no default C runtime to link against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(VP_MINGW_ROOT /usr/x86_64-w64-mingw32 CACHE PATH "MinGW-w64 headers and import libraries")
file(GLOB _vp_gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/x86_64-w64-mingw32/*-win32)
if(NOT _vp_gcc_dirs OR NOT EXISTS ${VP_MINGW_ROOT}/lib/libmsvcrt.a)
  message(FATAL_ERROR "MinGW-w64 is missing: install the packages of scripts/packages/windows.txt")
endif()
list(SORT _vp_gcc_dirs COMPARE NATURAL ORDER DESCENDING)
list(GET _vp_gcc_dirs 0 _vp_gcc_dir)
set(VP_MINGW_GCC_DIR ${_vp_gcc_dir} CACHE PATH "MinGW-w64 GCC folder: C++ headers and libgcc")
set(VP_MINGW_CXX_INCLUDE ${VP_MINGW_GCC_DIR}/include/c++ CACHE PATH "MinGW-w64 C++ headers")
