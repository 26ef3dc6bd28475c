// TavXlateAssignmentData against the stand-in kernel: the frames of the dump,
// reset and lookups seen through its sink, the lookups' failed precondition,
// and the wire form against the golden capture and item by item, with every
// truncation of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "tavixass.h"
#include "tavtest.h"
#include "tavtest_xlate.h"

namespace {

using tavtest::Event;
using tavtest::Key;
using tavtest::Path;
using tavtest::Str;
using tavtest::Text;
using tavtest::Wire;
using tavtest_xlate::ExpectSameWireFields;
using tavtest_xlate::FullRecord;
using tavtest_xlate::kAtid;
using tavtest_xlate::KeyFields;
using tavtest_xlate::kOid1;
using tavtest_xlate::kOid2;
using tavtest_xlate::PathsOf;
using tavtest_xlate::StringsOf;

// Turns each byte into two lowercase digits, high half first, so 0xa7 becomes "a7". A failed
// comparison then prints as text that can be read against a capture.
std::string Hex(const std::vector<unsigned char>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xf];
  }
  return out;
}

// ---------------------------------------------------------------------------
// Text dump

TEST(XlateDumpOnStandin, RunsInItsFrameAroundThePathAndKeyDumps) {
  // The full record has three paths, hence three pairs of path frames, followed by one for the
  // key, all inside the record's own frame.
  TavXlateAssignmentData r = FullRecord();
  tavtest::RecordingSink sink;
  auto trace = tavtest::ScopedTrace::All();
  tavtest::Dump(r);
  const std::vector<std::string> expected = {
      "> src/tavixass operator`<<'", "> src/tavppath operator`<<'", "< src/tavppath operator`<<'",
      "> src/tavppath operator`<<'", "< src/tavppath operator`<<'", "> src/tavppath operator`<<'",
      "< src/tavppath operator`<<'", "> src/tavpactk operator`<<'", "< src/tavpactk operator`<<'",
      "< src/tavixass operator`<<'",
  };
  EXPECT_EQ(tavtest::Road(sink.events), expected);
}

// ---------------------------------------------------------------------------
// Reset

TEST(XlateResetOnStandin, NestsTheTwoInnerFramesInOrder) {
  TavXlateAssignmentData r = FullRecord();
  tavtest::RecordingSink sink;
  {
    // Tracing covers the reset alone and is switched back when the block ends; the sink stays
    // installed and keeps the events for the checks.
    auto trace = tavtest::ScopedTrace::All();
    r.Reset();
  }
  struct Expected {
    Event::Kind kind;
    const char* file;
    const char* function;
  };
  // The resolution data is cleared before the activity key, and the first inner frame has closed
  // before the second opens.
  const Expected expected[] = {
      {Event::Trace, "src/tavixass", "TavXlateAssignmentData::Reset"},
      {Event::Trace, "src/tavpresd", "TavResolutionData::Reset"},
      {Event::Exit, "src/tavpresd", "TavResolutionData::Reset"},
      {Event::Trace, "src/tavpactk", "TavActivityKey::Reset"},
      {Event::Exit, "src/tavpactk", "TavActivityKey::Reset"},
      {Event::Exit, "src/tavixass", "TavXlateAssignmentData::Reset"},
  };
  // The loop indexes both lists by the same number, so a different length has to stop the test
  // first.
  ASSERT_EQ(sink.events.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sink.events[i].kind, expected[i].kind);
    EXPECT_EQ(sink.events[i].file, expected[i].file);
    EXPECT_EQ(sink.events[i].function, expected[i].function);
    // Message and category are compared for entries alone, since an exit has neither to offer.
    if (expected[i].kind == Event::Trace) {
      EXPECT_EQ(sink.events[i].message, " >entry");
      EXPECT_EQ(sink.events[i].category, 1);
    }
  }
  // The first and last events belong to the outer frame, and its exit repeats the line its entry
  // gave.
  EXPECT_EQ(sink.events[0].line, sink.events[5].line);
}

// ---------------------------------------------------------------------------
// Lookups

struct PathSpec {
  // A nullptr here stands for a null string and "" for an empty one. The lookups treat them
  // differently: an empty name and group of type 10 give ".", a null one breaks the concatenation.
  const char* name;
  const char* group;
  std::int32_t type;
};

