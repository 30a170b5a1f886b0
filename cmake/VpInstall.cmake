# SPDX-License-Identifier: MIT
# What `cmake --install` puts under the prefix, in four components that CPack turns into
# Debian packages:
#   runtime    libVideoProcessor.so.1 (package libvideoprocessor1)
#   dev        the host header and its helper, the libVideoProcessor.so link, the CMake package and the
#              pkg-config file (libvideoprocessor-dev)
#   tools      the deinterlace command and its man page (videoprocessor-tools)
#   gstreamer  the vpdeinterlace element (gstreamer1.0-vpdeinterlace)
include(CMakePackageConfigHelpers)

set(VP_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VideoProcessor)

install(TARGETS VideoProcessor EXPORT VideoProcessorTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/VideoProcessorDll/interface/VideoProcessor.h
              ${PROJECT_SOURCE_DIR}/VideoProcessorDll/interface/VideoProcessorHost.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/VideoProcessor COMPONENT dev)

install(EXPORT VideoProcessorTargets NAMESPACE VideoProcessor::
  DESTINATION ${VP_CMAKE_PACKAGE_DIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package/VideoProcessorConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/VideoProcessorConfig.cmake INSTALL_DESTINATION ${VP_CMAKE_PACKAGE_DIR})
# Same major version, this version or older.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/VideoProcessorConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/VideoProcessorConfig.cmake
              ${PROJECT_BINARY_DIR}/package/VideoProcessorConfigVersion.cmake
  DESTINATION ${VP_CMAKE_PACKAGE_DIR} COMPONENT dev)

# The pkg-config file names the prefix given at install time (`cmake --install --prefix`
# or the package's /usr), not the one the build was configured with.
set(VP_PC_PREFIX "@VP_PC_PREFIX@")
configure_file(${PROJECT_SOURCE_DIR}/cmake/package/videoprocessor.pc.in
  ${PROJECT_BINARY_DIR}/package/videoprocessor.pc.in @ONLY)
install(CODE "
  set(VP_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/package/videoprocessor.pc.in\"
                 \"${PROJECT_BINARY_DIR}/package/videoprocessor.pc\" @ONLY)" COMPONENT dev)
install(FILES ${PROJECT_BINARY_DIR}/package/videoprocessor.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# Installed programs find the library beside them through a relative run path, so an
# installed tree works from any prefix.
if(TARGET deinterlace)
  file(RELATIVE_PATH _vp_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(deinterlace PROPERTIES INSTALL_RPATH "$ORIGIN/${_vp_bin_to_lib}")
  install(TARGETS deinterlace RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  # Debian installs man pages compressed; -n leaves the build time out, so the file is reproducible.
  set(_vp_man ${PROJECT_BINARY_DIR}/package/deinterlace.1.gz)
  add_custom_command(OUTPUT ${_vp_man}
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/docs/deinterlace.1 > ${_vp_man}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/deinterlace.1 VERBATIM)
  add_custom_target(vp_man_page ALL DEPENDS ${_vp_man})
  install(FILES ${_vp_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endif()
if(TARGET gstvpdeinterlace)
  set_target_properties(gstvpdeinterlace PROPERTIES INSTALL_RPATH "$ORIGIN/..")
  install(TARGETS gstvpdeinterlace LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/gstreamer-1.0 COMPONENT gstreamer)
endif()

# Every package carries the license as Debian's copyright file, in its own doc folder.
foreach(_vp_component_package IN ITEMS runtime:libvideoprocessor1 dev:libvideoprocessor-dev
                                       tools:videoprocessor-tools gstreamer:gstreamer1.0-vpdeinterlace)
  string(REPLACE ":" ";" _vp_pair ${_vp_component_package})
  list(GET _vp_pair 0 _vp_component)
  list(GET _vp_pair 1 _vp_package)
  if((_vp_component STREQUAL "tools" AND NOT TARGET deinterlace)
     OR (_vp_component STREQUAL "gstreamer" AND NOT TARGET gstvpdeinterlace))
    continue()
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/package/copyright
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${_vp_package} COMPONENT ${_vp_component})
endforeach()

# Debian packages (the first line of a component description is its summary):
# `cpack -G DEB` in a build configured with -DCMAKE_INSTALL_PREFIX=/usr,
# so that the library and the element land in Debian's multiarch folders.
set(CPACK_PACKAGE_NAME videoprocessor)
set(CPACK_PACKAGE_VENDOR "VideoProcessor developers")
set(CPACK_PACKAGE_CONTACT "VideoProcessor developers <videoprocessor@invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The command and the element need the library of the runtime package, which is not
# installed yet when they are packed: dpkg-shlibdeps finds it in the build.
get_target_property(_vp_library_dir VideoProcessor BINARY_DIR)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${_vp_library_dir})
# The runtime package states its shared library (shlibs) and runs ldconfig (triggers) from
# files of its own: CPack's generated shlibs would also look at the element, a plugin
# without a soname, and warn about it.
configure_file(${PROJECT_SOURCE_DIR}/cmake/package/runtime.shlibs.in
  ${PROJECT_BINARY_DIR}/package/runtime/shlibs @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/package/runtime.triggers
  ${PROJECT_BINARY_DIR}/package/runtime/triggers COPYONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${PROJECT_BINARY_DIR}/package/runtime/shlibs ${PROJECT_BINARY_DIR}/package/runtime/triggers)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvideoprocessor1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvideoprocessor-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME videoprocessor-tools)
set(CPACK_DEBIAN_GSTREAMER_PACKAGE_NAME gstreamer1.0-vpdeinterlace)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "Deinterlacing library for packed YUV 4:2:2 video\n Eight modes, from a plain copy to a motion-compensated one, on YUYV or UYVY\n frames at frame or field rate; kernels for SSE2 to AVX-512 chosen at run\n time; slice threads when the host asks for them.")
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "Deinterlacing library: development files\n The host header and its helper header, the CMake package and the\n pkg-config file.")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
  "Deinterlacing library: the deinterlace command\n Deinterlaces media files through FFmpeg's libraries (audio, subtitles and\n timestamps kept), YUV4MPEG2 and raw 4:2:2 or 4:2:0 video from files or pipes,\n passing progressive frames untouched; draws a contact sheet of a frame through\n every mode.")
set(CPACK_COMPONENT_GSTREAMER_DESCRIPTION
  "Deinterlacing library: the GStreamer element vpdeinterlace\n Deinterlaces YUY2, UYVY, I420, YV12, NV12 and Y42B video, interleaved or one\n field per buffer, in GStreamer pipelines at frame or field rate.")
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_COMPONENT_GSTREAMER_DEPENDS runtime)
include(CPack)
