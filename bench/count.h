// tavix_count (count_main.cpp): one of the suite's operations, run a given number
// of times inside one function whose instructions callgrind collects
// (scripts/bench-count).
#ifndef TAVIX_BENCH_COUNT_H
#define TAVIX_BENCH_COUNT_H

#include <vector>

#include "tavixres.h"

namespace bench {

/// Runs `op` `times` times. scripts/bench-count names it to callgrind's
/// --toggle-collect, so it stays one function of its own, entered once.
template <class Op>
[[gnu::noinline]] void CountedRuns(Op& op, long times) {
  for (long i = 0; i < times; ++i) op.Run();
}

/// Passes before the counted ones, which leave the allocator and the
/// program's bindings as the timed loop finds them.
constexpr long kWarmUpRuns = 100;

/// Builds an `Op` on `record`, checks it, warms it up and runs it `times`
/// times in CountedRuns; the fault that stopped it, or nullptr.
template <class Op, class... Args>
const char* Count(const TavXlateAssignmentData& record, long times, Args... args) {
  Op op(record, args...);
  if (const char* fault = op.Fault()) return fault;
  for (long i = 0; i < kWarmUpRuns; ++i) op.Run();
  CountedRuns(op, times);
  return nullptr;
}

/// An operation, by the name of its benchmark without the fixture.
struct CountedOperation {
  const char* name;
  const char* (*count)(const TavXlateAssignmentData& record, long times);
};

/// The floors' operations (count_floors.cpp, built with -fno-plt as
/// floor_bench.cpp is).
const std::vector<CountedOperation>& FloorOperations();

}  // namespace bench

#endif  // TAVIX_BENCH_COUNT_H
