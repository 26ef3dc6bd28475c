# Install rules, by component:
#   Runtime      libtavixres.so.1.0.0 and its SONAME link libtavixres.so.1;
#   Development  the public headers under include/tavixres/, the link
#                libtavixres.so, the CMake package (find_package(tavixres
#                CONFIG) gives tavixres::tavixres, which brings the kernel's
#                target tavkernn::tavkernn along) and tavixres.pc;
#   Json         libtavixres-json.so.1.0.0 and its SONAME link, when built;
#   JsonDevelopment  tavixres_json.h beside the library's headers, the link
#                libtavixres-json.so, the target tavixres::json in the CMake
#                package (find_package(tavixres CONFIG COMPONENTS json)) and
#                tavixres-json.pc;
#   Tools        tavix and its man page tavix(1).
# The bundled stand-in kernel installs in components of its own
# (kernel/install.cmake). Included by the top-level CMakeLists.txt when
# TAVIXRES_INSTALL is on, which it is by default only when this is the
# top-level project.
include(${PROJECT_SOURCE_DIR}/cmake/TavixresInstallHelpers.cmake)

tavixres_install_dirs(TAVIXRES tavixres)

install(TARGETS tavixres
  EXPORT tavixresTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT Runtime
    NAMELINK_COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tavixres)

# The library's headers: include/*.h and the generated version header. The
# kernel's interface headers (kernel/headers.cmake) are the kernel's to install.
file(GLOB TAVIXRES_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/*.h)
install(FILES ${TAVIXRES_PUBLIC_HEADERS} ${PROJECT_BINARY_DIR}/include/tavixres_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tavixres
  COMPONENT Development)

if(TARGET tavixres_json)
  install(TARGETS tavixres_json
    EXPORT tavixresJsonTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
      COMPONENT Json
      NAMELINK_COMPONENT JsonDevelopment
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tavixres)
  install(FILES ${PROJECT_SOURCE_DIR}/json/tavixres_json.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tavixres
    COMPONENT JsonDevelopment)
  # Its targets beside the package's, which includes them when they are there.
  install(EXPORT tavixresJsonTargets
    NAMESPACE tavixres::
    FILE tavixresJsonTargets.cmake
    DESTINATION ${TAVIXRES_INSTALL_CMAKEDIR}
    COMPONENT JsonDevelopment)
  tavixres_pkgconfig_file(${PROJECT_SOURCE_DIR}/cmake/tavixres-json.pc.in
    ${PROJECT_BINARY_DIR}/tavixres-json.pc ${TAVIXRES_INSTALL_PKGCONFIGDIR})
  install(FILES ${PROJECT_BINARY_DIR}/tavixres-json.pc
    DESTINATION ${TAVIXRES_INSTALL_PKGCONFIGDIR}
    COMPONENT JsonDevelopment)
endif()

if(TARGET tavix)
  install(TARGETS tavix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tools)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/tavix.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Tools)
endif()

# How the installed package finds its kernel: always through find_dependency
# and cmake/Findtavkernn.cmake (the kernel's CMake package first), with the
# package's own prefix and, for a kernel found on the system, its prefix as hints.
set(TAVIXRES_KERNEL_DIR)
set(TAVIXRES_KERNEL_HINTS)
if(tavkernn_DIR)
  set(TAVIXRES_KERNEL_DIR "${tavkernn_DIR}")
elseif(TAVIXRES_KERNEL_LIBDIR)
  # The kernel's prefix: above lib, lib64 or lib/<multiarch>.
  get_filename_component(TAVIXRES_KERNEL_HINTS "${TAVIXRES_KERNEL_LIBDIR}" DIRECTORY)
  get_filename_component(_kernel_parent "${TAVIXRES_KERNEL_HINTS}" NAME)
  if(_kernel_parent STREQUAL "lib")
    get_filename_component(TAVIXRES_KERNEL_HINTS "${TAVIXRES_KERNEL_HINTS}" DIRECTORY)
  endif()
endif()
tavixres_install_package(tavixres ${PROJECT_SOURCE_DIR}/cmake/tavixresConfig.cmake.in
  ${TAVIXRES_INSTALL_CMAKEDIR} Development FILES ${PROJECT_SOURCE_DIR}/cmake/Findtavkernn.cmake)

# tavixres.pc requires the kernel's tavkernn.pc; a kernel found on the system
# without one beside its library is named by its flags instead.
set(TAVIXRES_PC_REQUIRES "Requires: tavkernn")
set(TAVIXRES_PC_KERNEL_CFLAGS)
set(TAVIXRES_PC_KERNEL_LIBS)
if(TAVIXRES_KERNEL_LIBDIR AND NOT EXISTS "${TAVIXRES_KERNEL_LIBDIR}/pkgconfig/tavkernn.pc")
  set(TAVIXRES_PC_REQUIRES)
  get_target_property(_kernel_includes tavkernn::tavkernn INTERFACE_INCLUDE_DIRECTORIES)
  foreach(dir IN LISTS _kernel_includes)
    string(APPEND TAVIXRES_PC_KERNEL_CFLAGS " -I${dir}")
  endforeach()
  set(TAVIXRES_PC_KERNEL_LIBS " -L${TAVIXRES_KERNEL_LIBDIR} -ltavkernn")
endif()
tavixres_pkgconfig_file(${PROJECT_SOURCE_DIR}/cmake/tavixres.pc.in
  ${PROJECT_BINARY_DIR}/tavixres.pc ${TAVIXRES_INSTALL_PKGCONFIGDIR})
install(FILES ${PROJECT_BINARY_DIR}/tavixres.pc
  DESTINATION ${TAVIXRES_INSTALL_PKGCONFIGDIR}
  COMPONENT Development)
