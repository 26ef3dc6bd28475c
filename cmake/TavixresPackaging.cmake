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
# and, when the build has debug information, beside each package with
# binaries its PACKAGE-dbgsym (a .ddeb file) that holds it. The stand-in's
# packages say in their names that they are not the engine's kernel; they
# conflict with the engine's kernel packages, which install the same SONAME.
# Shared-library dependencies come from dpkg-shlibdeps; the dependencies
# between these packages are stated here. Every package is clean to lintian
# but for the one tag its override in cmake/lintian/ names and explains.
set(CPACK_PACKAGE_NAME tavixres)
set(CPACK_PACKAGE_VENDOR "The tavixres developers")
set(CPACK_PACKAGE_CONTACT "The tavixres developers <maintainers@tavixres.org>"
  CACHE STRING "The Maintainer field of the Debian packages, and of their changelog")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# CPack puts this summary in front of every package's own description unless
# it is CPack's default; each package here has a summary line of its own.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
# One layout whatever the build's prefix: see cmake/TavixresLayout.cmake.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
# Control files stay 0644 and maintainer scripts 0755, as dpkg expects.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(TAVIXRES_DEB_VERSION "${PROJECT_VERSION}")
set(TAVIXRES_DEB_KERNEL_RUNTIME "libtavkernn1 | libtavkernn-standin1" CACHE STRING
  "The Depends entry of libtavixres1 for the kernel it is loaded beside")
set(TAVIXRES_DEB_KERNEL_DEV "libtavkernn-dev | libtavkernn-standin-dev" CACHE STRING
  "The Depends entry of libtavixres-dev for the kernel's headers")

# Whether the build has debug information: the compile flags of the build
# (the common ones, then the build type's) ask for it with -g, -g1 to -g3,
# -ggdb or -gdwarf, and no later -g0 takes it back. RelWithDebInfo and Debug
# have it; Release and MinSizeRel, unless their flags add it. With it, the
# binaries' debug information goes into the -dbgsym packages, and CPack
# strips the binaries as it takes it out; without it there is nothing to
# take out, no -dbgsym package, and the binaries are stripped when staged.
set(TAVIXRES_DEB_DEBUG_INFO OFF)
string(TOUPPER "${CMAKE_BUILD_TYPE}" _build_type)
separate_arguments(_build_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_build_type}}")
foreach(flag IN LISTS _build_flags)
  if(flag MATCHES "^-g(gdb)?0$")
    set(TAVIXRES_DEB_DEBUG_INFO OFF)
  elseif(flag MATCHES "^-g([1-3]|gdb[1-3]?|dwarf(-[2-5])?)?$")
    set(TAVIXRES_DEB_DEBUG_INFO ON)
  endif()
endforeach()
if(NOT TAVIXRES_DEB_DEBUG_INFO)
  set(CPACK_STRIP_FILES ON)
endif()

# A shared library's package runs ldconfig by the trigger dpkg offers, not by
# maintainer scripts. CPack writes a postinst and a postrm that call ldconfig
# into every package with a library in /usr/lib; the only way to stop it,
# naming a postinst and a postrm among the control files, warns on every run
# when they are not there. So the library packages are built with CPack's
# scripts, and cmake/TavixresDebRebuild.cmake builds them again without.
set(TAVIXRES_DEB_TRIGGERS ${PROJECT_BINARY_DIR}/deb/triggers)
file(WRITE ${TAVIXRES_DEB_TRIGGERS} "activate-noawait ldconfig\n")

