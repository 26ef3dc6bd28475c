# Run by cpack once the components are staged, before the packages are made:
# puts the copyright file into usr/share/doc/PACKAGE/ of each package, as
# Debian asks, without making it part of any install component.
set(pairs ${CPACK_TAVIXRES_PACKAGES})
while(pairs)
  list(POP_FRONT pairs component package)
  set(staged "${CPACK_TEMPORARY_DIRECTORY}/${component}")
  if(IS_DIRECTORY "${staged}")
    # Copied, not installed: file(INSTALL) would put it under DESTDIR.
    set(doc "${staged}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${package}")
    file(MAKE_DIRECTORY "${doc}")
    file(COPY_FILE "${CPACK_TAVIXRES_COPYRIGHT}" "${doc}/copyright")
  endif()
endwhile()
