# Compiler settings shared by the repository's targets: the library's and,
# when it is configured alone, the stand-in kernel's.
# The project that is configured (the library's, or the kernel's alone) sets
# the language and build type; a parent project keeps its own.
if(PROJECT_IS_TOP_LEVEL)
  set(CMAKE_CXX_STANDARD 17)
  set(CMAKE_CXX_STANDARD_REQUIRED ON)
  set(CMAKE_CXX_EXTENSIONS OFF)
  set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
  if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
  endif()
endif()

option(TAVIXRES_WERROR "Treat compiler warnings as errors" OFF)
set(TAVIXRES_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")

add_library(tavixres_settings INTERFACE)
target_compile_features(tavixres_settings INTERFACE cxx_std_17)
target_compile_options(tavixres_settings INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic>
  $<$<AND:$<BOOL:${TAVIXRES_WERROR}>,$<CXX_COMPILER_ID:GNU,Clang>>:-Werror>)

# The build directory's name stays out of the binaries (the debug information,
# the link-time optimiser's units), so that two builds with one
# SOURCE_DATE_EPOCH give the same bytes wherever they run.
target_compile_options(tavixres_settings INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=.>)
target_link_options(tavixres_settings INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=.>)

if(TAVIXRES_SANITIZE)
  target_compile_options(tavixres_settings INTERFACE
    -fsanitize=${TAVIXRES_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(tavixres_settings INTERFACE -fsanitize=${TAVIXRES_SANITIZE})
endif()

# Link-time optimisation inside each library, in optimised builds only.
include(CheckIPOSupported)
check_ipo_supported(RESULT TAVIXRES_IPO_SUPPORTED OUTPUT _ipo_output LANGUAGES CXX)

# The code of every target built as the libraries are (the libraries, the
# library's object library, the benchmarks' twins): hidden visibility,
# position-independent, link-time optimised inside each library in optimised
# builds; calls inside a library bind locally and may be inlined, callers
# outside go through the dynamic symbol table as usual. With GCC on x86-64,
# every jump target starts a 32-byte block (docs/performance.md). The link
# takes the flag too, for the link-time optimiser's code.
set(TAVIXRES_ALIGN_JUMPS "")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(TAVIXRES_ALIGN_JUMPS $<$<AND:$<CXX_COMPILER_ID:GNU>,$<NOT:$<CONFIG:Debug>>>:-falign-jumps=32>)
endif()
function(tavixres_library_code target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  if(TAVIXRES_IPO_SUPPORTED AND NOT TAVIXRES_SANITIZE)
    set_target_properties(${target} PROPERTIES
      INTERPROCEDURAL_OPTIMIZATION_RELEASE ON
      INTERPROCEDURAL_OPTIMIZATION_RELWITHDEBINFO ON)
  endif()
  target_compile_options(${target} PRIVATE
    $<$<CXX_COMPILER_ID:GNU>:-fno-semantic-interposition> $<$<CXX_COMPILER_ID:GNU,Clang>:-fno-plt>
    ${TAVIXRES_ALIGN_JUMPS})
  target_link_options(${target} PRIVATE ${TAVIXRES_ALIGN_JUMPS})
endfunction()

# The properties every shared library of the repository takes; `map` is its
# version script, which lists the symbols it exports.
function(tavixres_shared_library target map)
  tavixres_library_code(${target})
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  target_link_options(${target} PRIVATE LINKER:-z,now LINKER:--version-script=${map})
  # A sanitized shared library leaves the sanitizer runtime's symbols to the
  # executable that loads it, so it cannot be linked with no undefined symbols.
  if(NOT TAVIXRES_SANITIZE)
    target_link_options(${target} PRIVATE LINKER:--no-undefined)
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()
