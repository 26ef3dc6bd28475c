# Install helpers shared by the library's install rules and the stand-in
# kernel's (cmake/TavixresInstall.cmake, kernel/install.cmake).
include(CMakePackageConfigHelpers)

# The cache entries ${prefix}_INSTALL_CMAKEDIR and ${prefix}_INSTALL_PKGCONFIGDIR:
# where the CMake package `name` and `name`.pc are installed, under the prefix.
function(tavixres_install_dirs prefix name)
  set(${prefix}_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/${name}
    CACHE STRING "Where the CMake package ${name} is installed, under the prefix")
  set(${prefix}_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    CACHE STRING "Where ${name}.pc is installed, under the prefix")
  mark_as_advanced(${prefix}_INSTALL_CMAKEDIR ${prefix}_INSTALL_PKGCONFIGDIR)
endfunction()

# Writes the pkg-config file `output` from `template`, with @PC_PREFIX@,
# @PC_LIBDIR@ and @PC_INCLUDEDIR@ set. The prefix is found from the file's own
# place, so that an installed tree can be moved (or installed with --prefix,
# or extracted from a package into another root) without rewriting it.
function(tavixres_pkgconfig_file template output pcdir)
  if(IS_ABSOLUTE "${pcdir}")
    set(PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  else()
    file(RELATIVE_PATH up "/prefix/${pcdir}" "/prefix")
    string(REGEX REPLACE "/$" "" up "${up}")
    set(PC_PREFIX "\${pcfiledir}/${up}")
  endif()
  foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
      set(PC_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
      set(PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
  endforeach()
  configure_file(${template} ${output} @ONLY)
endfunction()

# Installs the CMake package `name` in `destination` as part of `component`:
# the targets of the export set ${name}Targets in the namespace ${name}::, the
# config file made from `template`, a version file that accepts the same
# major version, and any further files given after FILES.
function(tavixres_install_package name template destination component)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "" FILES)
  install(EXPORT ${name}Targets
    NAMESPACE ${name}::
    FILE ${name}Targets.cmake
    DESTINATION ${destination}
    COMPONENT ${component})
  configure_package_config_file(${template} ${CMAKE_CURRENT_BINARY_DIR}/${name}Config.cmake
    INSTALL_DESTINATION ${destination})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${name}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
  install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/${name}Config.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/${name}ConfigVersion.cmake
    ${arg_FILES}
    DESTINATION ${destination}
    COMPONENT ${component})
endfunction()
