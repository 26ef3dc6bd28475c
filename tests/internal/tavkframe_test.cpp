// The trace frame: TAVIX_TRACE_FRAME, TAVIX_TRACE_DETAIL and the gate, with
// the settings' accessors and the guard's constructor.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavkframe.h"
#include "tavtest.h"
#include "tavtest_new.h"

// Every allocation of the process is counted, so that a test can show that
// a closed gate allocates nothing.
namespace {
// Relaxed order is enough, since the tests only compare totals taken before and after a step and
// use the counters to order nothing else.
std::atomic<long> g_news{0};
std::atomic<long> g_deletes{0};
}  // namespace

// A request for 0 bytes becomes 1, because malloc(0) may return null and that would look like a
// failed allocation. The request is counted before malloc runs, whether or not it succeeds.
void* tavtest::Allocate(std::size_t size) noexcept {
  g_news.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

// Freeing null is allowed but releases nothing, so it is left out of the count; otherwise the
// freed total could exceed the allocated one.
void tavtest::Free(void* p) noexcept {
  if (p != nullptr) g_deletes.fetch_add(1, std::memory_order_relaxed);
  std::free(p);
}

namespace {

using tavtest::Event;
using tavtest::RecordingSink;
using tavtest::ScopedTrace;

constexpr char kFile[] = "src/tavtest";
constexpr char kFunction[] = "TavTest::Operation";

// Operation fills these in on every run, so the tests can compare reported lines without fixed
// numbers. They hold 0 until its first call.
unsigned long g_frameLine = 0;
unsigned long g_guardLine = 0;
unsigned long g_detailLine = 0;

// A traced operation: its frame, then `body`, then a detail report with 7.
void Operation(const std::function<void()>& body = {}) {
  // The macro declares the local tavixFrame, whose destructor reports the exit when the function
  // is left. The assignment of g_frameLine has to stay directly beneath it, because it works out
  // the macro's line as its own line minus one.
  TAVIX_TRACE_FRAME(kFile, kFunction);
  g_frameLine = __LINE__ - 1;
  g_guardLine = tavixFrame._line;
  // An empty std::function converts to false and is skipped. If the body throws, the detail report
  // below is never reached, but tavixFrame is still destroyed.
  if (body) body();
  // The same rule holds here as for the frame: nothing may come between this macro and the
  // assignment of g_detailLine.
  TAVIX_TRACE_DETAIL("Vector size is ", 7);
  g_detailLine = __LINE__ - 1;
}

// A sink that counts and allocates nothing.
class CountingSink : public TavKernelSink {
 public:
  CountingSink() : previous_(tavkSetSink(this)) {}
  ~CountingSink() override { tavkSetSink(previous_); }
  void Trace(const char*, unsigned long, const char*, unsigned long, int, int,
             const char*) override {
    // The count goes up before the throw, so a refused call is still counted.
    ++traces;
    if (throwFromTrace) throw std::runtime_error("sink refused");
  }
  void FrameExit(const char*, unsigned long, const char*) override { ++exits; }
  void Report(TavReportKind, const char*, const char*, unsigned long) override { ++reports; }

  int traces = 0;
  int exits = 0;
  int reports = 0;
  bool throwFromTrace = false;

 private:
  TavKernelSink* previous_;
};

// ---------------------------------------------------------------------------
// The gate

struct GateCase {
  // The name labels failures, the next four fields are the settings, and entry and detail say
  // which of Operation's two reports those settings should let through.
  const char* name;
  bool on;
  std::uint32_t level;
  std::uint32_t categories;
  std::uint32_t components;
  bool entry;
  bool detail;
};

// A report needs tracing on, a level of at least 3 taken as signed, component bit 0x40 and its own
// category bit: 0x01 for the entry, 0x40 for the detail. So level 0xFFFFFFFF counts as -1 and
// closes both gates. Categories 0xBE has neither 0x01 nor 0x40 and closes both, while components
// 0xC0 includes 0x40 and leaves them open.
const GateCase kGateCases[] = {
    {"all on", true, 3, 0x41, 0x40, true, true},
    {"level 2", true, 2, 0x41, 0x40, false, false},
    {"level 0", true, 0, 0x41, 0x40, false, false},
    {"level 4", true, 4, 0x41, 0x40, true, true},
    {"level 0xFFFFFFFF is -1", true, 0xFFFFFFFFu, 0x41, 0x40, false, false},
    {"level 0x80000000 is negative", true, 0x80000000u, 0x41, 0x40, false, false},
    {"level 0x7FFFFFFF", true, 0x7FFFFFFFu, 0x41, 0x40, true, true},
    {"components 0x3F", true, 3, 0x41, 0x3F, false, false},
    {"components 0x3F, all categories", true, 3, 0xFFFFFFFFu, 0x3F, false, false},
    {"components 0xFFFFFFBF", true, 0x7FFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFBFu, false, false},
    {"components 0xC0", true, 3, 0x41, 0xC0, true, true},
    {"categories 0x40 alone: detail only", true, 3, 0x40, 0x40, false, true},
    {"categories 0x01 alone: entries only", true, 3, 0x01, 0x40, true, false},
    {"categories 0", true, 3, 0, 0x40, false, false},
    {"categories 0xBE", true, 3, 0xBE, 0x40, false, false},
    {"everything", true, 0x7FFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, true, true},
    {"on false", false, 3, 0x41, 0x40, false, false},
    {"on false, everything else set", false, 0x7FFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, false, false},
    {"all zero", false, 0, 0, 0, false, false},
};

TEST(TavFrameGate, OneTableOfSettingsAgainstTheReports) {
  for (const GateCase& c : kGateCases) {
    SCOPED_TRACE(c.name);
    const ScopedTrace settings(c.on, c.level, c.categories, c.components);
    // The gate is asked directly first and then through the macros in Operation, so the two have
    // to agree for each row.
    EXPECT_EQ(tavix::GateOpen(tavix::kEntryCategory), c.entry);
    EXPECT_EQ(tavix::GateOpen(tavix::kDetailCategory), c.detail);

    RecordingSink sink;
    Operation();
    std::vector<Event> expected;
    // The expected events can be built only after Operation has run, because that run sets
    // g_frameLine and g_detailLine.
    if (c.entry) {
      expected.push_back(
          {Event::Trace, kFile, g_frameLine, kFunction, 3, 0x01, 0x40, " >entry", {}});
    }
    if (c.detail) {
      expected.push_back(
          {Event::Trace, kFile, g_detailLine, kFunction, 3, 0x40, 0x40, "Vector size is 7", {}});
    }
    // The guard is built and destroyed whatever the gate says.
    expected.push_back({Event::Exit, kFile, g_frameLine, kFunction, 0, 0, 0, "", {}});
    // A wrong number of events has to stop the test here, since the loop below indexes both
    // vectors up to the expected size.
    ASSERT_EQ(sink.events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      const Event& got = sink.events[i];
      EXPECT_EQ(got.kind, expected[i].kind);
      EXPECT_EQ(got.file, expected[i].file);
      EXPECT_EQ(got.line, expected[i].line);
      EXPECT_EQ(got.function, expected[i].function);
      EXPECT_EQ(got.level, expected[i].level);
      EXPECT_EQ(got.category, expected[i].category);
      EXPECT_EQ(got.component, expected[i].component);
      EXPECT_EQ(got.message, expected[i].message);
    }
  }
}

TEST(TavFrameGate, TheEntryIsReportedWithTheGuardsFileLineAndFunction) {
  const auto settings = ScopedTrace::All();
  RecordingSink sink;
  Operation();
  ASSERT_GE(sink.events.size(), 1u);
  const Event& entry = sink.events[0];
  // The guard's stored line, the macro's line and the line in the report are obtained separately
  // and have to be one and the same.
  EXPECT_EQ(g_guardLine, g_frameLine);
  EXPECT_EQ(entry.line, g_guardLine);
  EXPECT_EQ(entry.file, kFile);
  EXPECT_EQ(entry.function, kFunction);
  EXPECT_EQ(entry.message, " >entry");
  EXPECT_EQ(entry.level, 3u);
  EXPECT_EQ(entry.category, 1);
  EXPECT_EQ(entry.component, 0x40);
  EXPECT_NE(g_detailLine, g_frameLine);
}

TEST(TavFrameGate, TheSettingsAreReadAfreshAtEachGate) {
  // Everything starts open, so the entry is reported before the first body clears _On; the detail
  // gate then finds it closed.
  const ScopedTrace settings(true, 3, 0x41, 0x40);
  RecordingSink sink;
  // Switched off between the entry and the detail report of one operation.
  Operation([] { TavTrace::_On = false; });
  EXPECT_EQ(sink.Count(Event::Trace), 1u);
  EXPECT_EQ(sink.Of(Event::Trace)[0].category, 0x01);
  // Clearing drops only the events. _On is still false from the first body, which is why the
  // second operation reports no entry.
  sink.Clear();
  // Switched on in the body: the detail report is made, the entry was not.
  Operation([] { TavTrace::_On = true; });
  ASSERT_EQ(sink.Count(Event::Trace), 1u);
  EXPECT_EQ(sink.Of(Event::Trace)[0].category, 0x40);
}

TEST(TavFrameGate, TheDetailReportsItsNumberInDecimal) {
  const auto settings = ScopedTrace::All();
  RecordingSink sink;
  {
    TAVIX_TRACE_FRAME(kFile, kFunction);
    // This call and the next have to stay on adjacent lines, because the last check expects their
    // line numbers to differ by exactly one.
    TAVIX_TRACE_DETAIL("Vector size is ", 0);
    TAVIX_TRACE_DETAIL("Vector size is ", 4294967295UL);
    TAVIX_TRACE_DETAIL("", 1234567);
  }
  const std::vector<Event> traces = sink.Of(Event::Trace);
  // One entry and three details make four, so the details start at index 1. The largest 32-bit
  // value, 4294967295, has to print unsigned, and an empty prefix leaves the number alone.
  ASSERT_EQ(traces.size(), 4u);
  EXPECT_EQ(traces[1].message, "Vector size is 0");
  EXPECT_EQ(traces[2].message, "Vector size is 4294967295");
  EXPECT_EQ(traces[3].message, "1234567");
  EXPECT_EQ(traces[2].line, traces[1].line + 1);
}

// ---------------------------------------------------------------------------
// The guard on every way out

TEST(TavFrameGuard, DestroyedExactlyOnceWhenAnExceptionLeavesTheOperation) {
  // The exit has to be reported once with the gate open and once with it closed, as the guard does
  // not depend on the gate.
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "gate open" : "gate closed");
    const ScopedTrace settings(open, 3, 0x41, 0x40);
    RecordingSink sink;
    EXPECT_THROW(Operation([] { throw std::runtime_error("body failed"); }), std::runtime_error);
    EXPECT_EQ(sink.Count(Event::Exit), 1u);
    EXPECT_EQ(sink.Count(Event::Trace), open ? 1u : 0u);  // no detail: the body did not finish
  }
}

