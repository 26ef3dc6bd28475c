# The kernel libtavixres is built against and linked with, tavkernn::tavkernn:
#   TAVIXRES_KERNEL=bundled  the stand-in in kernel/, built here;
#   TAVIXRES_KERNEL=system   a kernel found on the system (cmake/Findtavkernn.cmake);
#                            none of the stand-in is built or installed.
# Sets TAVIXRES_KERNEL_STANDIN when the kernel is our stand-in, whose hooks and
# item encoding some parts of the project need, TAVIXRES_KERNEL_LIBDIR to the
# directory of a kernel found on the system, and TAVIXRES_KERNEL_RPATH to that
# directory when the installed programs and library must be told it.
if(TAVIXRES_KERNEL STREQUAL "bundled")
  set(TAVKERNN_INSTALL ${TAVIXRES_INSTALL})
  # The tests read the stand-in's Rep counts; a build without them has none.
  set(TAVKERNN_REP_COUNTS ${TAVIXRES_BUILD_TESTS})
  add_subdirectory(kernel)
  set(TAVIXRES_KERNEL_STANDIN ON)
elseif(TAVIXRES_KERNEL STREQUAL "system")
  list(PREPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake)
  find_package(tavkernn 1 MODULE)
  list(POP_FRONT CMAKE_MODULE_PATH)
  if(NOT tavkernn_FOUND)
    message(FATAL_ERROR "TAVIXRES_KERNEL=system: no kernel found. It "
      "looked for the CMake package tavkernn (tavkernnConfig.cmake with the target "
      "tavkernn::tavkernn) and then for the library tavkernn with the header tavkernn.h "
      "under TAVKERNN_ROOT. Point at the kernel with -DCMAKE_PREFIX_PATH=PREFIX, "
      "-Dtavkernn_DIR=DIR (the directory of tavkernnConfig.cmake) or -DTAVKERNN_ROOT=PREFIX "
      "(PREFIX/lib and PREFIX/include), or build the stand-in with -DTAVIXRES_KERNEL=bundled.")
  endif()
  set(TAVIXRES_KERNEL_STANDIN ${TAVKERNN_STANDIN})
  # Where the kernel's library is, for the installed package's hints, the
  # pkg-config file and dpkg-shlibdeps.
  get_target_property(_kernel_library tavkernn::tavkernn LOCATION)
  get_filename_component(TAVIXRES_KERNEL_LIBDIR "${_kernel_library}" DIRECTORY)
  # The name the bundled build gives the kernel's target, for the parts of the
  # tree that link it by that name.
  add_library(tavkernn ALIAS tavkernn::tavkernn)
  # What is installed finds the kernel where it was linked, unless the loader
  # searches that directory anyway.
  set(TAVIXRES_KERNEL_RPATH)
  if(NOT TAVIXRES_KERNEL_LIBDIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
    set(TAVIXRES_KERNEL_RPATH ${TAVIXRES_KERNEL_LIBDIR})
  endif()
  if(TAVIXRES_KERNEL_STANDIN)
    message(STATUS "tavixres: built against the stand-in kernel found on the system")
  else()
    message(STATUS "tavixres: built against the kernel found on the system, not our stand-in")
  endif()
else()
  message(FATAL_ERROR "TAVIXRES_KERNEL is '${TAVIXRES_KERNEL}': it is bundled or system")
endif()

# Says, with a kernel other than the stand-in, that `part` is left out and why.
function(tavixres_needs_standin part why)
  if(NOT TAVIXRES_KERNEL_STANDIN)
    message(STATUS "tavixres: ${part} left out: ${why}, which only the stand-in kernel has")
  endif()
endfunction()
