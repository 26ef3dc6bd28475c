# The install layout, GNUInstallDirs' with one change: on a multiarch system
# (Debian and its derivatives) the libraries, the CMake packages and the .pc
# files go in lib/<multiarch> under every prefix, not only under /usr. So an
# installed tree has the layout of the Debian packages, and the packages are
# the same whatever prefix the build was configured with.
# -DCMAKE_INSTALL_LIBDIR=DIR still chooses another.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH
    "Object code libraries (lib/${CMAKE_LIBRARY_ARCHITECTURE})")
endif()
include(GNUInstallDirs)