// Both lookups over one set of paths. An expected value of nullptr means the
// null string; `require` names the concatenation's failed precondition.
struct LookupCase {
  const char* what;
  std::vector<PathSpec> paths;
  const char* before;  // the arguments' value before the call
  const char* qualified;
  const char* first;
  const char* second;
  // Left nullptr when the qualified lookup is to return normally; otherwise the exact text of the
  // condition the kernel reports.
  const char* require;
};

// A value that none of the paths can produce, so finding it after the call means the lookup did
// not assign that argument.
const char kKeep[] = "keep";

TEST(XlateGetOnStandin, DeliversTheLastMatchingPathOrLeavesTheArgument) {
  // The one-argument lookup joins name and group of type 10 with a dot; the other puts the name of
  // type 11 in its first argument and of type 12 in its second. A later match replaces an earlier
  // one: with p of type 12, q of type 11 and r of type 12, the names are "q" and "r", and the
  // qualified argument stays "keep".
  const LookupCase cases[] = {
      {"types 12, 11, 12",
       {{"p", "g1", 12}, {"q", "g2", 11}, {"r", "g3", 12}},
       kKeep,
       kKeep,
       "q",
       "r",
       nullptr},
      {"two qualified paths",
       {{"a", "x", 10}, {"b", "y", 10}},
       kKeep,
       "b.y",
       kKeep,
       kKeep,
       nullptr},
      {"no match",
       {{"a", "x", 9}, {"b", "y", 13}, {"c", "z", 0}, {"d", "w", -10}},
       kKeep,
       kKeep,
       kKeep,
       kKeep,
       nullptr},
      {"no match, null arguments", {{"a", "x", 1}}, nullptr, nullptr, nullptr, nullptr, nullptr},
      {"no paths", {}, "", "", "", "", nullptr},
      {"type 11 only", {{"q1", "g", 11}, {"q2", "g", 11}}, kKeep, kKeep, "q2", kKeep, nullptr},
      {"type 12 only into null arguments",
       {{"r", "g", 12}},
       nullptr,
       nullptr,
       nullptr,
       "r",
       nullptr},
      {"empty name and group", {{"", "", 10}, {"", "", 11}}, kKeep, ".", "", kKeep, nullptr},
      {"every type",
       {{"t", "g", 11}, {"u", "h", 10}, {"v", "i", 12}, {"w", "j", 11}},
       nullptr,
       "u.h",
       "w",
       "v",
       nullptr},
      {"null group on types 11 and 12",
       {{"s", nullptr, 11}, {"t", nullptr, 12}},
       kKeep,
       kKeep,
       "s",
       "t",
       nullptr},
      {"null name on types 11 and 12",
       {{nullptr, "g", 11}, {nullptr, "g", 12}},
       kKeep,
       kKeep,
       nullptr,
       nullptr,
       nullptr},
      {"null name on a qualified path",
       {{"a", "x", 10}, {nullptr, "y", 10}, {"c", "z", 10}},
       kKeep,
       "a.x",
       kKeep,
       kKeep,
       "!lhs.IsNull() && psz != 0"},
      {"null group on a qualified path",
       {{"a", "x", 10}, {"b", nullptr, 10}},
       kKeep,
       "a.x",
       kKeep,
       kKeep,
       "!lhs.IsNull() && !rhs.IsNull()"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.what);
    TavXlateAssignmentData r;
    for (const PathSpec& p : c.paths) r.resolutionData.AddPath(Path(p.name, p.group, p.type));
    // Taken before the sink and tracing start, so that this dump adds no frames to those counted
    // below.
    const std::string dumpBefore = tavtest::Dump(r);

    tavtest::RecordingSink sink;
    auto trace = tavtest::ScopedTrace::All();

    TavString qualified = Str(c.before);
    if (c.require == nullptr) {
      r.Get(qualified);
      EXPECT_TRUE(sink.Of(Event::Report).empty());
    } else {
      // The lookup assigns as it goes. With a.x, a null name and c.z, "a.x" is delivered, the
      // second path throws and the third is not reached. A null name fails where the dot is
      // appended, a null group where the group is appended, which is why the two cases expect
      // different conditions.
      EXPECT_THROW(r.Get(qualified), TavContractError);
      const auto reports = sink.Of(Event::Report);
      ASSERT_EQ(reports.size(), 1U);
      EXPECT_EQ(reports[0].report, TavReportKind::Require);
      EXPECT_EQ(reports[0].message, c.require);
      EXPECT_EQ(reports[0].file, "src/tavkstr");
    }
    EXPECT_EQ(Text(qualified), Text(Str(c.qualified)));
    // Text is applied to both sides above, so whether the string is null or merely empty is
    // checked on its own.
    EXPECT_EQ(qualified.IsNull(), c.qualified == nullptr);

    // Runs after a failed qualified lookup too. It does not join names with groups, so null groups
    // do no harm here, and a null name is delivered as a null string.
    TavString first = Str(c.before), second = Str(c.before);
    r.Get(first, second);
    EXPECT_EQ(Text(first), Text(Str(c.first)));
    EXPECT_EQ(first.IsNull(), c.first == nullptr);
    EXPECT_EQ(Text(second), Text(Str(c.second)));
    EXPECT_EQ(second.IsNull(), c.second == nullptr);

    // Two frames, each opened and closed once, even when a report ended one.
    std::vector<std::string> frames;
    for (const Event& e : sink.events) {
      // Leaves out the contract report, which falls inside the first frame in the failing cases,
      // so the same four lines fit every case.
      if (e.kind != Event::Report) frames.push_back(tavtest::RoadLine(e));
    }
    const std::string get = "src/tavixass TavXlateAssignmentData::Get";
    EXPECT_EQ(frames, (std::vector<std::string>{"> " + get, "< " + get, "> " + get, "< " + get}));
    // This dump is traced as well, but the frames were already copied out of the sink.
    EXPECT_EQ(tavtest::Dump(r), dumpBefore) << "Get leaves the record alone";
  }
}

