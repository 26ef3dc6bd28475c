// The road of one translate-assignment record: what the kernel is told while
// a three-path record is written, read back and dumped.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tavixass.h"
#include "tavtest.h"

namespace {

using tavtest::Event;
using tavtest::ExpectFramesNest;
using tavtest::Path;
using tavtest::Road;
using tavtest::RoadLine;
using tavtest::Str;

TavXlateAssignmentData ThreePathRecord() {
  TavXlateAssignmentData r;
  // 26 is 1a in hexadecimal, which the dump test below expects as "0000001a".
  r.resolutionData.qType = 26;
  r.resolutionData.AddPath(Path("dept", "sys1", 10, 2, 1, 7));
  r.resolutionData.AddPath(Path("role", "sys2", 11));
  r.resolutionData.AddPath(Path("unit", "sys3", 12));
  // A negative level and, below, the largest 32-bit member put the signed and unsigned conversions
  // of the round trip to work.
  r.resolutionData.lowerLevel = -1;
  r.resolutionData.upperLevel = 3;
  r.resolutionData.lowerLevelMember = 4294967295U;
  r.resolutionData.upperLevelMember = 9;
  r.activityKey.fullName = Str("Approve order");
  r.activityKey.atid.oid = tavtest::OidFill(0x11);
  r.activityKey.atid.number = 5;
  r.activityKey.block = 42;
  r.activityKey.biid.oid1 = tavtest::OidFill(0x22);
  r.activityKey.biid.oid2 = tavtest::OidFill(0x33);
  r.activityKey.kind = static_cast<TavActImplKind::Type>(3);
  return r;
}

// The events of one stream operator on the three-path record; `op` is
// "<<" or ">>".
std::vector<std::string> StreamRoad(const std::string& op, bool entries, bool details) {
  // The kernel is given the function name with a backquote and an apostrophe, as in operator`<<',
  // so the expected lines have to carry the same quoting.
  const std::string f = "operator`" + op + "'";
  std::vector<std::string> road;
  // Entry and detail lines depend on the settings, while the exit lines are added regardless. With
  // both on the road has eleven lines; with both off the five exits remain, three for paths, one
  // for the key and one for the record.
  if (entries) road.push_back("> src/tavixass " + f);
  // The count is reported once, in the record's own frame, before the first path is handled.
  if (details) road.push_back("= src/tavixass " + f + ": Vector size is 3");
  for (int i = 0; i < 3; ++i) {
    if (entries) road.push_back("> src/tavppath " + f);
    road.push_back("< src/tavppath " + f);
  }
  if (entries) road.push_back("> src/tavpactk " + f);
  road.push_back("< src/tavpactk " + f);
  road.push_back("< src/tavixass " + f);
  return road;
}

TEST(Road, WritingThenReadingAThreePathRecord) {
  const TavXlateAssignmentData source = ThreePathRecord();
  TavStream stream;
  TavXlateAssignmentData target;
  // Installed after the source record is built, so the events begin with the write.
  tavtest::RecordingSink sink;
  auto trace = tavtest::ScopedTrace::All();

  stream << source;
  // Copied before Clear empties the sink, which then collects the read alone.
  const std::vector<Event> written = sink.events;
  sink.Clear();
  stream >> target;
  const std::vector<Event> read = sink.events;

  EXPECT_EQ(Road(written), StreamRoad("<<", true, true));
  EXPECT_EQ(Road(read), StreamRoad(">>", true, true));
  ExpectFramesNest(written);
  ExpectFramesNest(read);

  // Every report carries the frame's constants; entries say " >entry".
  for (const std::vector<Event>* events : {&written, &read}) {
    for (const Event& e : *events) {
      // Exits carry no settings to compare, so the loop looks at trace events alone.
      if (e.kind != Event::Trace) continue;
      SCOPED_TRACE(RoadLine(e));
      EXPECT_EQ(e.level, 3U);
      EXPECT_EQ(e.component, 0x40);
      if (e.category == 1) {
        EXPECT_EQ(e.message, " >entry");
      } else {
        EXPECT_EQ(e.category, 0x40);
      }
    }
  }
  // The detail report has a line of its own, after the frame's.
  ASSERT_GE(written.size(), 2U);
  // The checks below index the first two events, the frame's entry and its count report, so a
  // shorter list has to stop the test here.
  ASSERT_GE(read.size(), 2U);
  EXPECT_GT(written[1].line, written[0].line);
  EXPECT_GT(read[1].line, read[0].line);
  // Writer and reader are separate functions, so their entries must name different lines.
  EXPECT_NE(written[0].line, read[0].line);

  // The record arrived whole, its strings untouched.
  EXPECT_EQ(tavtest::Dump(target), tavtest::Dump(source));
  // The reader used up what the writer produced, with no bytes left over.
  EXPECT_EQ(stream.Tell(), stream.Size());
}

// Each category bit opens its own reports; a closed gate reports nothing, and
// every frame still closes.
TEST(Road, TheSettingsChooseTheReportsAndEveryFrameCloses) {
  struct Case {
    const char* what;
    bool on;
    std::uint32_t level, categories, components;
    bool entries, details;
  };
  // A report needs tracing on, a level of at least 3, its category bit, and component bit 0x40.
  // Level 0xffffffff must count as -1 and stay closed, though an unsigned comparison would let it
  // through. The masks 0x3f and 0x3e set neighbouring bits but leave out the ones these reports
  // need.
  const Case cases[] = {
      {"entries without details", true, 3, 0x01, 0x40, true, false},
      {"details without entries", true, 3, 0x40, 0x40, false, true},
      {"tracing off", false, 3, 0x41, 0x40, false, false},
      {"level 2", true, 2, 0x41, 0x40, false, false},
      {"level -1", true, 0xffffffffU, 0x41, 0x40, false, false},
      {"another component", true, 3, 0x41, 0x3f, false, false},
      {"other categories", true, 3, 0x3e, 0x40, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TavXlateAssignmentData source = ThreePathRecord();
    TavStream stream;
    TavXlateAssignmentData target;
    tavtest::RecordingSink sink;
    tavtest::ScopedTrace trace(c.on, c.level, c.categories, c.components);
    stream << source;
    EXPECT_EQ(Road(sink.events), StreamRoad("<<", c.entries, c.details));
    sink.Clear();
    stream >> target;
    EXPECT_EQ(Road(sink.events), StreamRoad(">>", c.entries, c.details));
  }
}

TEST(Road, TheCountMessageFollowsTheCount) {
  // Covers no paths, one path and a count of two digits.
  for (std::size_t paths : {0U, 1U, 12U}) {
    SCOPED_TRACE(paths);
    TavXlateAssignmentData source;
    for (std::size_t i = 0; i < paths; ++i) source.resolutionData.AddPath(Path("n", "g", 10));
    TavStream stream;
    TavXlateAssignmentData target;
    tavtest::RecordingSink sink;
    // Category 0x40 alone keeps the entries out, so the trace events are just the two count
    // messages, one from the writer and one from the reader.
    tavtest::ScopedTrace trace(true, 3, 0x40, 0x40);
    stream << source;
    stream >> target;
    std::vector<std::string> details;
    for (const Event& e : sink.Of(Event::Trace)) details.push_back(e.message);
    const std::string message = "Vector size is " + std::to_string(paths);
    EXPECT_EQ(details, (std::vector<std::string>{message, message}));
  }
}

// The reader takes a record that a writer left, then either side dumps it.
TEST(Road, TheDumpOfTheRecordReadBack) {
  const TavXlateAssignmentData source = ThreePathRecord();
  TavStream stream;
  stream << source;
  TavXlateAssignmentData target;
  stream >> target;
  // Starts after the write and the read, so the road holds the dump's events alone.
  tavtest::RecordingSink sink;
  auto trace = tavtest::ScopedTrace::All();
  const std::string dump = tavtest::Dump(target);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(dump.rfind("with qtype: 0000001a, vector size of paths: 3, path #1: ", 0), 0U) << dump;
  // The text dump shares its function name with the stream writer but reports no count, so no "="
  // line is expected even with all categories on.
  std::vector<std::string> expected = {"> src/tavixass operator`<<'"};
  for (int i = 0; i < 3; ++i) {
    expected.push_back("> src/tavppath operator`<<'");
    expected.push_back("< src/tavppath operator`<<'");
  }
  expected.push_back("> src/tavpactk operator`<<'");
  expected.push_back("< src/tavpactk operator`<<'");
  expected.push_back("< src/tavixass operator`<<'");
  EXPECT_EQ(Road(sink.events), expected);
  ExpectFramesNest(sink.events);
}

}  // namespace
