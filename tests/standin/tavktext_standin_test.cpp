// The text dumps with the stand-in's sink: each entry record and each frame
// exit meets the stream holding what the insertions one by one would have
// written by then, whatever the trace settings, also when the sink writes
// into the dumped stream itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tavixass.h"
#include "tavtest.h"
#include "tavtest_text.h"
#include "tavtest_values.h"

namespace {

using tavtest::Key;
using tavtest::Path;
using tavtest_text::OracleKey;
using tavtest_text::OraclePath;
using tavtest_text::OracleRecord;

// Trace settings, at the level of the frames and below it.
struct Settings {
  const char* name;
  bool on;
  std::uint32_t level;
  std::uint32_t categories;
  std::uint32_t components;
};

// Entries reported, as the settings of tavtest::ScopedTrace::All.
constexpr Settings kEntries = {"on, level 3, entries", true, 3, 0x41, 0x40};

const Settings kSettings[] = {
    {"off, level 0", false, 0, 0x41, 0x40},
    {"on, level 2", true, 2, 0x41, 0x40},
    {"on, level -1", true, 0xffffffffU, 0x41, 0x40},
    {"off, level 3", false, 3, 0x41, 0x40},
    {"on, level 3, details only", true, 3, 0x40, 0x40},
    {"on, level 3, other components", true, 3, 0x41, 0x3f},
    kEntries,
};

tavtest::ScopedTrace Trace(const Settings& s) {
  return tavtest::ScopedTrace(s.on, s.level, s.categories, s.components);
}

// Writes each entry record and each frame exit into the stream being dumped
// (tavtest_text::g_dumped): "{> file}" and "{< file}". Where they land
// shows what the dump had handed to the stream by then.
class IntoTheStream : public tavtest::RecordingSink {
 public:
  void Trace(const char* file, unsigned long, const char*, unsigned long, int, int,
             const char*) override {
    Write("{> ", file);
  }
  void FrameExit(const char* file, unsigned long, const char*) override { Write("{< ", file); }

 private:
  static void Write(const char* mark, const char* file) {
    if (tavtest_text::g_dumped == nullptr) return;
    try {
      *tavtest_text::g_dumped << mark << file << '}';
    } catch (...) {
      // A stream that throws: the sink is not to, and the state shows it.
    }
  }
};

// The path, the activity key and the record, each dumped whole into a
// stream that takes everything.
struct Dumped {
  const char* name;
  void (*dump)(std::ostream&, const TavXlateAssignmentData&);
  void (*oracle)(std::ostream&, const TavXlateAssignmentData&);
};

const Dumped kDumped[] = {
    {"path",
     [](std::ostream& os, const TavXlateAssignmentData& r) { os << r.resolutionData.paths[0]; },
     [](std::ostream& os, const TavXlateAssignmentData& r) {
       OraclePath(os, r.resolutionData.paths[0]);
     }},
    {"activity key", [](std::ostream& os, const TavXlateAssignmentData& r) { os << r.activityKey; },
     [](std::ostream& os, const TavXlateAssignmentData& r) { OracleKey(os, r.activityKey); }},
    {"record", [](std::ostream& os, const TavXlateAssignmentData& r) { os << r; },
     [](std::ostream& os, const TavXlateAssignmentData& r) { OracleRecord(os, r); }},
};

TavXlateAssignmentData DeptRecord() {
  TavXlateAssignmentData record;
  record.Reset();
  record.resolutionData.qType = 26;
  record.resolutionData.AddPath(Path("dept", "sys1", 10, 2, 1, 7));
  record.resolutionData.AddPath(Path("team", "group", 11));
  record.activityKey =
      Key("activity", std::string(16, '\1'), 7, 3, std::string(16, '\2'), std::string(16, '\3'), 2);
  return record;
}

// With the level below the frames', the entries are not reported but the
// exits are still the kernel's: here each one is.
TEST(TextDumpTrace, APathsExitFollowsItsTextBelowTheFramesLevel) {
  const tavtest::ScopedTrace trace(false, 0, 0x41, 0x40);
  const TavPath path = DeptRecord().resolutionData.paths[0];
  IntoTheStream sink;
  std::ostringstream os;
  const tavtest_text::ScopedDumped dumped(os);
  os << path;
  EXPECT_EQ(os.str(),
            "with name dept, system group: sys1, type: 10, link: 2, closure type: 1, "
            "member ID: 7{< src/tavppath}");
}

// The stream states of a caller: the common one, whose pieces are buffered,
// and some that the record's dump returns to it (the base and the fill).
TEST(TextDumpTrace, EachRecordAndExitLandsWhereTheInsertionsOneByOnePutThem) {
  const TavXlateAssignmentData record = DeptRecord();
  struct State {
    const char* name;
    void (*set)(std::ostream&);
  };
  const State states[] = {
      {"plain", [](std::ostream&) {}},
      {"hex", [](std::ostream& os) { os.setf(std::ios::hex, std::ios::basefield); }},
      {"oct", [](std::ostream& os) { os.setf(std::ios::oct, std::ios::basefield); }},
      {"width 5", [](std::ostream& os) { os.width(5); }},
      {"fill *", [](std::ostream& os) { os.fill('*'); }},
  };
  IntoTheStream sink;
  for (const Settings& settings : kSettings) {
    const tavtest::ScopedTrace trace = Trace(settings);
    for (const State& state : states) {
      for (const Dumped& dumped : kDumped) {
        SCOPED_TRACE(std::string(settings.name) + ", " + state.name + ", " + dumped.name);
        std::string got[2];
        for (int oracle = 0; oracle < 2; ++oracle) {
          std::ostringstream os;
          state.set(os);
          const tavtest_text::ScopedDumped into(os);
          (oracle != 0 ? dumped.oracle : dumped.dump)(os, record);
          got[oracle] = os.str();
        }
        EXPECT_EQ(got[0], got[1]);
      }
    }
  }
}

// The random records and states of the oracle test, on buffers that take
// all, refuse or throw, with the sink writing into the dumped stream.
TEST(TextDumpTrace, RandomDumpsWithASinkWritingIntoTheStreamAreTheInsertionsOneByOne) {
  IntoTheStream sink;
  for (const Settings& settings : kSettings) {
    SCOPED_TRACE(settings.name);
    const tavtest::ScopedTrace trace = Trace(settings);
    tavtest_text::ExpectRandomDumpsAsTheInsertionsPieceByPiece();
    if (testing::Test::HasFailure()) return;
  }
}

// Records, at each trace record and frame exit, how much its stream holds.
class WatchingSink : public tavtest::RecordingSink {
 public:
  explicit WatchingSink(const std::ostringstream& os) : _os(os) {}
  void Trace(const char* file, unsigned long line, const char* function, unsigned long level,
             int category, int component, const char* message) override {
    seen.push_back("> " + std::string(function) + " at " + std::to_string(_os.str().size()));
    RecordingSink::Trace(file, line, function, level, category, component, message);
  }
  void FrameExit(const char* file, unsigned long line, const char* function) override {
    exits.push_back("< " + std::string(function) + " at " + std::to_string(_os.str().size()));
    RecordingSink::FrameExit(file, line, function);
  }
  std::vector<std::string> seen;
  std::vector<std::string> exits;