TEST(XlateGetOnStandin, LeavesNoRepresentationBehind) {
  TavXlateAssignmentData r;
  r.resolutionData.AddPath(Path("a", "x", 10));
  r.resolutionData.AddPath(Path("b", "y", 10));
  r.resolutionData.AddPath(Path(nullptr, "z", 10));
  tavtest::RecordingSink sink;
  // Begins once the record is built, and the record outlives it, so the check concerns what the
  // lookup itself creates.
  tavtest::RepLeakCheck reps;
  {
    // The inner block destroys the delivered name before the count is taken; its text would
    // otherwise still be in use.
    TavString name;
    EXPECT_THROW(r.Get(name), TavContractError);
    // No tracing is set up in this test: contract reports reach the sink without it.
    EXPECT_EQ(sink.Count(Event::Report), 1U);
    EXPECT_EQ(Text(name), "b.y") << "the paths before the failing one were delivered";
  }
  EXPECT_EQ(reps.Live(), 0);
}

// ---------------------------------------------------------------------------
// Wire form

TEST(XlateWireOnStandin, WritesTheGoldenCapture) {
  const std::vector<unsigned char> golden = tavtest::ReadDataFile("xlate-full.tav");
  TavStream s;
  TavStream& returned = s << FullRecord();
  // The operator has to return the very stream it was given, or chained writes would go elsewhere.
  EXPECT_EQ(&returned, &s);
  EXPECT_EQ(Hex(s.Bytes()), Hex(golden))
      << "the wire form changed: if on purpose, update scripts/make-golden and rerun it";
}

TEST(XlateWireOnStandin, ReadsTheGoldenCaptureIntoAFreshRecord) {
  const std::vector<unsigned char> golden = tavtest::ReadDataFile("xlate-full.tav");
  TavStream s(golden.data(), golden.size());
  TavXlateAssignmentData r;
  tavtest::RecordingSink sink;
  TavStream& returned = s >> r;
  EXPECT_EQ(&returned, &s);
  // Ending exactly at the size of the capture shows that the reader neither stopped early nor left
  // an item unread.
  EXPECT_EQ(s.Tell(), golden.size());
  EXPECT_TRUE(sink.Of(Event::Report).empty());
  ExpectSameWireFields(r, FullRecord());
  // The third path has a null name, and it must come back null instead of empty.
  EXPECT_TRUE(r.resolutionData.paths[2].Name().IsNull());
  EXPECT_TRUE(r.strings.empty()) << "strings do not travel";
}

