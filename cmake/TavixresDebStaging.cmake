# Run by cpack once the components are staged, before the packages are made,
# for what Debian asks of a package but no install component holds, in
# usr/share/doc/PACKAGE/ of each package: the copyright file and the
# changelog, made from CHANGELOG.md by cmake/deb-changelog; the package's
# lintian override, when cmake/lintian/PACKAGE is there; and manual pages
# compressed. Everything is compressed with gzip -9n (no time stamp, so the
# package is reproducible). The .pc files, which an installed tree has
# relocatable (their prefix found from their own place), name the packages'
# prefix: /usr, as every Debian package's do, so that pkg-config gives no
# path through .. and drops the loader's own directories from -L. Last, the
# modes of the whole tree made Debian's (CPACK_TAVIXRES_MODES), whatever the
# umask of the build and of the checkout.
function(tavixres_gzip file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip -9n ${file} failed")
  endif()
endfunction()

set(changelog "${CPACK_TEMPORARY_DIRECTORY}/changelog")
execute_process(
  COMMAND sh "${CPACK_TAVIXRES_CHANGELOG_SCRIPT}" "${CPACK_TAVIXRES_CHANGELOG}" "${CPACK_PACKAGE_NAME}"
    "${CPACK_PACKAGE_CONTACT}"
  OUTPUT_FILE "${changelog}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmake/deb-changelog failed on ${CPACK_TAVIXRES_CHANGELOG}")
endif()

set(pairs ${CPACK_TAVIXRES_PACKAGES})
while(pairs)
  list(POP_FRONT pairs component package)
  set(staged "${CPACK_TEMPORARY_DIRECTORY}/${component}")
  if(NOT IS_DIRECTORY "${staged}")
    continue()
  endif()
  set(usr "${staged}${CPACK_PACKAGING_INSTALL_PREFIX}")
  # Copied, not installed: file(INSTALL) would put it under DESTDIR.
  file(MAKE_DIRECTORY "${usr}/share/doc/${package}")
  file(COPY_FILE "${CPACK_TAVIXRES_COPYRIGHT}" "${usr}/share/doc/${package}/copyright")
  # A native package's Debian changelog is changelog.gz.
  file(COPY_FILE "${changelog}" "${usr}/share/doc/${package}/changelog")
  tavixres_gzip("${usr}/share/doc/${package}/changelog")
  if(EXISTS "${CPACK_TAVIXRES_LINTIAN_DIR}/${package}")
    file(MAKE_DIRECTORY "${usr}/share/lintian/overrides")
    file(COPY_FILE "${CPACK_TAVIXRES_LINTIAN_DIR}/${package}" "${usr}/share/lintian/overrides/${package}")
  endif()
  file(GLOB_RECURSE pcs "${usr}/*.pc")
  foreach(pc IN LISTS pcs)
    file(READ "${pc}" text)
    string(REGEX REPLACE "(^|\n)prefix=[^\n]*" "\\1prefix=${CPACK_PACKAGING_INSTALL_PREFIX}" text "${text}")
    file(WRITE "${pc}" "${text}")
  endforeach()
  file(GLOB_RECURSE pages "${usr}/share/man/*.[1-9]")
  foreach(page IN LISTS pages)
    tavixres_gzip("${page}")
  endforeach()
  execute_process(COMMAND chmod -R ${CPACK_TAVIXRES_MODES} "${staged}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "chmod -R ${CPACK_TAVIXRES_MODES} ${staged} failed")
  endif()
endwhile()
