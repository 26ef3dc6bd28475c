# The fuzz targets: fuzz/<name>.cpp defines LLVMFuzzerTestOneInput. Shared by
# the libFuzzer build (fuzz/CMakeLists.txt) and the replay tests (replay.cmake).
set(TAVIXRES_FUZZ_TARGETS
  xlate_fuzz
  path_fuzz
  activity_key_fuzz
  identifiers_fuzz
  string_fuzz)
# The tool's decode and encode, through the library the tool is built from.
set(TAVIXRES_FUZZ_TOOL_TARGETS
  decode_fuzz
  encode_fuzz)
set(TAVIXRES_FUZZ_TOOL_LIBRARY tavixcli)
# The records' JSON form, through tavixres_json.
set(TAVIXRES_FUZZ_JSON_TARGETS
  json_fuzz)
set(TAVIXRES_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

# The targets this build has: the tool's too when its library is built, and
# the JSON form's when tavixres_json is.
function(tavix_fuzz_target_list out)
  set(targets ${TAVIXRES_FUZZ_TARGETS})
  if(TARGET ${TAVIXRES_FUZZ_TOOL_LIBRARY})
    list(APPEND targets ${TAVIXRES_FUZZ_TOOL_TARGETS})
  endif()
  if(TARGET tavixres_json)
    list(APPEND targets ${TAVIXRES_FUZZ_JSON_TARGETS})
  endif()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# An executable `name` of fuzz target `target`: its source and the shared
# start, any further sources given, linked with what the target reads.
function(tavix_fuzz_executable name target)
  add_executable(${name} ${TAVIXRES_FUZZ_DIR}/${target}.cpp ${TAVIXRES_FUZZ_DIR}/fuzz_support.cpp
    ${ARGN})
  target_include_directories(${name} PRIVATE ${TAVIXRES_FUZZ_DIR})
  target_link_libraries(${name} PRIVATE tavixres::tavixres tavixres_settings)
  if(target IN_LIST TAVIXRES_FUZZ_TOOL_TARGETS)
    # The description of the fields too, whose strings decode_fuzz looks at.
    target_link_libraries(${name} PRIVATE ${TAVIXRES_FUZZ_TOOL_LIBRARY} tavixres_field_description)
  endif()
  if(target IN_LIST TAVIXRES_FUZZ_JSON_TARGETS)
    # The tests' header-only pieces too (tavtest_pieces.h).
    target_link_libraries(${name} PRIVATE tavixres::json)
    target_include_directories(${name} PRIVATE ${TAVIXRES_FUZZ_DIR}/../tests/support)
  endif()
endfunction()
