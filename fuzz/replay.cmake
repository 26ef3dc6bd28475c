# Replays each fuzz target's seeds and regression inputs under ctest, in any
# build, with a small main instead of libFuzzer (fuzz/replay_main.cpp).
#   fuzz/seeds/<target>/        hand-made seeds
#   fuzz/regressions/<target>/  every input that ever found a fault
#   tests/data, examples/*.tav  the golden captures, which every target takes
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)

tavix_fuzz_target_list(_tavix_fuzz_targets)
file(GLOB _tavix_fuzz_examples CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.tav)

foreach(target IN LISTS _tavix_fuzz_targets)
  tavix_fuzz_executable(${target}_replay ${target} ${TAVIXRES_FUZZ_DIR}/replay_main.cpp)
  add_test(NAME fuzz_replay.${target}
    COMMAND ${target}_replay ${TAVIXRES_FUZZ_DIR}/seeds/${target} ${TAVIXRES_FUZZ_DIR}/regressions/${target}
      ${PROJECT_SOURCE_DIR}/tests/data ${_tavix_fuzz_examples})
endforeach()
