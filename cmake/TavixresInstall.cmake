# Install rules: the two shared libraries with their SONAME links, the public
# headers under include/tavixres/, the tavix tool, a CMake package
# (find_package(tavixres CONFIG) gives tavixres::tavixres and
# tavixres::tavkernn) and a pkg-config file. Included by the top-level
# CMakeLists.txt when TAVIXRES_INSTALL is on, which it is by default only when
# this is the top-level project.
include(CMakePackageConfigHelpers)

set(TAVIXRES_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/tavixres
  CACHE STRING "Where the CMake package files are installed, under the prefix")
set(TAVIXRES_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  CACHE STRING "Where tavixres.pc is installed, under the prefix")
mark_as_advanced(TAVIXRES_INSTALL_CMAKEDIR TAVIXRES_INSTALL_PKGCONFIGDIR)

# The library finds the kernel beside itself wherever the prefix is.
set_target_properties(tavixres PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS tavkernn tavixres
  EXPORT tavixresTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tavixres)

file(GLOB TAVIXRES_PUBLIC_HEADERS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/include/*.h ${PROJECT_SOURCE_DIR}/kernel/*.h)
install(FILES ${TAVIXRES_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tavixres)

if(TARGET tavix)
  install(TARGETS tavix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT tavixresTargets
  NAMESPACE tavixres::
  FILE tavixresTargets.cmake
  DESTINATION ${TAVIXRES_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tavixresConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tavixresConfig.cmake
  INSTALL_DESTINATION ${TAVIXRES_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tavixresConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/tavixresConfig.cmake
  ${PROJECT_BINARY_DIR}/tavixresConfigVersion.cmake
  DESTINATION ${TAVIXRES_INSTALL_CMAKEDIR})

# tavixres.pc finds the prefix from its own place, so the installed tree can
# be moved (and installed with --prefix) without rewriting it.
if(IS_ABSOLUTE "${TAVIXRES_INSTALL_PKGCONFIGDIR}")
  set(TAVIXRES_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH _tavixres_pc_up "/prefix/${TAVIXRES_INSTALL_PKGCONFIGDIR}" "/prefix")
  string(REGEX REPLACE "/$" "" _tavixres_pc_up "${_tavixres_pc_up}")
  set(TAVIXRES_PC_PREFIX "\${pcfiledir}/${_tavixres_pc_up}")
endif()
foreach(_dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${_dir}}")
    set(TAVIXRES_PC_${_dir} "${CMAKE_INSTALL_${_dir}}")
  else()
    set(TAVIXRES_PC_${_dir} "\${prefix}/${CMAKE_INSTALL_${_dir}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/tavixres.pc.in ${PROJECT_BINARY_DIR}/tavixres.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tavixres.pc DESTINATION ${TAVIXRES_INSTALL_PKGCONFIGDIR})
