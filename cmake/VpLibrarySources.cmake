# The library's sources, shared by the native build and the Windows cross-build: every
# .cpp under the library folder, the SIMD kernels left out when VP_ENABLE_SIMD is off.
# Kernels that use the SSE3 unaligned load are compiled for it; the kernel tables call
# them only on processors that have it. Call from the folder that defines the targets,
# since source properties hold per folder.
function(vp_library_sources out_var library_dir)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${library_dir}/*.cpp)
  if(NOT VP_ENABLE_SIMD)
    list(FILTER _sources EXCLUDE REGEX "_(sse[0-9]+|avx2|avx512)\\.cpp$")
  endif()
  foreach(_src IN LISTS _sources)
    if(_src MATCHES "_sse3\\.cpp$")
      set_source_files_properties(${_src} PROPERTIES COMPILE_OPTIONS "-msse3")
    elseif(_src MATCHES "_avx2\\.cpp$")
      set_source_files_properties(${_src} PROPERTIES COMPILE_OPTIONS "-mavx2")
    elseif(_src MATCHES "_avx512\\.cpp$")
      set_source_files_properties(${_src} PROPERTIES COMPILE_OPTIONS "-mavx512f;-mavx512bw")
    endif()
  endforeach()
  set(${out_var} ${_sources} PARENT_SCOPE)
endfunction()
