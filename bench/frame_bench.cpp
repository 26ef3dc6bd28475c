// The trace frame: what a traced operation's frame costs with its gate
// closed or open, against the same operation built without its frame (the
// Reset twins, reset_twins.h).
#include <cstddef>
#include <cstdint>

#include "bench.h"
#include "reset_twins.h"
#include "tavktrace.h"

namespace bench {
namespace {

// Sets the kernel's trace settings for the scope of a benchmark.
class TraceSettings {
 public:
  TraceSettings(bool on, std::uint32_t level, std::uint32_t categories, std::uint32_t components)
      : _on(TavTrace::_On),
        _level(TavTrace::_Level),
        _categories(TavTrace::_Categories),
        _components(TavTrace::_Components) {
    TavTrace::_On = on;
    TavTrace::_Level = level;
    TavTrace::_Categories = categories;
    TavTrace::_Components = components;
  }
  ~TraceSettings() {
    TavTrace::_On = _on;
    TavTrace::_Level = _level;
    TavTrace::_Categories = _categories;
    TavTrace::_Components = _components;
  }
  TraceSettings(const TraceSettings&) = delete;
  TraceSettings& operator=(const TraceSettings&) = delete;

 private:
  bool _on;
  std::uint32_t _level, _categories, _components;
};

// Takes every record and drops it.
class DiscardingSink : public TavKernelSink {
 public:
  DiscardingSink() : _previous(tavkSetSink(this)) {}
  ~DiscardingSink() override { tavkSetSink(_previous); }
  void Trace(const char*, unsigned long, const char*, unsigned long, int, int,
             const char* message) override {
    benchmark::DoNotOptimize(message);
    ++traces;
  }
  void FrameExit(const char*, unsigned long, const char*) override { ++exits; }
  void Report(TavReportKind, const char*, const char*, unsigned long) override {}

  std::size_t traces = 0;
  std::size_t exits = 0;

 private:
  TavKernelSink* _previous;
};

TavResolutionData ResolutionData() { return Fixture("S").resolutionData; }

// One call of an exported partial reset: what a call into the library costs
// with a trivial body.
void OneCall(benchmark::State& state) {
  TavResolutionData data = ResolutionData();
  AllocScope allocs(state);
  for (auto _ : state) {
    data.ResetLevelMembers();
    benchmark::DoNotOptimize(&data);
  }
}

// The library's own Reset, called as any caller calls it.
void LibraryReset(TavResolutionData& data) { data.Reset(); }

// A reset with the gate closed: the library's Reset or one of its twins
// (reset_twins.h), each one call through the program's PLT into a library
// built with the libraries' flags. Level 0 fails the gate's first test; "off"
// leaves level, components and categories open, so that all four are read.
template <void (*kReset)(TavResolutionData&), bool kLevelZero>
void ResetClosed(benchmark::State& state) {
  const TraceSettings settings(false, kLevelZero ? 0 : 3, kLevelZero ? 0 : 0x41,
                               kLevelZero ? 0 : 0x40);
  TavResolutionData data = ResolutionData();
  kReset(data);
  if (data.lowerLevel != -1 || !data.paths.empty()) {
    state.SkipWithError("Reset did not reset");
    return;
  }
  AllocScope allocs(state);
  for (auto _ : state) {
    kReset(data);
    benchmark::DoNotOptimize(&data);
  }
}

void ResetTracedOpen(benchmark::State& state) {
  const TraceSettings settings(true, 3, 0x01, 0x40);
  DiscardingSink sink;
  TavResolutionData data = ResolutionData();
  data.Reset();
  if (sink.traces != 1 || sink.exits != 1) {
    state.SkipWithError("the open gate did not report the entry");
    return;
  }
  {
    AllocScope allocs(state);
    for (auto _ : state) {
      data.Reset();
      benchmark::DoNotOptimize(&data);
    }
  }
}

const bool kRegistered = [] {
  benchmark::RegisterBenchmark("frame/one_call", OneCall);
  benchmark::RegisterBenchmark("frame/unframed_twin", ResetClosed<ResetUnframed, true>);
  benchmark::RegisterBenchmark("frame/framed_twin_level0", ResetClosed<ResetFramed, true>);
  benchmark::RegisterBenchmark("frame/closed_gate_level0", ResetClosed<LibraryReset, true>);
  benchmark::RegisterBenchmark("frame/closed_gate_off", ResetClosed<LibraryReset, false>);
  benchmark::RegisterBenchmark("frame/open_gate_discard", ResetTracedOpen);
  return true;
}();

}  // namespace
}  // namespace bench
