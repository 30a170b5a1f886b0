# SPDX-License-Identifier: MIT
# The library's sources, shared by the native build and the Windows cross-build: the
# portable sources, then one list per instruction-set level with the compile options of
# that level. The kernel table calls a level's kernels only on processors that have it.
# VP_ENABLE_SIMD off leaves every level out. Call from the folder that defines the
# targets, since source properties hold per folder.
function(vp_library_sources out_var library_dir)
  set(_portable
    common/aligned_alloc.cpp
    common/cpu.cpp
    common/platform_lock_posix.cpp
    common/platform_thread.cpp
    common/worker_pool.cpp
    deinterlace/block_adaptive_mode.cpp
    deinterlace/deinterlace.cpp
    deinterlace/factory.cpp
    deinterlace/mode_rows.cpp
    deinterlace/mode_table.cpp
    deinterlace/motion_compensated_mode.cpp
    deinterlace/pixel_adaptive_mode.cpp
    deinterlace/planar_adaptive_mode.cpp
    kernels/dsp.cpp
    kernels/intra/blend_scalar.cpp
    kernels/intra/frame_copy_scalar.cpp
    kernels/intra/line_interpolate_scalar.cpp
    kernels/motion/motion_line_scalar.cpp
    kernels/motion/motion_search_scalar.cpp
    kernels/motion/split_motion_frame_scalar.cpp
    kernels/planar/chroma_interpolate_scalar.cpp
    kernels/planar/luma_interpolate_scalar.cpp
    kernels/planar/pack_planar_frame_scalar.cpp
    kernels/planar/split_packed_frame_scalar.cpp
    kernels/two_frame/block_adaptive_scalar.cpp
    kernels/two_frame/pixel_adaptive_scalar.cpp)
  # x86-64 has SSE2 throughout; its level needs no option.
  set(_sse2_options "")
  set(_sse2
    kernels/x86/dsp_init_x86.cpp
    kernels/x86/blend_sse2.cpp
    kernels/x86/block_adaptive_sse2.cpp
    kernels/x86/frame_copy_sse2.cpp
    kernels/x86/line_interpolate_sse2.cpp
    kernels/x86/motion_line_sse2.cpp
    kernels/x86/motion_search_sse2.cpp
    kernels/x86/pixel_adaptive_sse2.cpp)
  set(_sse3_options -msse3)
  set(_sse3
    kernels/x86/chroma_interpolate_sse3.cpp
    kernels/x86/luma_interpolate_sse3.cpp
    kernels/x86/pack_planar_frame_sse3.cpp
    kernels/x86/split_packed_frame_sse3.cpp)
  set(_avx2_options -mavx2)
  set(_avx2
    kernels/x86/blend_avx2.cpp
    kernels/x86/block_adaptive_avx2.cpp
    kernels/x86/chroma_interpolate_avx2.cpp
    kernels/x86/frame_copy_avx2.cpp
    kernels/x86/line_interpolate_avx2.cpp
    kernels/x86/luma_interpolate_avx2.cpp
    kernels/x86/motion_line_avx2.cpp
    kernels/x86/motion_search_avx2.cpp
    kernels/x86/pack_planar_frame_avx2.cpp
    kernels/x86/pixel_adaptive_avx2.cpp
    kernels/x86/split_packed_frame_avx2.cpp)
  set(_avx512_options -mavx512f -mavx512bw)
  set(_avx512
    kernels/x86/chroma_interpolate_avx512.cpp
    kernels/x86/luma_interpolate_avx512.cpp
    kernels/x86/pack_planar_frame_avx512.cpp)

  set(_levels "")
  if(VP_ENABLE_SIMD)
    set(_levels sse2 sse3 avx2 avx512)
  endif()
  set(_sources "")
  foreach(_src IN LISTS _portable)
    list(APPEND _sources ${library_dir}/${_src})
  endforeach()
  foreach(_level IN LISTS _levels)
    foreach(_src IN LISTS _${_level})
      list(APPEND _sources ${library_dir}/${_src})
      if(_${_level}_options)
        set_source_files_properties(${library_dir}/${_src} PROPERTIES COMPILE_OPTIONS "${_${_level}_options}")
      endif()
    endforeach()
  endforeach()
  set(${out_var} ${_sources} PARENT_SCOPE)
endfunction()
