# The headers of the kernel's interface, which the kernel installs and the
# library does not: every kernel/*.h. Among them are the headers of the value
# types the kernel declares for its users (tavkbin.h, tavkstr.h, tavkoid.h,
# and tavixres_export.h for the members libtavixres defines): libtavixres
# defines most of their operations, but the headers are the kernel's, and the
# library reaches them only through the kernel's include directory, so that
# it compiles against exactly the headers of the kernel it is built against.
# Read by kernel/CMakeLists.txt and by the library's install rules.
file(GLOB TAVKERNN_OWN_HEADERS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.h)
