// The frames of the traced operations, one table for every record family:
// with the library's entries on, each operation reports one entry and the
// exit of the same frame; with the gate closed, the exit alone; and each
// operation of a source has its frame at a line of its own.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "tavpactk.h"
#include "tavppath.h"
#include "tavpresd.h"
#include "tavtest.h"
#include "tavtest_activity_key.h"
#include "tavtest_resolution_data.h"

namespace {

using tavtest::Event;
using tavtest::Path;
using tavtest::RecordingSink;
using tavtest::ScopedTrace;
using tavtest::Str;

// A traced operation. `run` makes what the operation needs, clears `sink`,
// then runs the operation alone; what it made is destroyed under the same
// watch.
struct TracedOperation {
  const char* name;
  const char* file;
  const char* function;
  void (*run)(RecordingSink& sink);
};

const TracedOperation kOperations[] = {
    {"PathInsertion", "src/tavppath", "operator`<<'",
     [](RecordingSink& sink) {
       TavStream s;
       const TavPath p = Path("dept", "sys1", 10, 2, 1, 7);
       sink.Clear();
       s << p;
     }},
    {"PathExtraction", "src/tavppath", "operator`>>'",
     [](RecordingSink& sink) {
       TavStream s;
       s.Put(Str("dept"));
       s.Put(Str("sys1"));
       for (long i = 0; i < 4; ++i) s.Put(i);
       TavPath p;
       sink.Clear();
       s >> p;
     }},
    {"PathDump", "src/tavppath", "operator`<<'",
     [](RecordingSink& sink) {
       std::ostringstream os;
       const TavPath p = Path("dept", "sys1", 10, 2, 1, 7);
       sink.Clear();
       os << p;
     }},
    {"ActivityKeyReset", "src/tavpactk", "TavActivityKey::Reset",
     [](RecordingSink& sink) {
       TavActivityKey key = tavtest_activity_key::FullKey();
       sink.Clear();
       key.Reset();
     }},
    {"ActivityKeyInsertion", "src/tavpactk", "operator`<<'",
     [](RecordingSink& sink) {
       TavStream s;
       const TavActivityKey key = tavtest_activity_key::FullKey();
       sink.Clear();
       s << key;
     }},
    {"ActivityKeyExtraction", "src/tavpactk", "operator`>>'",
     [](RecordingSink& sink) {
       TavStream s;
       s << tavtest_activity_key::FullKey();
       TavActivityKey target;
       sink.Clear();
       s >> target;
     }},
    {"ActivityKeyDump", "src/tavpactk", "operator`<<'",
     [](RecordingSink& sink) {
       std::ostringstream os;
       const TavActivityKey key = tavtest_activity_key::FullKey();
       sink.Clear();
       os << key;
     }},
    {"ResolutionDataReset", "src/tavpresd", "TavResolutionData::Reset",
     [](RecordingSink& sink) {
       TavResolutionData d = tavtest_resolution_data::Filled();
       sink.Clear();
       d.Reset();
     }},
};

TEST(TracedFrames, EachIsOneEntryAndItsExit) {
  for (const TracedOperation& op : kOperations) {
    SCOPED_TRACE(op.name);
    RecordingSink sink;
    {
      const auto trace = ScopedTrace::All();
      op.run(sink);
    }
    tavtest::ExpectOneFrame(sink.events, op.function, op.file);
    ASSERT_FALSE(sink.events.empty());
    EXPECT_NE(sink.events[0].line, 0U);
  }
}

TEST(TracedFrames, EachClosesWithoutAnEntryWhenTheGateIsClosed) {
  for (const TracedOperation& op : kOperations) {
    SCOPED_TRACE(op.name);
    RecordingSink sink;
    {
      const ScopedTrace off(false, 3, 0x41, 0x40);
      op.run(sink);
    }
    ASSERT_EQ(sink.events.size(), 1U);
    EXPECT_EQ(sink.events[0].kind, Event::Exit);
    EXPECT_EQ(sink.events[0].function, op.function);
    EXPECT_EQ(sink.events[0].file, op.file);
  }
}

TEST(TracedFrames, EachOperationOfASourceHasAFrameOfItsOwn) {
  std::set<std::pair<std::string, unsigned long>> seen;
  for (const TracedOperation& op : kOperations) {
    SCOPED_TRACE(op.name);
    RecordingSink sink;
    {
      const auto trace = ScopedTrace::All();
      op.run(sink);
    }
    ASSERT_FALSE(sink.events.empty());
    EXPECT_TRUE(seen.emplace(op.file, sink.events[0].line).second)
        << "a second operation at " << op.file << ":" << sink.events[0].line;
  }
}

}  // namespace
