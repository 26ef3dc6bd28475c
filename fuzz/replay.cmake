# Replays each fuzz target's seeds and regression inputs under ctest, in any
# build, with a small main instead of libFuzzer (fuzz/replay_main.cpp).
#   fuzz/seeds/<target>/        hand-made seeds
#   fuzz/regressions/<target>/  every input that ever found a fault
#   tests/data, examples/*.tav  the golden captures, which every target takes
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)

set(_tavix_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
set(_tavix_fuzz_targets ${TAVIXRES_FUZZ_TARGETS})
if(TARGET ${TAVIXRES_FUZZ_TOOL_LIBRARY})
  list(APPEND _tavix_fuzz_targets ${TAVIXRES_FUZZ_TOOL_TARGETS})
endif()
file(GLOB _tavix_fuzz_examples CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.tav)

foreach(target IN LISTS _tavix_fuzz_targets)
  add_executable(${target}_replay ${_tavix_fuzz_dir}/${target}.cpp ${_tavix_fuzz_dir}/replay_main.cpp)
  target_include_directories(${target}_replay PRIVATE ${_tavix_fuzz_dir})
  target_link_libraries(${target}_replay PRIVATE tavixres::tavixres tavixres_settings)
  if(target IN_LIST TAVIXRES_FUZZ_TOOL_TARGETS)
    target_link_libraries(${target}_replay PRIVATE ${TAVIXRES_FUZZ_TOOL_LIBRARY})
  endif()
  add_test(NAME fuzz_replay.${target}
    COMMAND ${target}_replay ${_tavix_fuzz_dir}/seeds/${target} ${_tavix_fuzz_dir}/regressions/${target}
      ${PROJECT_SOURCE_DIR}/tests/data ${_tavix_fuzz_examples})
endforeach()