TEST(TavFrameGuard, DestroyedExactlyOnceWhenTheTraceCallThrows) {
  const auto settings = ScopedTrace::All();
  CountingSink sink;
  sink.throwFromTrace = true;
  const long news = g_news.load();
  const long deletes = g_deletes.load();
  // The entry report is the one that throws, so neither the body nor the detail is reached and one
  // trace is counted. The guard already exists by then, and unwinding has to report its exit.
  EXPECT_THROW(Operation(), std::runtime_error);
  // The totals are taken after EXPECT_THROW has caught and released the exception, so memory it
  // held is counted as freed too.
  const long made = g_news.load() - news;
  const long freed = g_deletes.load() - deletes;
  EXPECT_EQ(sink.traces, 1);
  EXPECT_EQ(sink.exits, 1);
  // The message stream was destroyed on the way out: nothing is left allocated.
  EXPECT_GT(made, 0);
  EXPECT_EQ(made, freed);
}

TEST(TavFrameGuard, DestroyedExactlyOnceOnAnOrdinaryReturn) {
  const auto settings = ScopedTrace::All();
  RecordingSink sink;
  Operation();
  Operation();
  EXPECT_EQ(sink.Count(Event::Exit), 2u);
}

TEST(TavFrameGuard, TheConstructorStoresItsArgumentsAndReportsNothing) {
  const auto settings = ScopedTrace::All();
  RecordingSink sink;
  {
    const TavTrace::TavCtrFlow guard("src/x", 17, "X::Y", 3, 0x40);
    EXPECT_STREQ(guard._file, "src/x");
    EXPECT_EQ(guard._line, 17u);
    EXPECT_STREQ(guard._function, "X::Y");
    EXPECT_EQ(guard._level, 3u);
    EXPECT_EQ(guard._component, 0x40);
    EXPECT_TRUE(sink.events.empty());
  }
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].kind, Event::Exit);
  EXPECT_EQ(sink.events[0].line, 17u);
}