TEST(XlateWireOnStandin, ReadsAPathCountOfZeroAndOverwritesTheScalars) {
  Wire w;
  // Gives the order on the wire: query type, path count, lower and upper level, lower and upper
  // member, then the key. The numbers differ from one another, so two fields read in the wrong
  // order would be noticed.
  w.Num(5).Num(0).Num(3).Num(4).Num(6).Num(7).Key("k", kAtid, 1, 2, kOid1, kOid2, 8);
  TavStream s = w.Stream();
  // Reads into a record that is already filled. Scalars and key are replaced, but paths are
  // appended to those held, so a caller who wants just the wire's paths has to start from a fresh
  // or reset record.
  TavXlateAssignmentData r = FullRecord();
  s >> r;
  EXPECT_EQ(s.Tell(), w.bytes.size());
  EXPECT_EQ(r.resolutionData.qType, 5U);
  EXPECT_EQ(r.resolutionData.paths.size(), 3U) << "the paths held stay, none is added";
  EXPECT_EQ(r.resolutionData.lowerLevel, 3);
  EXPECT_EQ(r.resolutionData.upperLevel, 4);
  EXPECT_EQ(r.resolutionData.lowerLevelMember, 6U);
  EXPECT_EQ(r.resolutionData.upperLevelMember, 7U);
  EXPECT_EQ(KeyFields(r.activityKey), KeyFields(Key("k", kAtid, 1, 2, kOid1, kOid2, 8)));
  EXPECT_EQ(StringsOf(r), (std::vector<std::string>{"not", "sent"}));
}

