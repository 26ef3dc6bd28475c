// The text dumps with the stand-in's sink: each entry record and each frame
// exit meets the stream holding what the insertions one by one would have
// written by then.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tavixass.h"
#include "tavtest.h"
#include "tavtest_values.h"

namespace {

using tavtest::Key;
using tavtest::Path;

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
std::vector<std::string> SeenDumping(const T& value, bool buffered, bool exits) {
  std::ostringstream os;
  if (!buffered) os.setf(std::ios::unitbuf);
  WatchingSink sink(os);
  const tavtest::ScopedTrace trace = tavtest::ScopedTrace::All();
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
std::vector<std::string> ExitsSeen(const T& value, bool buffered) {
  return SeenDumping(value, buffered, true);
}

// A frame closes after its last piece, so an exit that the kernel reports
// (the default sink's "<exit" line) follows the text of its record.
TEST(TextDumpTrace, EachExitMeetsTheStreamAsTheInsertionsOneByOneLeaveIt) {
  const TavXlateAssignmentData record = TwoPathRecord();
  const std::vector<std::string> exits = ExitsSeen(record, true);
  EXPECT_EQ(exits, ExitsSeen(record, false));
  EXPECT_EQ(exits.size(), 4U);
  EXPECT_EQ(ExitsSeen(record.resolutionData.paths[0], true),
            ExitsSeen(record.resolutionData.paths[0], false));
  EXPECT_EQ(ExitsSeen(record.activityKey, true), ExitsSeen(record.activityKey, false));
}

// Takes `limit` characters, then refuses every further one.
class RefusingBuf : public std::streambuf {
 public:
  explicit RefusingBuf(std::size_t limit) : _limit(limit) {}
  std::string taken;

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (taken.size() >= _limit) return traits_type::eof();
    taken += traits_type::to_char_type(c);
    return c;
  }

 private:
  std::size_t _limit;
};

// What the kernel is told, what is written and what is thrown when a dump
// onto a stream that throws on badbit meets a buffer full after `limit`
// characters; with unitbuf each piece is inserted on its own.
std::string RefusedDump(std::size_t limit, bool buffered) {
  const TavXlateAssignmentData record = TwoPathRecord();
  RefusingBuf buf(limit);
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
  std::string seen = buf.taken + " | " + threw + " | state " + std::to_string(os.rdstate());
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
