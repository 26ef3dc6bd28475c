// The stand-in kernel: reporters, TavContractError, the sink and its default,
// the Rep counters, the text of an OID, and TAVK_TRACE read at load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tavixres.h"
#include "tavktrace.h"
#include "tavtest.h"

namespace {

using tavtest::Event;
using tavtest::RecordingSink;
using tavtest::RepLeakCheck;
using tavtest::ScopedTrace;
using tavtest::Str;
using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// ---------------------------------------------------------------------------
// Reporters

TEST(TavkReporters, RequireReportsThenThrowsTheContractError) {
  // Named arrays, so that the checks on e.Condition() and e.File() below compare addresses; two
  // equal literals need not share one.
  static const char kCondition[] = "x != 0";
  static const char kFile[] = "src/somewhere";
  RecordingSink sink;
  try {
    tavkRequire(kCondition, kFile, 42);
    FAIL() << "tavkRequire returned";
  } catch (const TavContractError& e) {
    ASSERT_EQ(sink.events.size(), 1u);  // reported before the throw
    EXPECT_EQ(sink.events[0].kind, Event::Report);
    EXPECT_EQ(sink.events[0].report, TavReportKind::Require);
    EXPECT_EQ(sink.events[0].message, kCondition);
    EXPECT_EQ(sink.events[0].file, kFile);
    EXPECT_EQ(sink.events[0].line, 42u);
    // The literals themselves, not copies.
    EXPECT_EQ(e.Condition(), kCondition);
    EXPECT_EQ(e.File(), kFile);
    EXPECT_EQ(e.Line(), 42u);
    EXPECT_STREQ(e.what(), "src/somewhere:42: requirement failed: x != 0");
  }
}

TEST(TavkReporters, TheContractErrorIsALogicErrorAndCopies) {
  RecordingSink sink;
  EXPECT_THROW(tavkRequire("c", "f", 1), std::logic_error);
  const TavContractError original("cond", "file", 7);
  const TavContractError copy = original;
  EXPECT_STREQ(copy.Condition(), "cond");
  EXPECT_STREQ(copy.File(), "file");
  EXPECT_EQ(copy.Line(), 7u);
  EXPECT_STREQ(copy.what(), original.what());
}

TEST(TavkReporters, AssertAndInvariantReportAndReturn) {
  RecordingSink sink;
  tavkAssert("actLen == sizeof(oid._data)", "src/tavkoid", 10);
  tavkInvariant("_pRep==0 || _pRep->_len <= _pRep->_allocLen", "src/tavkbin", 20);
  ASSERT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(sink.events[0].report, TavReportKind::Assert);
  EXPECT_EQ(sink.events[0].message, "actLen == sizeof(oid._data)");
  EXPECT_EQ(sink.events[0].file, "src/tavkoid");
  EXPECT_EQ(sink.events[0].line, 10u);
  EXPECT_EQ(sink.events[1].report, TavReportKind::Invariant);
  EXPECT_EQ(sink.events[1].file, "src/tavkbin");
  EXPECT_EQ(sink.events[1].line, 20u);
}

// ---------------------------------------------------------------------------
// The sink

TEST(TavkSink, SetSinkReturnsThePreviousAndNullRestoresTheDefault) {
  class Quiet : public TavKernelSink {
   public:
    void Trace(const char*, unsigned long, const char*, unsigned long, int, int,
               const char*) override {}
    void FrameExit(const char*, unsigned long, const char*) override {}
    void Report(TavReportKind, const char*, const char*, unsigned long) override { ++reports; }
    int reports = 0;
  };
  Quiet a, b;
  // Null stands for the default sink, both in what tavkSetSink returns and in what it takes.
  EXPECT_EQ(tavkSetSink(&a), nullptr);  // the default was in place
  EXPECT_EQ(tavkSetSink(&b), &a);
  tavkAssert("c", "f", 1);
  // Takes b out while it still exists; the kernel would otherwise be left with the address of a
  // dead local.
  EXPECT_EQ(tavkSetSink(nullptr), &b);
  EXPECT_EQ(tavkSetSink(nullptr), nullptr);
  EXPECT_EQ(a.reports, 0);
  EXPECT_EQ(b.reports, 1);
  // Back to the default: the report goes to stderr, not to a sink.
  CaptureStderr();
  tavkAssert("c", "f", 2);
  EXPECT_EQ(GetCapturedStderr(), "tavk: assertion failed: c (f:2)\n");
  EXPECT_EQ(b.reports, 1);
}

TEST(TavkSink, TheRecordingSinkRestoresWhatWasInstalled) {
  {
    RecordingSink outer;
    {
      RecordingSink inner;
      tavkAssert("c", "f", 1);
      EXPECT_EQ(inner.events.size(), 1u);
    }
    tavkAssert("c", "f", 2);
    // One event, not two: the first report went to inner alone, whose destructor put outer back.
    EXPECT_EQ(outer.events.size(), 1u);
  }
  EXPECT_EQ(tavkSetSink(nullptr), nullptr);
}

TEST(TavkDefaultSink, WritesOneLinePerReport) {
  CaptureStderr();
  tavkAssert("a == b", "src/tavkoid", 3);
  tavkInvariant("inv", "src/tavkbin", 4);
  EXPECT_THROW(tavkRequire("!IsNull()", "src/tavkstr", 5), TavContractError);
  EXPECT_EQ(GetCapturedStderr(),
            "tavk: assertion failed: a == b (src/tavkoid:3)\n"
            "tavk: invariant failed: inv (src/tavkbin:4)\n"
            "tavk: requirement failed: !IsNull() (src/tavkstr:5)\n");
}

TEST(TavkDefaultSink, WritesATraceRecordAndTheExitOfAnOpenFrame) {
  // Opens the gate for the record below: level 3 is within 3, category 0x1 shares a bit with 0x41,
  // and component 0x40 is in 0x40.
  const ScopedTrace settings(true, 3, 0x41, 0x40);
  CaptureStderr();
  {
    // Its exit line is written when the block ends, which is why it follows the trace line in the
    // captured text.
    const TavTrace::TavCtrFlow guard("src/tavppath", 12, "operator`<<'", 3, 0x40);
    std::ostrstream message;
    message << ""
            << " >entry" << std::ends;
    TavTrace::Trace("src/tavppath", 12, "operator`<<'", 3, 1, 0x40, message);
  }
  EXPECT_EQ(GetCapturedStderr(),
            "tavk: src/tavppath:12 operator`<<' [level 3, category 0x1, component 0x40] >entry\n"
            "tavk: src/tavppath:12 operator`<<' <exit\n");
}

// Each row closes the gate in a single way for a guard of level 3 and component 0x40. Level 2 is
// below 3; 0xFFFFFFFF counts as -1 and not as the largest level; 0x3F & 0x40 is 0; and categories
// 0x40 lack bit 0x1, which the entry needs although the guard is given no category.
TEST(TavkDefaultSink, WritesNoExitLineWhenTheEntryGateIsClosed) {
  struct Case {
    const char* name;
    bool on;
    std::uint32_t level, categories, components;
  };
  const Case cases[] = {
      {"off", false, 3, 0x41, 0x40},
      {"level 2", true, 2, 0x41, 0x40},
      {"level -1", true, 0xFFFFFFFFu, 0x41, 0x40},
      {"components 0x3F", true, 3, 0x41, 0x3F},
      {"categories 0x40", true, 3, 0x40, 0x40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedTrace settings(c.on, c.level, c.categories, c.components);
    CaptureStderr();
    { const TavTrace::TavCtrFlow guard("src/tavppath", 12, "operator`<<'", 3, 0x40); }
    EXPECT_EQ(GetCapturedStderr(), "");
  }
}

TEST(TavkSink, TraceHandsTheTextBeforeTheTerminatorAndLeavesTheStreamToItsOwner) {
  RecordingSink sink;
  {
    std::ostrstream message;
    // std::ends puts a zero byte after the 16 characters; the recorded message must stop before
    // it.
    message << "Vector size is " << 3 << std::ends;
    TavTrace::Trace("src/tavixass", 9, "operator`>>'", 3, 0x40, 0x40, message);
    // The stream is still usable by its owner, who destroys it.
    EXPECT_STREQ(message.str(), "Vector size is 3");
    // str() froze the buffer, handing it to the caller; without this the stream's destructor would
    // not free it.
    message.freeze(false);
  }
  ASSERT_EQ(sink.events.size(), 1u);
  const Event& e = sink.events[0];
  EXPECT_EQ(e.kind, Event::Trace);
  EXPECT_EQ(e.file, "src/tavixass");
  EXPECT_EQ(e.line, 9u);
  EXPECT_EQ(e.function, "operator`>>'");
  EXPECT_EQ(e.level, 3u);
  EXPECT_EQ(e.category, 0x40);
  EXPECT_EQ(e.component, 0x40);
  EXPECT_EQ(e.message, "Vector size is 3");
}

// Tracing is off, yet the exit reaches the sink: the guard does not filter it. Staying quiet for a
// closed gate is left to the default sink, as WritesNoExitLineWhenTheEntryGateIsClosed shows.
TEST(TavkSink, EveryGuardReachesFrameExitWhateverTheSettings) {
  const ScopedTrace settings(false, 0, 0, 0);
  RecordingSink sink;
  { const TavTrace::TavCtrFlow guard("f", 1, "g", 3, 0x40); }
  ASSERT_EQ(sink.Count(Event::Exit), 1u);
  EXPECT_EQ(sink.events[0].file, "f");
  EXPECT_EQ(sink.events[0].function, "g");
}

// ---------------------------------------------------------------------------
// Rep counters

TEST(TavkRepCounts, CountAllocationsAndFrees) {
  RepLeakCheck leaks;
  {
    TavString a = Str("a");
    TavString b = a;
    EXPECT_EQ(leaks.Allocated(), 1);
    TavString c = Str("c");
    c = b;  // frees "c"
    EXPECT_EQ(leaks.Freed(), 1);
  }
  // Two Reps in all, "a" and "c"; b only shares, and the end of the block frees the one that a, b
  // and c then hold together.
  EXPECT_EQ(leaks.Allocated(), 2);
  EXPECT_EQ(leaks.Freed(), 2);
}

TEST(TavkRepCounts, AreExactAcrossThreads) {
  RepLeakCheck leaks;
  constexpr int kThreads = 8;
  constexpr int kPerThread = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kPerThread; ++i) {
        TavString s = Str("x");  // strings that share nothing
        // Appending makes a second Rep and gives up the first, even for a sole holder: 8 threads
        // times 2000 rounds times 2 is 32000 allocations.
        s |= "y";
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // Each round: the string, then the Rep of its append.
  EXPECT_EQ(leaks.Allocated(), 2 * kThreads * kPerThread);
  EXPECT_EQ(leaks.Live(), 0);
}

// ---------------------------------------------------------------------------
// The text of an OID

TEST(TavkOidText, ThirtyTwoLowerCaseDigitsInByteOrder) {
  struct Case {
    // A std::string because the bytes may be zero; the rows with zeros are built with explicit
    // counts, since a plain literal would end at the first.
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {
      {std::string(16, '\0'), "00000000000000000000000000000000"},
      {std::string(16, '\xFF'), "ffffffffffffffffffffffffffffffff"},
      {"\x01\x23\x45\x67\x89\xAB\xCD\xEF\xFE\xDC\xBA\x98\x76\x54\x32\x10",
       "0123456789abcdeffedcba9876543210"},
      {std::string("\x00\x0A\xA0\x0F\xF0", 5) + std::string(11, '\0'),
       "000aa00ff00000000000000000000000"},
      {std::string(15, '\0') + "\x01", "00000000000000000000000000000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A byte gives two digits, high half first: 0x0A becomes 0a and 0xA0 becomes a0.
    EXPECT_EQ(tavtest::Dump(tavtest::Oid(c.bytes)), c.text);
  }
}

TEST(TavkOidText, ChangesNoneOfTheStreamsFormattingState) {
  std::ostringstream os;
  // Each of these would show if it reached the digits: 0xAB could come out in capitals or with a
  // 0x, and the 32 digits would be padded with eight '*' to the width of 40.
  os << std::hex << std::uppercase << std::showbase << std::setfill('*') << std::setprecision(3)
     << std::left;
  os.width(40);
  const std::ios::fmtflags flags = os.flags();
  std::ostream& returned = os << tavtest::OidFill(0xAB);
  EXPECT_EQ(&returned, &os);
  EXPECT_EQ(os.str(), "abababababababababababababababab");
  EXPECT_EQ(os.flags(), flags);
  // The standard inserters reset the width to 0; this one must leave it as set.
  EXPECT_EQ(os.width(), 40);
  EXPECT_EQ(os.fill(), '*');
  EXPECT_EQ(os.precision(), 3);
}

// ---------------------------------------------------------------------------
// TAVK_TRACE, read once when the kernel loads

struct ChildRun {
  std::string out;
  std::string err;
};

// Keeps whitespace and newlines as they are, which the newline count and the whole-line
// comparisons need; a file that cannot be opened reads as empty.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the settings program with TAVK_TRACE set to `value` (unset for null).
ChildRun RunWithTrace(const char* value) {
  // mkstemp writes the name over the X's, so this has to be a writable array.
  char errPath[] = "/tmp/tavk_trace_err_XXXXXX";
  const int fd = mkstemp(errPath);
  EXPECT_GE(fd, 0);
  // The file stays; the shell opens it again by name for the child's stderr.
  close(fd);
  // The kernel reads the variable at load, so each value needs a fresh process, which inherits the
  // environment set here. Null unsets the variable, a different case from an empty string.
  if (value == nullptr) {
    unsetenv("TAVK_TRACE");
  } else {
    setenv("TAVK_TRACE", value, 1);
  }
  // popen carries stdout alone, so stderr goes through the file. The quotes keep a path with
  // spaces in one piece.
  const std::string command = std::string("'") + TAVK_SETTINGS_PROGRAM + "' 2>" + errPath;
  ChildRun run;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.out += buffer;
    // Waits for the child to end, so its stderr is complete before it is read; the status must be
    // 0 even for a malformed value.
    EXPECT_EQ(pclose(pipe), 0);
  } else {
    ADD_FAILURE() << "cannot run " << command;
  }
  unsetenv("TAVK_TRACE");
  run.err = ReadAll(errPath);
  std::remove(errPath);
  return run;
}

// Zero throughout, unlike the result of the value "off", which has on=0 but keeps the level and
// masks at their full defaults; the output tells the two apart.
constexpr char kOff[] = "on=0 level=0x0 categories=0x0 components=0x0\n";

TEST(TavkTraceVariable, ValidSettings) {
  struct Case {
    const char* value;  // null: not set
    const char* settings;
  };
  // Items apply from left to right and the last one wins. What is not named stays at level
  // 0x7fffffff and full masks, and a number alone switches tracing on: "level=3" gives on=1,
  // "off,level=3" gives on=0. 0xFFFFFFFF is accepted too, although as -1 it closes the entry gate.
  const Case cases[] = {
      {nullptr, kOff},
      {"", kOff},
      {"on", "on=1 level=0x7fffffff categories=0xffffffff components=0xffffffff\n"},
      {"off", "on=0 level=0x7fffffff categories=0xffffffff components=0xffffffff\n"},
      {"on,level=3,categories=0x41,components=0x40",
       "on=1 level=0x3 categories=0x41 components=0x40\n"},
      {"level=3", "on=1 level=0x3 categories=0xffffffff components=0xffffffff\n"},
      {"off,level=3", "on=0 level=0x3 categories=0xffffffff components=0xffffffff\n"},
      {"on,off", "on=0 level=0x7fffffff categories=0xffffffff components=0xffffffff\n"},
      {"off,on", "on=1 level=0x7fffffff categories=0xffffffff components=0xffffffff\n"},
      {"level=2,level=5", "on=1 level=0x5 categories=0xffffffff components=0xffffffff\n"},
      {"level=0xFFFFFFFF", "on=1 level=0xffffffff categories=0xffffffff components=0xffffffff\n"},
      {"level=4294967295", "on=1 level=0xffffffff categories=0xffffffff components=0xffffffff\n"},
      {"level=0x7FFFFFFF,categories=0X1,components=64",
       "on=1 level=0x7fffffff categories=0x1 components=0x40\n"},
      {"categories=0", "on=1 level=0x7fffffff categories=0x0 components=0xffffffff\n"},
      // Decimal even with a leading zero.
      {"level=010", "on=1 level=0xa categories=0xffffffff components=0xffffffff\n"},
      {"components=0x0040", "on=1 level=0x7fffffff categories=0xffffffff components=0x40\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
    const ChildRun run = RunWithTrace(c.value);
    EXPECT_EQ(run.out, c.settings);
    EXPECT_EQ(run.err, "");
  }
}

TEST(TavkTraceVariable, AMalformedValuePrintsOneLineAndLeavesTracingOff) {
  // One bad item rejects the whole value: "level=3,bogus" must not leave level 3 behind. Words are
  // case-sensitive, and empty items, signs, spaces and trailing characters are refused.
  // 0x100000000 and 4294967296 are the same number, one past the largest that ValidSettings
  // accepts.
  const char* const cases[] = {
      "bogus",
      "ON",
      "on,",
      ",on",
      "on,,off",
      "level",
      "level=",
      "level=abc",
      "level=3x",
      "level=-1",
      "level=+3",
      "level= 3",
      "level=0x",
      "level=0x-1",
      "level=0x100000000",
      "level=4294967296",
      "level=3;on",
      "colour=3",
      "on off",
      "level=3,bogus",
      "categories=1e3",
  };
  for (const char* value : cases) {
    SCOPED_TRACE(value);
    const ChildRun run = RunWithTrace(value);
    EXPECT_EQ(run.out, kOff);
    EXPECT_THAT(run.err, testing::StartsWith(std::string("tavk: TAVK_TRACE=\"") + value + "\""));
    EXPECT_THAT(run.err, HasSubstr("tracing stays off"));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.back(), '\n');
  }
}

TEST(TavkTraceVariable, TheWarningEchoesTheValueOnOneLineWithoutControlBytes) {
  struct Case {
    std::string value;
    std::string echoed;  // what stands between TAVK_TRACE= and " is not understood"
  };
  // 64 bytes are echoed in full; the row with two more is cut after 64, then gets an ellipsis in
  // UTF-8 and the length of the whole value, 66.
  const std::string sixtyFour(64, 'x');
  // Bytes outside printable ASCII become \x and two lower-case digits, one by one, so a tab before
  // 3 reads \x093. A backslash is doubled, which keeps a typed \x09 distinct from an escaped tab.
  const Case cases[] = {
      {"level=\t3", "\"level=\\x093\""},
      {"on,level=x\nnext", "\"on,level=x\\x0anext\""},
      {"level=\x1b[31m", "\"level=\\x1b[31m\""},
      {"off,\a", "\"off,\\x07\""},
      {"level=\x7f", "\"level=\\x7f\""},
      {"level=\xc2\x9b", "\"level=\\xc2\\x9b\""},  // C1 CSI
      {"level=\xc3\xa9", "\"level=\\xc3\\xa9\""},  // even printable UTF-8
      {"a\\b", "\"a\\\\b\""},
      {sixtyFour, '"' + sixtyFour + '"'},
      {sixtyFour + "\ny", '"' + sixtyFour + "\xe2\x80\xa6\" (66 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.echoed);
    const ChildRun run = RunWithTrace(c.value.c_str());
    EXPECT_EQ(run.out, kOff);
    // Compares all of stderr, so an unescaped control byte or a second line would fail.
    EXPECT_EQ(run.err, "tavk: TAVK_TRACE=" + c.echoed +
                           " is not understood (expected items such as "
                           "on,level=3,categories=0x41,components=0x40); tracing stays off\n");
  }
}

}  // namespace