TEST(XlateWireOnStandin, NarrowsTheLevelsToTheirLowSixteenBits) {
  struct Case {
    std::uint32_t item;
    std::int16_t level;
  };
  // The low half is kept and read as signed: 65537 is 0x10001 and gives 1, 0x8000 gives -32768,
  // and 0x12345678 gives 0x5678.
  const Case cases[] = {
      {65537, 1},           {0x8000, -32768},      {0xffffffffU, -1}, {0x7fff, 32767},
      {0x12345678, 0x5678}, {0xffff8000U, -32768}, {0x10000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Wire w;
    // The same item goes to both levels, so one pass checks that they narrow alike.
    w.Num(0).Num(0).Num(c.item).Num(c.item).Num(0).Num(0).Key("k", kAtid, 0, 0, kOid1, kOid2, 1);
    TavStream s = w.Stream();
    TavXlateAssignmentData r;
    s >> r;
    EXPECT_EQ(r.resolutionData.lowerLevel, c.level);
    EXPECT_EQ(r.resolutionData.upperLevel, c.level);
  }
}

TEST(XlateWireOnStandin, WritesLevelsSignWidenedAndCountsAndMembersUnsigned) {
  TavXlateAssignmentData r;
  r.resolutionData.qType = 0xfffffffeU;
  // A level is sign-extended to 32 bits: -32768 goes out as 0xffff8000 and 32767 as 0x7fff. The
  // members are 32 bits wide already, so 0x80000000 leaves unchanged.
  r.resolutionData.lowerLevel = -32768;
  r.resolutionData.upperLevel = 32767;
  r.resolutionData.lowerLevelMember = 0x80000000U;
  r.resolutionData.upperLevelMember = 4294967295U;
  r.activityKey = Key(nullptr, "", 0, 0, "", "", 0);
  Wire w;
  w.Num(0xfffffffeU)
      .Num(0)
      .Num(0xffff8000U)
      .Num(0x7fff)
      .Num(0x80000000U)
      .Num(0xffffffffU)
      .Key(nullptr, std::string(16, '\0'), 0, 0, std::string(16, '\0'), std::string(16, '\0'), 0);
  TavStream s;
  s << r;
  EXPECT_EQ(Hex(s.Bytes()), Hex(w.bytes));
}

// A block of the wrong length in the record's activity key: one report per
// block, and the rest of the record is still read.
TEST(XlateWireOnStandin, AShortOidBlockIsReportedOnceAndTheRestIsRead) {
  struct Case {
    const char* what;
    std::string atid, oid1, oid2;
  };
  // Each case spoils one block, with a length of 8, 0 or 17 bytes, and leaves the other two as
  // they should be.
  const Case cases[] = {
      {"short ATID oid", "8 bytes!", kOid1, kOid2},
      {"short BIID oid1", kAtid, "", kOid2},
      {"long BIID oid2", kAtid, kOid1, std::string(17, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Wire w;
    w.Num(26)
        .Num(1)
        .Path("p", "g", 11)
        .Num(2)
        .Num(3)
        .Num(4)
        .Num(5)
        .Key("k", c.atid, -9, 77, c.oid1, c.oid2, 6);
    TavStream s = w.Stream();
    TavXlateAssignmentData r;
    tavtest::RecordingSink sink;
    s >> r;
    tavtest::ExpectOidLengthReports(sink.Of(Event::Report), 1);
    // Reaching the end shows that the reader steps over a block by the length on the wire. Were it
    // to take a fixed number of bytes, the fields after it would be read from the wrong place.
    EXPECT_EQ(s.Tell(), w.bytes.size());
    EXPECT_EQ(r.resolutionData.qType, 26U);
    // The text of a path is its name, group and type, then its three remaining numbers, which are
    // zero here.
    EXPECT_EQ(PathsOf(r), (std::vector<std::string>{"p|g|11|0|0|0"}));
    EXPECT_EQ(r.resolutionData.upperLevelMember, 5U);
    EXPECT_EQ(Text(r.activityKey.fullName), "k");
    // This number directly follows the first block, so it is the first to go wrong if a bad block
    // upsets the reader's position.
    EXPECT_EQ(r.activityKey.atid.number, -9);
    EXPECT_EQ(r.activityKey.block, 77);
    EXPECT_EQ(r.activityKey.kind, 6);
  }
}

// Every prefix of the capture: reading fails with the stream's error, keeps
// the paths read whole, closes every frame it opened and leaks nothing.
TEST(XlateWireOnStandin, EveryTruncatedCaptureFailsCleanly) {
  const std::vector<unsigned char> golden = tavtest::ReadDataFile("xlate-full.tav");
  const std::vector<std::string> paths = PathsOf(FullRecord());
  tavtest::RecordingSink sink;
  auto trace = tavtest::ScopedTrace::All();
  // Runs from no bytes at all to one byte short; the complete capture is left out because reading
  // it succeeds.
  for (std::size_t n = 0; n < golden.size(); ++n) {
    SCOPED_TRACE(n);
    // One sink serves all prefixes, so the events of the previous one have to go first.
    sink.Clear();
    tavtest::RepLeakCheck reps;
    {
      TavStream s(golden.data(), n);
      TavXlateAssignmentData r;
      EXPECT_THROW(s >> r, TavStreamError);
      const std::vector<std::string> got = PathsOf(r);
      // Guards the iterator arithmetic on the next line, which would run past the expected paths
      // if too many had been read.
      ASSERT_LE(got.size(), paths.size());
      // A path cut off in the middle must not appear, so the result is a prefix of the full list,
      // possibly an empty one.
      EXPECT_EQ(got, std::vector<std::string>(paths.begin(), paths.begin() + got.size()));
    }
    // Stream and record are gone by now, so strings still live would have been lost while the
    // exception unwound.
    EXPECT_EQ(reps.Live(), 0);
    std::size_t entries = 0;
    for (const Event& e : sink.Of(Event::Trace)) entries += e.category == 1 ? 1 : 0;
    // Holds even for zero bytes: the record's frame opens before the first item is read.
    EXPECT_GE(entries, 1U);
    // The frames have to close in order although an exception, not a return, ended them.
    tavtest::ExpectFramesNest(sink.events);
  }
}

TEST(XlateWireOnStandin, AHugeCountWithoutDataEndsAtTheEndOfTheStream) {
  Wire w;
  // Claims 4294967295 paths but supplies one. The reader must not make room for the claimed number
  // up front, since a failed allocation would then replace the stream error expected below.
  w.Num(1).Num(0xffffffffU).Path("only", "one", 10);
  TavStream s = w.Stream();
  TavXlateAssignmentData r;
  EXPECT_THROW(s >> r, TavStreamError);
  // The one complete path is kept after the failure, so a caller that catches the error holds a
  // partly filled record.
  EXPECT_EQ(PathsOf(r), (std::vector<std::string>{"only|one|10|0|0|0"}));
}

}  // namespace