# tavixres_wrap(OUT TEXT): TEXT's words in lines of at most 72 characters,
# which CPack indents by a space, as a Debian long description is.
function(tavixres_wrap out text)
  # A semicolon in the text is a unit separator while the words are a list.
  string(ASCII 31 unit)
  string(REPLACE ";" "${unit}" text "${text}")
  string(REGEX REPLACE "[ \n]+" ";" words "${text}")
  set(lines)
  set(line)
  foreach(word IN LISTS words)
    if(NOT line)
      set(line "${word}")
      continue()
    endif()
    string(LENGTH "${line} ${word}" length)
    if(length GREATER 72)
      list(APPEND lines "${line}")
      set(line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  list(APPEND lines "${line}")
  list(JOIN lines "\n" wrapped)
  string(REPLACE "${unit}" ";" wrapped "${wrapped}")
  set(${out} "${wrapped}" PARENT_SCOPE)
endfunction()

# tavixres_deb_package(COMPONENT PACKAGE SECTION SECTION SUMMARY LINE
#                      DESCRIPTION TEXT [LIBRARY|PROGRAM]
#                      [DEPENDS ENTRY...] [CONFLICTS ENTRY...])
# Makes the install component COMPONENT the package PACKAGE: its summary
# line, its long description (TEXT, wrapped), section and relations.
# LIBRARY: a shared library, with its shlibs file and the ldconfig trigger,
# and no maintainer script; LIBRARY and PROGRAM: shared-library dependencies
# from dpkg-shlibdeps, the binaries stripped and their debug information, if
# the build has it, in PACKAGE-dbgsym.
# A lintian override for the package goes in cmake/lintian/PACKAGE.
function(tavixres_deb_package component package)
  cmake_parse_arguments(PARSE_ARGV 2 arg "LIBRARY;PROGRAM" "SECTION;SUMMARY;DESCRIPTION"
    "DEPENDS;CONFLICTS")
  string(TOUPPER ${component} var)
  set(var CPACK_DEBIAN_${var})
  tavixres_wrap(description "${arg_DESCRIPTION}")
  set(${var}_PACKAGE_NAME ${package} PARENT_SCOPE)
  set(${var}_PACKAGE_SECTION ${arg_SECTION} PARENT_SCOPE)
  set(${var}_DESCRIPTION "${arg_SUMMARY}\n${description}" PARENT_SCOPE)
  list(JOIN arg_DEPENDS ", " depends)
  list(JOIN arg_CONFLICTS ", " conflicts)
  set(${var}_PACKAGE_DEPENDS "${depends}" PARENT_SCOPE)
  set(${var}_PACKAGE_CONFLICTS "${conflicts}" PARENT_SCOPE)
  set(binaries OFF)
  if(arg_LIBRARY OR arg_PROGRAM)
    set(binaries ON)
  endif()
  set(${var}_PACKAGE_SHLIBDEPS ${binaries} PARENT_SCOPE)
  if(binaries AND TAVIXRES_DEB_DEBUG_INFO)
    set(${var}_DEBUGINFO_PACKAGE ON PARENT_SCOPE)
  endif()
  if(arg_LIBRARY)
    set(${var}_PACKAGE_CONTROL_EXTRA ${TAVIXRES_DEB_TRIGGERS} PARENT_SCOPE)
    set(CPACK_TAVIXRES_LIBRARY_PACKAGES ${CPACK_TAVIXRES_LIBRARY_PACKAGES} ${package} PARENT_SCOPE)
  endif()
  set(CPACK_COMPONENTS_ALL ${CPACK_COMPONENTS_ALL} ${component} PARENT_SCOPE)
  set(CPACK_TAVIXRES_PACKAGES ${CPACK_TAVIXRES_PACKAGES} ${component} ${package} PARENT_SCOPE)
endfunction()

set(CPACK_COMPONENTS_ALL)
set(CPACK_TAVIXRES_PACKAGES)
set(CPACK_TAVIXRES_LIBRARY_PACKAGES)
set(TAVIXRES_DEB_RUNTIME libtavixres${PROJECT_VERSION_MAJOR})
set(TAVIXRES_DEB_RECORDS "The records a workflow engine's processes hand to each other to work out
  who an activity is assigned to: the organisation path, the activity key, the resolution data, the
  translate-assignment record and the resolved person, with their binary wire forms on the engine's
  stream and their one-line text dumps.")

tavixres_deb_package(Runtime ${TAVIXRES_DEB_RUNTIME} LIBRARY SECTION libs
  SUMMARY "value records for staff resolution in a workflow engine"
  DESCRIPTION "${TAVIXRES_DEB_RECORDS} The library is loaded beside the engine's kernel,
    libtavkernn."
  DEPENDS "${TAVIXRES_DEB_KERNEL_RUNTIME}")

tavixres_deb_package(Development libtavixres-dev SECTION libdevel
  SUMMARY "value records for staff resolution in a workflow engine (development files)"
  DESCRIPTION "${TAVIXRES_DEB_RECORDS} This package holds the headers, the CMake package
    tavixres and tavixres.pc."
  DEPENDS "${TAVIXRES_DEB_RUNTIME} (= ${TAVIXRES_DEB_VERSION})" "${TAVIXRES_DEB_KERNEL_DEV}")

set(TAVIXRES_DEB_JSON libtavixres-json${PROJECT_VERSION_MAJOR})
if(TARGET tavixres_json)
  set(TAVIXRES_DEB_JSON_TEXT "The JSON form of the translate-assignment record, the record in
    which a whole staff-resolution request travels: a record as one line of JSON and back, member
    for member, and readers and writers of JSON Lines, in a library beside libtavixres.")
  tavixres_deb_package(Json ${TAVIXRES_DEB_JSON} LIBRARY SECTION libs
    SUMMARY "JSON form of staff-resolution records"
    DESCRIPTION "${TAVIXRES_DEB_JSON_TEXT}"
    DEPENDS "${TAVIXRES_DEB_RUNTIME} (= ${TAVIXRES_DEB_VERSION})")
  tavixres_deb_package(JsonDevelopment libtavixres-json-dev SECTION libdevel
    SUMMARY "JSON form of staff-resolution records (development files)"
    DESCRIPTION "${TAVIXRES_DEB_JSON_TEXT} This package holds the header tavixres_json.h, the
      target tavixres::json of the CMake package tavixres and tavixres-json.pc."
    DEPENDS "${TAVIXRES_DEB_JSON} (= ${TAVIXRES_DEB_VERSION})"
      "libtavixres-dev (= ${TAVIXRES_DEB_VERSION})")
endif()

if(TARGET tavix)
  # tavix reads the stand-in's item encoding, and is built only against it.
  tavixres_deb_package(Tools tavix PROGRAM SECTION utils
    SUMMARY "read, write and explain captures of staff-resolution records"
    DESCRIPTION "tavix decodes captures, files of translate-assignment records written back to
      back on a workflow engine's stream, to text or JSON; encodes JSON to captures; and lists
      the items of a capture byte by byte."
    DEPENDS "${TAVIXRES_DEB_RUNTIME} (= ${TAVIXRES_DEB_VERSION})"
      "${TAVIXRES_DEB_JSON} (= ${TAVIXRES_DEB_VERSION})" libtavkernn-standin1)
endif()

if(TAVIXRES_KERNEL STREQUAL "bundled")
  set(TAVIXRES_DEB_STANDIN "A small libtavkernn.so.1 with the stream, the representation allocator,
    the trace facility and the contract reporters that tavixres calls, for building and testing
    tavixres where the engine's kernel is not installed. It is not the engine's kernel, and
    conflicts with its packages.")
  tavixres_deb_package(StandinRuntime libtavkernn-standin1 LIBRARY SECTION libs
    SUMMARY "stand-in for a workflow engine's kernel, not the engine's own"
    DESCRIPTION "${TAVIXRES_DEB_STANDIN}"
    CONFLICTS libtavkernn1)
  tavixres_deb_package(StandinDevelopment libtavkernn-standin-dev SECTION libdevel
    SUMMARY "stand-in for a workflow engine's kernel (development files)"
    DESCRIPTION "${TAVIXRES_DEB_STANDIN} This package holds the stand-in's headers, its CMake
      package tavkernn and tavkernn.pc."
    DEPENDS "libtavkernn-standin1 (= ${TAVIXRES_DEB_VERSION})"
    CONFLICTS libtavkernn-dev)
endif()

# dpkg-shlibdeps finds the project's own libraries in the build tree, and a
# kernel found on the system where it was found; the packages that carry them
# are named in the Depends entries above.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
if(TAVIXRES_KERNEL_LIBDIR)
  list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${TAVIXRES_KERNEL_LIBDIR})
endif()

# What Debian asks of every package but no install component holds, written
# into each staging tree by cmake/TavixresDebStaging.cmake: the copyright
# file, the changelog made from CHANGELOG.md, the lintian overrides, and
# manual pages compressed; and the .pc files with the packages' prefix.
set(CPACK_TAVIXRES_COPYRIGHT ${PROJECT_SOURCE_DIR}/cmake/copyright)
set(CPACK_TAVIXRES_CHANGELOG ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set(CPACK_TAVIXRES_CHANGELOG_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/deb-changelog)
set(CPACK_TAVIXRES_LINTIAN_DIR ${PROJECT_SOURCE_DIR}/cmake/lintian)
# The modes of every file in the packages, as Debian's dh_fixperms leaves
# them: directories and programs 0755, other files 0644.
set(CPACK_TAVIXRES_MODES u=rwX,go=rX)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/TavixresDebStaging.cmake)
# The library packages built again without CPack's maintainer scripts, and
# the -dbgsym packages with md5sums dpkg reads and their documentation
# directory: see cmake/TavixresDebRebuild.cmake.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/TavixresDebRebuild.cmake)

include(CPack)
