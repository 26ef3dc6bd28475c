# The headers of the kernel's interface, which the kernel installs and the
# library does not: the kernel's own (every kernel/*.h) and the headers of the
# value types the kernel declares for its users. Those live in include/ beside
# the library's headers, because libtavixres defines most of their operations,
# but the kernel defines the rest (the Rep allocator, Reserve, SetNull, the
# identifier's text) and its own headers cannot be compiled without them. With
# them the kernel's installed headers stand on their own, and the library's
# package, which depends on the kernel's, never installs the same file.
# Read by kernel/CMakeLists.txt and by the library's install rules.
file(GLOB TAVKERNN_OWN_HEADERS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.h)
set(TAVKERNN_VALUE_HEADER_NAMES tavixres_export.h tavkbin.h tavkstr.h tavkoid.h)
get_filename_component(TAVKERNN_VALUE_HEADER_DIR ${CMAKE_CURRENT_LIST_DIR}/../include ABSOLUTE)
list(TRANSFORM TAVKERNN_VALUE_HEADER_NAMES PREPEND ${TAVKERNN_VALUE_HEADER_DIR}/
  OUTPUT_VARIABLE TAVKERNN_VALUE_HEADERS)
