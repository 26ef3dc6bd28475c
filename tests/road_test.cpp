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
using tavtest::Path;
using tavtest::Str;

TavXlateAssignmentData ThreePathRecord() {
  TavXlateAssignmentData r;
  r.resolutionData.qType = 26;
  // The first path gives each field a value, while the other two leave the trailing arguments to
  // their defaults.
  r.resolutionData.AddPath(Path("dept", "sys1", 10, 2, 1, 7));
  r.resolutionData.AddPath(Path("role", "sys2", 11));
  r.resolutionData.AddPath(Path("unit", "sys3", 12));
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

// One event in a form that reads like the road: "> file function" for an
// entry report, "= file function: message" for a detail report and
// "< file function" for a frame's exit.
std::string Line(const Event& e) {
  switch (e.kind) {
    case Event::Trace:
      // Category 1 marks an entry report; a trace of any other category is taken as a detail
      // report and keeps its message.
      if (e.category == 1) return "> " + e.file + " " + e.function;
      return "= " + e.file + " " + e.function + ": " + e.message;
    case Event::Exit:
      return "< " + e.file + " " + e.function;
    case Event::Report:
      // StreamRoad never builds a line that begins with "!", so a kernel report among the events
      // makes the comparison fail.
      return "! " + e.file + " " + e.message;
  }
  // Reached only if the kind is none of the cases; it keeps the function from ending without a
  // value.
  return "?";
}

std::vector<std::string> Lines(const std::vector<Event>& events) {
  std::vector<std::string> out;
  for (const Event& e : events) out.push_back(Line(e));
  return out;
}

// The events of one stream operator on the three-path record; `op` is
// "<<" or ">>".
std::vector<std::string> StreamRoad(const std::string& op, bool entries, bool details) {
  // Builds names such as operator`<<', with a backquote before and an apostrophe after, as the
  // frames report them.
  const std::string f = "operator`" + op + "'";
  std::vector<std::string> road;
  // Only entries and details depend on the flags; exits are added regardless. Three paths give 11
  // lines with both on, 10 with entries alone, 6 with details alone and 5 with neither.
  if (entries) road.push_back("> src/tavixass " + f);
  if (details) road.push_back("= src/tavixass " + f + ": Vector size is 3");
  for (int i = 0; i < 3; ++i) {
    if (entries) road.push_back("> src/tavppath " + f);
    road.push_back("< src/tavppath " + f);
  }
  if (entries) road.push_back("> src/tavpactk " + f);
  road.push_back("< src/tavpactk " + f);
  // The record's frame encloses those of the paths and the key, so its exit comes last.
  road.push_back("< src/tavixass " + f);
  return road;
}

// Each exit closes the innermost open frame: same file, line and function;
// no frame is closed twice or left open.
void ExpectFramesNest(const std::vector<Event>& events) {
  // A stack of the entries not yet closed. It points into `events`, which must stay unchanged
  // meanwhile, and it needs entries to be traced: an exit without one counts as an error here.
  std::vector<const Event*> open;
  for (const Event& e : events) {
    if (e.kind == Event::Trace && e.category == 1) {
      open.push_back(&e);
    } else if (e.kind == Event::Exit) {
      // The assertion leaves this function before back() is called on an empty vector, which would
      // be undefined.
      ASSERT_FALSE(open.empty()) << "an exit without its entry: " << Line(e);
      const Event& entry = *open.back();
      EXPECT_EQ(e.file, entry.file);
      EXPECT_EQ(e.line, entry.line);
      EXPECT_EQ(e.function, entry.function);
      open.pop_back();
    }
  }
  EXPECT_TRUE(open.empty()) << open.size() << " frames left open";
}

TEST(Road, WritingThenReadingAThreePathRecord) {
  // Both records and the stream are made before the sink, so only the two stream operations are
  // recorded.
  const TavXlateAssignmentData source = ThreePathRecord();
  TavStream stream;
  TavXlateAssignmentData target;
  tavtest::RecordingSink sink;
  auto trace = tavtest::ScopedTrace::All();

  stream << source;
  // The events are copied out because the next step clears the sink for the reading half.
  const std::vector<Event> written = sink.events;
  sink.Clear();
  stream >> target;
  const std::vector<Event> read = sink.events;

  EXPECT_EQ(Lines(written), StreamRoad("<<", true, true));
  EXPECT_EQ(Lines(read), StreamRoad(">>", true, true));
  ExpectFramesNest(written);
  ExpectFramesNest(read);

  // Every report carries the frame's constants; entries say " >entry".
  for (const std::vector<Event>* events : {&written, &read}) {
    for (const Event& e : *events) {
      if (e.kind != Event::Trace) continue;
      SCOPED_TRACE(Line(e));
      // The reports share level 3 and component 0x40; the category tells an entry, 1, from a
      // detail, 0x40.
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
  // The sizes are asserted first because the next lines index the first two events: the record's
  // entry and its detail report.
  ASSERT_GE(read.size(), 2U);
  EXPECT_GT(written[1].line, written[0].line);
  EXPECT_GT(read[1].line, read[0].line);
  // Writing and reading are both stream operators of the same source, so their frames must differ
  // in line.
  EXPECT_NE(written[0].line, read[0].line);

  // The record arrived whole, its strings untouched.
  EXPECT_EQ(tavtest::Dump(target), tavtest::Dump(source));
  // The read position has reached the end, so the reader took exactly as many bytes as the writer
  // left.
  EXPECT_EQ(stream.Tell(), stream.Size());
}

TEST(Road, EntriesWithoutDetails) {
  const TavXlateAssignmentData source = ThreePathRecord();
  TavStream stream;
  TavXlateAssignmentData target;
  tavtest::RecordingSink sink;
  // The arguments are the switch, the level, the category bits and the component bits. Category
  // 0x01 lets entries through and holds back the 0x40 details.
  tavtest::ScopedTrace trace(true, 3, 0x01, 0x40);
  stream << source;
  EXPECT_EQ(Lines(sink.events), StreamRoad("<<", true, false));
  sink.Clear();
  stream >> target;
  EXPECT_EQ(Lines(sink.events), StreamRoad(">>", true, false));
}

TEST(Road, DetailsWithoutEntries) {
  const TavXlateAssignmentData source = ThreePathRecord();
  TavStream stream;
  TavXlateAssignmentData target;
  tavtest::RecordingSink sink;
  // With only the detail category on, the frames still report their exits, so exits appear here
  // without entries and the nesting check cannot be used.
  tavtest::ScopedTrace trace(true, 3, 0x40, 0x40);
  stream << source;
  EXPECT_EQ(Lines(sink.events), StreamRoad("<<", false, true));
  sink.Clear();
  stream >> target;
  EXPECT_EQ(Lines(sink.events), StreamRoad(">>", false, true));
}

TEST(Road, AClosedGateReportsNothingButStillClosesEveryFrame) {
  struct Case {
    const char* what;
    bool on;
    std::uint32_t level, categories, components;
  };
  // Each row departs from an open gate in one value. 0x3f lacks the component bit 0x40, and 0x3e
  // lacks both category bits, 0x01 and 0x40. The level 0xffffffff must count as -1, below 3, and
  // not as a huge unsigned number.
  const Case cases[] = {
      {"tracing off", false, 3, 0x41, 0x40},       {"level 2", true, 2, 0x41, 0x40},
      {"level -1", true, 0xffffffffU, 0x41, 0x40}, {"another component", true, 3, 0x41, 0x3f},
      {"other categories", true, 3, 0x3e, 0x40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TavXlateAssignmentData source = ThreePathRecord();
    TavStream stream;
    TavXlateAssignmentData target;
    tavtest::RecordingSink sink;
    tavtest::ScopedTrace trace(c.on, c.level, c.categories, c.components);
    stream << source;
    // What remains is five exits: three paths, the key and the record.
    EXPECT_EQ(Lines(sink.events), StreamRoad("<<", false, false));
    sink.Clear();
    stream >> target;
    EXPECT_EQ(Lines(sink.events), StreamRoad(">>", false, false));
  }
}

TEST(Road, TheCountMessageFollowsTheCount) {
  // No paths, one and a two-digit count: the message must be given even for an empty list, and its
  // number must not be fixed.
  for (std::size_t paths : {0U, 1U, 12U}) {
    SCOPED_TRACE(paths);
    TavXlateAssignmentData source;
    for (std::size_t i = 0; i < paths; ++i) source.resolutionData.AddPath(Path("n", "g", 10));
    TavStream stream;
    TavXlateAssignmentData target;
    tavtest::RecordingSink sink;
    tavtest::ScopedTrace trace(true, 3, 0x40, 0x40);
    stream << source;
    stream >> target;
    std::vector<std::string> details;
    for (const Event& e : sink.Of(Event::Trace)) details.push_back(e.message);
    const std::string message = "Vector size is " + std::to_string(paths);
    // One message comes from writing and one from reading, and the reader's count must equal the
    // writer's.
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
  // The sink is made after the record has been read back, so the events are those of the dump
  // alone.
  tavtest::RecordingSink sink;
  auto trace = tavtest::ScopedTrace::All();
  const std::string dump = tavtest::Dump(target);
  // rfind with position 0 tests only for a prefix. The query type 26 is written in hex with eight
  // digits, and paths are numbered from 1.
  EXPECT_EQ(dump.rfind("with qtype: 0000001a, vector size of paths: 3, path #1: ", 0), 0U) << dump;
  // Unlike the stream operators, the dump has no detail report for the path count, even though
  // every report is enabled here.
  std::vector<std::string> expected = {"> src/tavixass operator`<<'"};
  for (int i = 0; i < 3; ++i) {
    expected.push_back("> src/tavppath operator`<<'");
    expected.push_back("< src/tavppath operator`<<'");
  }
  expected.push_back("> src/tavpactk operator`<<'");
  expected.push_back("< src/tavpactk operator`<<'");
  expected.push_back("< src/tavixass operator`<<'");
  EXPECT_EQ(Lines(sink.events), expected);
  ExpectFramesNest(sink.events);
}

}  // namespace
