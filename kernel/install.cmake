# Install rules of the stand-in kernel: the shared library with its SONAME
# link (component StandinRuntime); the headers under include/tavkernn/, the
# unversioned link, the CMake package `tavkernn` and tavkernn.pc (component
# StandinDevelopment). Components of their own, so that a packager who ships
# the library beside the engine's kernel can leave the stand-in out.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/TavixresInstallHelpers.cmake)

tavixres_install_dirs(TAVKERNN tavkernn)

install(TARGETS tavkernn
  EXPORT tavkernnTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT StandinRuntime
    NAMELINK_COMPONENT StandinDevelopment
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tavkernn)
install(FILES ${TAVKERNN_OWN_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tavkernn
  COMPONENT StandinDevelopment)

tavixres_install_package(tavkernn ${CMAKE_CURRENT_SOURCE_DIR}/tavkernnConfig.cmake.in
  ${TAVKERNN_INSTALL_CMAKEDIR} StandinDevelopment)

tavixres_pkgconfig_file(${CMAKE_CURRENT_SOURCE_DIR}/tavkernn.pc.in
  ${CMAKE_CURRENT_BINARY_DIR}/tavkernn.pc ${TAVKERNN_INSTALL_PKGCONFIGDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tavkernn.pc
  DESTINATION ${TAVKERNN_INSTALL_PKGCONFIGDIR}
  COMPONENT StandinDevelopment)
