# Run by cpack once the packages are made, for the PACKAGE-dbgsym packages
# (.ddeb files) of CPACK_DEBIAN_<COMPONENT>_DEBUGINFO_PACKAGE. CMake writes
# their md5sums with the absolute paths of its staging tree, and gives them
# no copyright file or changelog. Each is built again from its own contents:
# md5sums made anew from the files, with paths relative to the root as dpkg
# expects, and usr/share/doc/PACKAGE-dbgsym a symlink to usr/share/doc/PACKAGE,
# as Debian's own dbgsym packages have it: the package depends on exactly
# PACKAGE, which holds the copyright and changelog. Every file stays
# root:root, and the new package replaces the old one only once it is whole.
function(tavixres_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed: ${failed}\n${out}")
  endif()
endfunction()

function(tavixres_rebuild_ddeb ddeb)
  get_filename_component(dir "${ddeb}" DIRECTORY)
  get_filename_component(name "${ddeb}" NAME)
  set(tree "${dir}/${name}.tree")
  set(partial "${dir}/${name}.partial")
  file(REMOVE_RECURSE "${tree}" "${partial}")
  tavixres_run(dpkg-deb --raw-extract "${ddeb}" "${tree}")

  execute_process(COMMAND dpkg-deb --field "${ddeb}" Package
    OUTPUT_VARIABLE package OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR NOT package MATCHES "^(.+)-dbgsym$")
    message(FATAL_ERROR "${ddeb}: not a PACKAGE-dbgsym package (Package: ${package})")
  endif()
  set(doc "${tree}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc")
  file(MAKE_DIRECTORY "${doc}")
  file(CREATE_LINK "${CMAKE_MATCH_1}" "${doc}/${package}" SYMBOLIC)

  # Sorted, so that the same files give the same md5sums.
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/*")
  list(FILTER files EXCLUDE REGEX "^DEBIAN/")
  list(SORT files)
  set(md5sums)
  foreach(file IN LISTS files)
    if(NOT IS_SYMLINK "${tree}/${file}")
      file(MD5 "${tree}/${file}" sum)
      string(APPEND md5sums "${sum}  ${file}\n")
    endif()
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${md5sums}")

  # The new entries take the time of the files beside them, so that the
  # package is the same from one run to the next.
  file(GLOB_RECURSE debug LIST_DIRECTORIES false "${tree}/*.debug")
  if(NOT debug)
    message(FATAL_ERROR "${ddeb} holds no debug file")
  endif()
  list(GET debug 0 reference)
  tavixres_run(touch -h -r "${reference}" "${doc}/.." "${doc}" "${doc}/${package}" "${tree}/DEBIAN/md5sums")

  tavixres_run(dpkg-deb --root-owner-group -Z${compression} --build "${tree}" "${partial}")
  file(RENAME "${partial}" "${ddeb}")
  file(REMOVE_RECURSE "${tree}")
endfunction()

# CPack's own default, for the .deb files beside them.
set(compression gzip)
if(CPACK_DEBIAN_COMPRESSION_TYPE)
  set(compression ${CPACK_DEBIAN_COMPRESSION_TYPE})
endif()
foreach(ddeb IN LISTS CPACK_PACKAGE_FILES)
  if(ddeb MATCHES "\\.ddeb$")
    tavixres_rebuild_ddeb("${ddeb}")
  endif()
endforeach()
