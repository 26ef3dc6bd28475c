// tavixres's own operations on the translate-assignment record: encode,
// decode, copy and text dump, on the fixtures and across the scaling series.
#include <sys/mman.h>
#include <unistd.h>

#include "bench.h"
#include "record_ops.h"

namespace bench {

void SetPerRecord(benchmark::State& state, const TavXlateAssignmentData& record,
                  std::size_t bytes) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["items"] = static_cast<double>(WireItems(record));
}

namespace {

// Each operation is checked once for a correct round trip before it is timed.
bool RoundTrips(const TavXlateAssignmentData& record, benchmark::State& state) {
  if (const char* fault = RoundTripFault(record)) {
    state.SkipWithError(fault);
    return false;
  }
  return true;
}

void EncodeFresh(benchmark::State& state, const TavXlateAssignmentData& record) {
  if (!RoundTrips(record, state)) return;
  const std::size_t bytes = Encoded(record).Size();
  {
    FaultScope faults(state);
    AllocScope allocs(state);
    for (auto _ : state) {
      TavStream s;
      s << record;
      benchmark::DoNotOptimize(s.Data());
    }
  }
  SetPerRecord(state, record, bytes);
}

void EncodeReused(benchmark::State& state, const TavXlateAssignmentData& record) {
  TimeOp<EncodeReusedOp>(state, true, record);
}

void DecodeFresh(benchmark::State& state, const TavXlateAssignmentData& record) {
  TimeOp<DecodeFreshOp>(state, true, record);
  state.counters["allocs_expected"] = static_cast<double>(ExpectedDecodeAllocations(record, true));
}

void DecodeReset(benchmark::State& state, const TavXlateAssignmentData& record) {
  TimeOp<DecodeResetOp>(state, true, record);
  // The reset gives the activity key an empty name of its own: one more.
  state.counters["allocs_expected"] =
      static_cast<double>(ExpectedDecodeAllocations(record, false) + 1);
}

void Copy(benchmark::State& state, const TavXlateAssignmentData& record) {
  const TavXlateAssignmentData check(record);
  if (!SameOnWire(record, check)) {
    state.SkipWithError("the copy differs");
    return;
  }
  {
    AllocScope allocs(state);
    for (auto _ : state) {
      TavXlateAssignmentData copy(record);
      benchmark::DoNotOptimize(&copy);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void Dump(benchmark::State& state, const TavXlateAssignmentData& record) {
  DumpOp op(record);
  if (const char* fault = op.Fault()) {
    state.SkipWithError(fault);
    return;
  }
  {
    AllocScope allocs(state);
    for (auto _ : state) op.Run();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * op.Bytes()));
}

// What the first touch of a page costs: fresh anonymous memory mapped,
// written once per page and returned, as glibc's allocator maps and returns a
// block above its mapping threshold. The summary divides the time by the
// faults counted, to price the faults of a large fresh decode.
void FirstTouch(benchmark::State& state) {
  constexpr std::size_t kPages = 1024;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t bytes = kPages * page;
  FaultScope faults(state);
  for (auto _ : state) {
    void* region = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) {
      state.SkipWithError("mmap failed");
      break;
    }
    auto* first = static_cast<volatile unsigned char*>(region);
    for (std::size_t offset = 0; offset < bytes; offset += page) first[offset] = 1;
    munmap(region, bytes);
  }
  state.counters["pages"] = static_cast<double>(kPages);
}

// The scaling series: the same operations per path count.
void Scaled(benchmark::State& state, void (*op)(benchmark::State&, const TavXlateAssignmentData&)) {
  const auto paths = static_cast<std::size_t>(state.range(0));
  op(state, ScalingFixture(paths));
  state.counters["paths"] = static_cast<double>(paths);
}

using Op = void (*)(benchmark::State&, const TavXlateAssignmentData&);

const bool kRegistered = [] {
  struct Named {
    const char* name;
    Op op;
  };
  const Named ops[] = {{"encode_fresh", EncodeFresh},
                       {"encode_reused", EncodeReused},
                       {"decode_fresh", DecodeFresh},
                       {"decode_reset", DecodeReset},
                       {"copy", Copy},
                       {"dump", Dump}};
  for (const char* fixture : {"S", "M", "N"}) {
    for (const Named& op : ops) {
      const std::string name = std::string("tavixres/") + op.name + "/" + fixture;
      const std::string which = fixture;
      benchmark::RegisterBenchmark(name.c_str(), [which, op = op.op](benchmark::State& state) {
        op(state, Fixture(which));
      });
    }
  }
  for (const Named& op : ops) {
    if (std::string(op.name) == "copy" || std::string(op.name) == "dump") continue;
    const std::string name = std::string("tavixres/scaling/") + op.name;
    benchmark::RegisterBenchmark(name.c_str(), Scaled, op.op)
        ->RangeMultiplier(10)
        ->Range(1, 100000);
  }
  benchmark::RegisterBenchmark("memory/first_touch", FirstTouch);
  return true;
}();

}  // namespace
}  // namespace bench
