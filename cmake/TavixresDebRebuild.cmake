# Run by cpack once the packages are made, to build some of them again with
# dpkg-deb, each from its own contents, every file root:root, the new package
# replacing the old one only once it is whole:
#   - the library packages (CPACK_TAVIXRES_LIBRARY_PACKAGES) without the
#     postinst and postrm that CPack writes to call ldconfig: they have the
#     ldconfig trigger instead (cmake/TavixresPackaging.cmake);
#   - the PACKAGE-dbgsym packages (.ddeb files) of
#     CPACK_DEBIAN_<COMPONENT>_DEBUGINFO_PACKAGE. CMake writes their md5sums
#     with the absolute paths of its staging tree, gives them no copyright
#     file or changelog, and makes their directories with the build's umask:
#     md5sums are made anew from the files, with paths relative to the root
#     as dpkg expects; usr/share/doc/PACKAGE-dbgsym is a symlink to
#     usr/share/doc/PACKAGE, as Debian's own dbgsym packages have it (the
#     package depends on exactly PACKAGE, which holds the copyright and
#     changelog); and the modes are Debian's (CPACK_TAVIXRES_MODES).
function(tavixres_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed: ${failed}\n${out}")
  endif()
endfunction()

# tavixres_unpack(FILE TREE): the package FILE unpacked into TREE, with its
# control files in TREE/DEBIAN.
function(tavixres_unpack file tree)
  file(REMOVE_RECURSE "${tree}")
  tavixres_run(dpkg-deb --raw-extract "${file}" "${tree}")
endfunction()

# tavixres_repack(TREE FILE): TREE made the package FILE again, and removed.
function(tavixres_repack tree file)
  set(partial "${file}.partial")
  file(REMOVE "${partial}")
  tavixres_run(dpkg-deb --root-owner-group -Z${compression} --build "${tree}" "${partial}")
  file(RENAME "${partial}" "${file}")
  file(REMOVE_RECURSE "${tree}")
endfunction()

function(tavixres_package_name file out)
  execute_process(COMMAND dpkg-deb --field "${file}" Package
    OUTPUT_VARIABLE package OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR NOT package)
    message(FATAL_ERROR "${file}: dpkg-deb cannot read its Package field")
  endif()
  set(${out} "${package}" PARENT_SCOPE)
endfunction()

function(tavixres_rebuild_library deb)
  set(tree "${deb}.tree")
  tavixres_unpack("${deb}" "${tree}")
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  tavixres_repack("${tree}" "${deb}")
endfunction()

function(tavixres_rebuild_ddeb ddeb package)
  if(NOT package MATCHES "^(.+)-dbgsym$")
    message(FATAL_ERROR "${ddeb}: not a PACKAGE-dbgsym package (Package: ${package})")
  endif()
  set(tree "${ddeb}.tree")
  tavixres_unpack("${ddeb}" "${tree}")
  set(doc "${tree}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc")
  file(MAKE_DIRECTORY "${doc}")
  tavixres_run(chmod -R ${CPACK_TAVIXRES_MODES} "${tree}")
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
  tavixres_repack("${tree}" "${ddeb}")
endfunction()

# CPack's own default, for the .deb files beside them.
set(compression gzip)
if(CPACK_DEBIAN_COMPRESSION_TYPE)
  set(compression ${CPACK_DEBIAN_COMPRESSION_TYPE})
endif()
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  if(NOT file MATCHES "\\.d?deb$")
    continue()
  endif()
  tavixres_package_name("${file}" package)
  if(file MATCHES "\\.ddeb$")
    tavixres_rebuild_ddeb("${file}" "${package}")
  elseif(package IN_LIST CPACK_TAVIXRES_LIBRARY_PACKAGES)
    tavixres_rebuild_library("${file}")
  endif()
endforeach()
