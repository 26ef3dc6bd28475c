# Run by cpack once the components are staged, before the packages are made,
# for what Debian asks of a package but no install component holds: the
# copyright file in usr/share/doc/PACKAGE/ of each package, and manual pages
# compressed with gzip -9n (no time stamp, so the package is reproducible).
set(pairs ${CPACK_TAVIXRES_PACKAGES})
while(pairs)
  list(POP_FRONT pairs component package)
  set(staged "${CPACK_TEMPORARY_DIRECTORY}/${component}")
  if(NOT IS_DIRECTORY "${staged}")
    continue()
  endif()
  # Copied, not installed: file(INSTALL) would put it under DESTDIR.
  set(doc "${staged}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  file(COPY_FILE "${CPACK_TAVIXRES_COPYRIGHT}" "${doc}/copyright")
  file(GLOB_RECURSE pages "${staged}${CPACK_PACKAGING_INSTALL_PREFIX}/share/man/*.[1-9]")
  foreach(page IN LISTS pages)
    execute_process(COMMAND gzip -9n "${page}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip -9n ${page} failed")
    endif()
  endforeach()
endwhile()