 private:
  const std::ostringstream& _os;
};

TavXlateAssignmentData TwoPathRecord() {
  TavXlateAssignmentData record;
  record.Reset();
  record.resolutionData.qType = 26;
  record.resolutionData.AddPath(Path("dept", "system", 10, 1, 2, 3));
  record.resolutionData.AddPath(Path("team", "group", 11));
  record.activityKey =
      Key("activity", std::string(16, '\1'), 7, 3, std::string(16, '\2'), std::string(16, '\3'), 2);
  return record;
}

// What the sink saw of a traced dump of `value` into a stream in the common
// state, whose pieces are buffered, or into one with unitbuf, whose pieces
// are inserted one by one: the entry records, or the frame exits.
template <class T>
std::vector<std::string> SeenDumping(const T& value, bool buffered, bool exits,
                                     const Settings& settings = kEntries) {
  std::ostringstream os;
  if (!buffered) os.setf(std::ios::unitbuf);
  WatchingSink sink(os);
  const tavtest::ScopedTrace trace = Trace(settings);
  os << value;
  return exits ? sink.exits : sink.seen;
}

std::vector<std::string> EntriesSeen(bool buffered) {
  return SeenDumping(TwoPathRecord(), buffered, false);
}

TEST(TextDumpTrace, EachEntryMeetsTheStreamAsTheInsertionsOneByOneLeaveIt) {
  const std::vector<std::string> buffered = EntriesSeen(true);
  EXPECT_EQ(buffered, EntriesSeen(false));
  // The record's frame, two paths' and the activity key's.
  EXPECT_EQ(buffered.size(), 4U);
}

template <class T>
std::vector<std::string> ExitsSeen(const T& value, bool buffered, const Settings& settings) {
  return SeenDumping(value, buffered, true, settings);
}

// A frame closes after its last piece, so an exit that the kernel reports
// (the default sink's "<exit" line) follows the text of its record, whether
// or not the level is the frames'.
TEST(TextDumpTrace, EachExitMeetsTheStreamAsTheInsertionsOneByOneLeaveIt) {
  const TavXlateAssignmentData record = TwoPathRecord();
  for (const Settings& settings : kSettings) {
    SCOPED_TRACE(settings.name);
    const std::vector<std::string> exits = ExitsSeen(record, true, settings);
    EXPECT_EQ(exits, ExitsSeen(record, false, settings));
    EXPECT_EQ(exits.size(), 4U);
    EXPECT_EQ(ExitsSeen(record.resolutionData.paths[0], true, settings),
              ExitsSeen(record.resolutionData.paths[0], false, settings));
    EXPECT_EQ(ExitsSeen(record.activityKey, true, settings),
              ExitsSeen(record.activityKey, false, settings));
  }
}

// What the kernel is told, what is written and what is thrown when a dump
// onto a stream that throws on badbit meets a buffer full after `limit`
// characters; with unitbuf each piece is inserted on its own.
std::string RefusedDump(std::size_t limit, bool buffered) {
  const TavXlateAssignmentData record = TwoPathRecord();
  tavtest_text::LimitedBuf buf(limit, false);
  std::ostream os(&buf);
  os.exceptions(std::ios::badbit);
  if (!buffered) os.setf(std::ios::unitbuf);
  tavtest::RecordingSink sink;
  std::string threw = "nothing";
  try {
    os << record;
  } catch (const std::ios::failure&) {
    threw = "failure";
  }
  std::string seen = buf.Taken() + " | " + threw + " | state " + std::to_string(os.rdstate());
  for (const std::string& line : tavtest::Road(sink.events)) seen += " | " + line;
  return seen;
}

TEST(TextDumpTrace, AStreamThatThrowsOnBadbitStopsTheDumpWhereTheInsertionsOneByOneStop) {
  std::ostringstream whole;
  whole << TwoPathRecord();
  for (std::size_t limit = 0; limit <= whole.str().size(); ++limit) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    EXPECT_EQ(RefusedDump(limit, true), RefusedDump(limit, false));
  }
}

}  // namespace