// ---------------------------------------------------------------------------
// Cost of a closed gate

TEST(TavFrameCost, AClosedGateCallsNoTraceAndAllocatesNothing) {
  // Each row closes the gate through a different setting while the other three would leave it
  // open.
  const GateCase closed[] = {
      {"level 2", true, 2, 0x41, 0x40, false, false},
      {"components 0x3F", true, 3, 0x41, 0x3F, false, false},
      {"categories 0", true, 3, 0, 0x40, false, false},
      {"on false", false, 3, 0x41, 0x40, false, false},
  };
  for (const GateCase& c : closed) {
    SCOPED_TRACE(c.name);
    const ScopedTrace settings(c.on, c.level, c.categories, c.components);
    // This sink keeps only integers. One that stored events would allocate for the exit report and
    // spoil the count.
    CountingSink sink;
    // Read after the trace label, the settings and the sink are in place, so that only allocations
    // made during Operation fall between the two readings.
    const long news = g_news.load();
    Operation();
    const long made = g_news.load() - news;
    EXPECT_EQ(made, 0);
    EXPECT_EQ(sink.traces, 0);
    EXPECT_EQ(sink.exits, 1);
  }
}

TEST(TavFrameCost, AnOpenGateBuildsAMessageStreamAndFreesIt) {
  // The counter is live: an open gate does allocate, and frees what it did.
  const auto settings = ScopedTrace::All();
  CountingSink sink;
  const long news = g_news.load();
  const long deletes = g_deletes.load();
  Operation();
  const long made = g_news.load() - news;
  const long freed = g_deletes.load() - deletes;
  EXPECT_GT(made, 0);
  EXPECT_EQ(made, freed);
  // The entry and the detail each pass their gate once.
  EXPECT_EQ(sink.traces, 2);
}

// ---------------------------------------------------------------------------
// The settings' accessors

TEST(TavTraceSettings, TheAccessorsReturnTheCurrentValues) {
  {
    const ScopedTrace settings(true, 0xFFFFFFFFu, 0x41, 0x80000040u);
    EXPECT_TRUE(TavTrace::On());
    // The accessor gives back the unsigned value as stored, although the gate takes the same bits
    // as a negative level.
    EXPECT_EQ(TavTrace::Level(), 0xFFFFFFFFul);
    EXPECT_EQ(TavTrace::Categories(), 0x41ul);
    EXPECT_EQ(TavTrace::Components(), 0x80000040ul);
    // Writing the setting directly shows that the accessor reads it at each call and not from a
    // value taken when the scope began.
    TavTrace::_Level = 3;
    EXPECT_EQ(TavTrace::Level(), 3ul);
  }
  const ScopedTrace off(false, 0, 0, 0);
  EXPECT_FALSE(TavTrace::On());
  EXPECT_EQ(TavTrace::Level(), 0ul);
  EXPECT_EQ(TavTrace::Categories(), 0ul);
  EXPECT_EQ(TavTrace::Components(), 0ul);
}

}  // namespace
