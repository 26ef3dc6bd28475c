# Debian packages, one per install component (cpack -G DEB in the build
# directory), named as Debian names libraries:
#   libtavixres1               Runtime: the SONAME's major in the name
#   libtavixres-dev            Development: depends on exactly that runtime
#   libtavixres-json1          Json: the records' JSON form, when it is built
#   libtavixres-json-dev       JsonDevelopment: depends on exactly that one and
#                              on libtavixres-dev
#   tavix                      Tools
#   libtavkernn-standin1       StandinRuntime, when the kernel is bundled
#   libtavkernn-standin-dev    StandinDevelopment, when the kernel is bundled
# The stand-in's packages say in their names that they are not the engine's
# kernel; they conflict with the engine's kernel packages, which install the
# same SONAME. Shared-library dependencies come from dpkg-shlibdeps; the
# dependencies between these packages are stated here.
set(CPACK_PACKAGE_NAME tavixres)
set(CPACK_PACKAGE_VENDOR "The tavixres developers")
set(CPACK_PACKAGE_CONTACT "The tavixres developers <tavixres@localhost>"
  CACHE STRING "The Maintainer field of the Debian packages")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")

set(TAVIXRES_DEB_VERSION "${PROJECT_VERSION}")
set(TAVIXRES_DEB_KERNEL_RUNTIME "libtavkernn1 | libtavkernn-standin1" CACHE STRING
  "The Depends entry of libtavixres1 for the kernel it is loaded beside")
set(TAVIXRES_DEB_KERNEL_DEV "libtavkernn-dev | libtavkernn-standin-dev" CACHE STRING
  "The Depends entry of libtavixres-dev for the kernel's headers")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtavixres${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "tavixres: value records for staff resolution (shared library)
 The records a workflow engine's processes hand to each other to work out who
 an activity is assigned to, with their binary wire forms and text dumps.
 Loaded beside the engine's kernel, libtavkernn.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${TAVIXRES_DEB_KERNEL_RUNTIME}")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtavixres-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "tavixres: value records for staff resolution (development files)
 The headers, the CMake package tavixres and tavixres.pc.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (= ${TAVIXRES_DEB_VERSION}), ${TAVIXRES_DEB_KERNEL_DEV}")

set(CPACK_DEBIAN_JSON_PACKAGE_NAME libtavixres-json${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_JSON_DESCRIPTION "tavixres: the JSON form of staff-resolution records (shared library)
 A translate-assignment record as one line of JSON and back, member for
 member, and readers and writers of JSON Lines, beside libtavixres.")
set(CPACK_DEBIAN_JSON_PACKAGE_DEPENDS "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (= ${TAVIXRES_DEB_VERSION})")

set(CPACK_DEBIAN_JSONDEVELOPMENT_PACKAGE_NAME libtavixres-json-dev)
set(CPACK_DEBIAN_JSONDEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_JSONDEVELOPMENT_DESCRIPTION "tavixres: the JSON form of staff-resolution records (development files)
 The header tavixres_json.h, the target tavixres::json of the CMake package
 tavixres and tavixres-json.pc.")
set(CPACK_DEBIAN_JSONDEVELOPMENT_PACKAGE_DEPENDS
  "${CPACK_DEBIAN_JSON_PACKAGE_NAME} (= ${TAVIXRES_DEB_VERSION}), ${CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME} (= ${TAVIXRES_DEB_VERSION})")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tavix)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "tavixres: read, write and explain captures of staff-resolution records
 tavix decodes captures to text or JSON, encodes JSON to captures and lists
 the items of a capture.")
# tavix reads the stand-in's item encoding, and is built only against it.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS
  "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (= ${TAVIXRES_DEB_VERSION}), ${CPACK_DEBIAN_JSON_PACKAGE_NAME} (= ${TAVIXRES_DEB_VERSION}), libtavkernn-standin1")

set(CPACK_TAVIXRES_PACKAGES
  Runtime ${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME}
  Development ${CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME})
set(CPACK_COMPONENTS_ALL Runtime Development)
if(TARGET tavixres_json)
  list(APPEND CPACK_COMPONENTS_ALL Json JsonDevelopment)
  list(APPEND CPACK_TAVIXRES_PACKAGES
    Json ${CPACK_DEBIAN_JSON_PACKAGE_NAME}
    JsonDevelopment ${CPACK_DEBIAN_JSONDEVELOPMENT_PACKAGE_NAME})
endif()
if(TARGET tavix)
  list(APPEND CPACK_COMPONENTS_ALL Tools)
  list(APPEND CPACK_TAVIXRES_PACKAGES Tools ${CPACK_DEBIAN_TOOLS_PACKAGE_NAME})
endif()
if(TAVIXRES_KERNEL STREQUAL "bundled")
  list(APPEND CPACK_COMPONENTS_ALL StandinRuntime StandinDevelopment)
  set(CPACK_DEBIAN_STANDINRUNTIME_PACKAGE_NAME libtavkernn-standin1)
  set(CPACK_DEBIAN_STANDINRUNTIME_DESCRIPTION "stand-in for the workflow engine's kernel (NOT the engine's kernel)
 A small libtavkernn.so.1 with the stream, representation allocator, trace
 facility and contract reporters tavixres calls, for building and testing
 tavixres where the engine's kernel is not installed.")
  set(CPACK_DEBIAN_STANDINRUNTIME_PACKAGE_CONFLICTS libtavkernn1)
  set(CPACK_DEBIAN_STANDINDEVELOPMENT_PACKAGE_NAME libtavkernn-standin-dev)
  set(CPACK_DEBIAN_STANDINDEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_STANDINDEVELOPMENT_DESCRIPTION "stand-in for the workflow engine's kernel (development files; NOT the engine's)
 The stand-in's headers, its CMake package tavkernn and tavkernn.pc.")
  set(CPACK_DEBIAN_STANDINDEVELOPMENT_PACKAGE_DEPENDS
    "${CPACK_DEBIAN_STANDINRUNTIME_PACKAGE_NAME} (= ${TAVIXRES_DEB_VERSION})")
  set(CPACK_DEBIAN_STANDINDEVELOPMENT_PACKAGE_CONFLICTS libtavkernn-dev)
  list(APPEND CPACK_TAVIXRES_PACKAGES
    StandinRuntime ${CPACK_DEBIAN_STANDINRUNTIME_PACKAGE_NAME}
    StandinDevelopment ${CPACK_DEBIAN_STANDINDEVELOPMENT_PACKAGE_NAME})
endif()
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  if(NOT component MATCHES "Runtime$|^Json$|^Tools$")
    set(CPACK_DEBIAN_${upper}_PACKAGE_SHLIBDEPS OFF)
  endif()
endforeach()

# dpkg-shlibdeps finds the project's own libraries in the build tree, and a
# kernel found on the system where it was found; the packages that carry them
# are named in the Depends entries above.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
if(TAVIXRES_KERNEL_LIBDIR)
  list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${TAVIXRES_KERNEL_LIBDIR})
endif()

# Each package's copyright file and compressed manual pages, written into
# its staging tree.
set(CPACK_TAVIXRES_COPYRIGHT ${PROJECT_SOURCE_DIR}/cmake/copyright)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/TavixresDebStaging.cmake)

include(CPack)
