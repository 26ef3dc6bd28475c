# Finds the kernel libtavixres is loaded beside, as tavkernn::tavkernn.
#
# First the kernel's CMake package `tavkernn` (target tavkernn::tavkernn), then
# the library `tavkernn` and its interface header tavkernn.h, under
# TAVKERNN_ROOT (a variable or an environment variable) or the directories in
# TAVKERNN_HINTS. Sets tavkernn_FOUND, tavkernn_VERSION when the package says,
# and TAVKERNN_STANDIN when the kernel found is our stand-in. Used by the
# library's build with TAVIXRES_KERNEL=system and by its installed package.
include(FindPackageHandleStandardArgs)

set(_tavkernn_hints ${TAVKERNN_ROOT} $ENV{TAVKERNN_ROOT} ${TAVKERNN_HINTS})
set(_tavkernn_version)
if(tavkernn_FIND_VERSION)
  set(_tavkernn_version ${tavkernn_FIND_VERSION})
endif()

if(NOT TARGET tavkernn::tavkernn)
  find_package(tavkernn ${_tavkernn_version} CONFIG QUIET HINTS ${_tavkernn_hints})
endif()
if(NOT TARGET tavkernn::tavkernn)
  find_library(TAVKERNN_LIBRARY NAMES tavkernn HINTS ${_tavkernn_hints}
    PATH_SUFFIXES lib lib64 lib/${CMAKE_LIBRARY_ARCHITECTURE})
  find_path(TAVKERNN_INCLUDE_DIR tavkernn.h HINTS ${_tavkernn_hints}
    PATH_SUFFIXES include/tavkernn include)
  mark_as_advanced(TAVKERNN_LIBRARY TAVKERNN_INCLUDE_DIR)
  if(TAVKERNN_LIBRARY AND TAVKERNN_INCLUDE_DIR)
    add_library(tavkernn::tavkernn SHARED IMPORTED)
    set_target_properties(tavkernn::tavkernn PROPERTIES
      IMPORTED_LOCATION "${TAVKERNN_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${TAVKERNN_INCLUDE_DIR}")
  endif()
endif()

set(TAVKERNN_STANDIN OFF)
set(_tavkernn_target)
if(TARGET tavkernn::tavkernn)
  set(_tavkernn_target tavkernn::tavkernn)
  get_target_property(TAVKERNN_STANDIN tavkernn::tavkernn TAVKERNN_STANDIN)
  if(NOT TAVKERNN_STANDIN)
    set(TAVKERNN_STANDIN OFF)
  endif()
endif()

find_package_handle_standard_args(tavkernn
  REQUIRED_VARS _tavkernn_target
  VERSION_VAR tavkernn_VERSION
  REASON_FAILURE_MESSAGE
    "looked for the CMake package tavkernn (tavkernnConfig.cmake, target tavkernn::tavkernn) \
and for the library tavkernn with the header tavkernn.h under TAVKERNN_ROOT \
('${TAVKERNN_ROOT}'). Point at the kernel with -DCMAKE_PREFIX_PATH=PREFIX or \
-Dtavkernn_DIR=DIR (the directory of tavkernnConfig.cmake), or with \
-DTAVKERNN_ROOT=PREFIX (PREFIX/lib and PREFIX/include).")
unset(_tavkernn_hints)
unset(_tavkernn_version)
unset(_tavkernn_target)
