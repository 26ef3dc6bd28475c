// TavXlateAssignmentData: reset, lookups, wire form and text dump.
#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tavixass.h"
#include "tavtest.h"

namespace {

using tavtest::Event;
using tavtest::Key;
using tavtest::Oid;
using tavtest::OidBytes;
using tavtest::Path;
using tavtest::PathFields;
using tavtest::Str;
using tavtest::Text;
using tavtest::Wire;

// Counts up from `first` and narrows each value to a char: Range(0x10, 16) is the sixteen bytes 10
// to 1f, the length of one OID. Keep first + count at 256 or below, or the bytes wrap round to 00.
std::string Range(int first, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s.push_back(static_cast<char>(first + i));
  return s;
}

// Three ranges without a common byte, so an OID read into the wrong member, or shifted by a byte,
// cannot compare equal.
const std::string kAtid = Range(0x10, 16);
const std::string kOid1 = Range(0xa0, 16);
const std::string kOid2 = Range(0xf0, 16);

// The record that scripts/make-golden writes by hand.
TavXlateAssignmentData FullRecord() {
  TavXlateAssignmentData r;
  TavResolutionData& d = r.resolutionData;
  // The top bit is set, so a query type handled as a signed number would show.
  d.qType = 0x8000001aU;
  // One path for each of the types 10, 11 and 12, the three that the Get lookups pick out.
  d.AddPath(Path("dept", "sys1", 10, 2, 1, 7));
  d.AddPath(Path("Ren\xc3\xa9 \x80", "", 11, -1, -2147483647 - 1, 4294967295U));
  // The null name has to stay apart from an empty one; the golden capture test checks this path by
  // its index, 2.
  d.AddPath(Path(nullptr, "grp", 12, 2147483647, 0, 0));
  d.lowerLevel = -1;
  d.upperLevel = -2;
  d.lowerLevelMember = 4294967295U;
  d.upperLevelMember = 4294967294U;
  r.activityKey = Key("Approve order", kAtid, -5, 42, kOid1, kOid2, 3);
  // The strings are there to show what leaves them out: the dump does not print them and the
  // stream does not carry them.
  r.strings.push_back(Str("not"));
  r.strings.push_back(Str("sent"));
  return r;
}

// Turns the paths into texts in their order, so one EXPECT_EQ checks count, order and fields, and
// a failure prints them readably.
std::vector<std::string> PathsOf(const TavXlateAssignmentData& r) {
  std::vector<std::string> out;
  for (const TavPath& p : r.resolutionData.paths) out.push_back(PathFields(p));
  return out;
}

std::vector<std::string> StringsOf(const TavXlateAssignmentData& r) {
  std::vector<std::string> out;
  for (const TavString& s : r.strings) out.push_back(Text(s));
  return out;
}

// The quotes tell a null name, <null>, from an empty one, "". The Reset test relies on this
// difference.
std::string KeyFields(const TavActivityKey& k) {
  return (k.fullName.IsNull() ? "<null>" : "\"" + Text(k.fullName) + "\"") + "|" +
         testing::PrintToString(OidBytes(k.atid.oid)) + "|" + std::to_string(k.atid.number) + "|" +
         std::to_string(k.block) + "|" + testing::PrintToString(OidBytes(k.biid.oid1)) + "|" +
         testing::PrintToString(OidBytes(k.biid.oid2)) + "|" + std::to_string(k.kind);
}

// Every member that travels, one by one.
void ExpectSameWireFields(const TavXlateAssignmentData& got, const TavXlateAssignmentData& want) {
  // Leaves out the strings, since they do not travel; tests that care about them check them with
  // StringsOf.
  const TavResolutionData& g = got.resolutionData;
  const TavResolutionData& w = want.resolutionData;
  EXPECT_EQ(g.qType, w.qType);
  EXPECT_EQ(PathsOf(got), PathsOf(want));
  EXPECT_EQ(g.lowerLevel, w.lowerLevel);
  EXPECT_EQ(g.upperLevel, w.upperLevel);
  EXPECT_EQ(g.lowerLevelMember, w.lowerLevelMember);
  EXPECT_EQ(g.upperLevelMember, w.upperLevelMember);
  EXPECT_EQ(KeyFields(got.activityKey), KeyFields(want.activityKey));
}

// Writes the high half of each byte first, so 0x0a gives "0a". The bytes are unsigned, which keeps
// both indexes within 0 to 15.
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

const char kResetDump[] =
    "with qtype: 00000000, vector size of paths: 0, lower level: -1, upper level: -1, "
    "lower level member: 0, upper level member: 0";

// Reaches the same state in two ways, by Reset on a filled record and by the default constructor,
// and expects one text for both.
TEST(XlateDump, OfAResetRecordIsExact) {
  TavXlateAssignmentData r = FullRecord();
  r.Reset();
  EXPECT_EQ(tavtest::Dump(r), kResetDump);
  EXPECT_EQ(tavtest::Dump(TavXlateAssignmentData()), kResetDump) << "a new record";
}

TEST(XlateDump, WritesTheQueryTypeAsEightHexDigits) {
  struct Case {
    std::uint32_t qType;
    const char* digits;
  };
  // The values cover zero, padding (26 is 1a, so six zeros go before it), the top bit and all bits
  // set.
  const Case cases[] = {
      {0, "00000000"},           {26, "0000001a"},          {0xffffffffU, "ffffffff"},
      {0x8000001aU, "8000001a"}, {0x10000000U, "10000000"}, {0xabcdefU, "00abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    TavXlateAssignmentData r;
    r.resolutionData.qType = c.qType;
    EXPECT_EQ(tavtest::Dump(r), std::string("with qtype: ") + c.digits +
                                    ", vector size of paths: 0, lower level: -1, upper level: "
                                    "-1, lower level member: 0, upper level member: 0");
  }
}

// Path numbers start at 1, a null name prints as <null> and an empty group as nothing. The string
// added to the record must not appear.
TEST(XlateDump, NumbersEachPathAndEndsWithTheActivity) {
  TavXlateAssignmentData r;
  r.resolutionData.qType = 26;
  r.resolutionData.AddPath(Path("dept", "sys1", 10, 2, 1, 7));
  r.resolutionData.AddPath(Path(nullptr, "", -1, 0, -3, 4294967295U));
  // The levels sit at the ends of the signed 16-bit range.
  r.resolutionData.lowerLevel = -32768;
  r.resolutionData.upperLevel = 32767;
  r.resolutionData.lowerLevelMember = 4294967295U;
  r.resolutionData.upperLevelMember = 12;
  r.activityKey = Key("Approve", kAtid, -5, -42, kOid1, kOid2, 3);
  r.strings.push_back(Str("never shown"));
  // The OID texts come from the OID's own operator<<, so this test fixes where they stand in the
  // line and not how an OID is written.
  const std::string atid = tavtest::Dump(Oid(kAtid));
  const std::string oid1 = tavtest::Dump(Oid(kOid1));
  const std::string oid2 = tavtest::Dump(Oid(kOid2));
  EXPECT_EQ(tavtest::Dump(r),
            "with qtype: 0000001a, vector size of paths: 2, "
            "path #1: with name dept, system group: sys1, type: 10, link: 2, closure type: 1, "
            "member ID: 7, "
            "path #2: with name <null>, system group: , type: -1, link: 0, closure type: -3, "
            "member ID: 4294967295, "
            "lower level: -32768, upper level: 32767, lower level member: 4294967295, "
            "upper level member: 12, activity: with name: Approve, atid: " +
                atid + ",-5, block#: -42, biid: " + oid1 + "," + oid2 + ", kind: 3");
}

TEST(XlateDump, ShowsTheActivityOnlyWhenTheKeyIsNotNull) {
  struct Case {
    const char* what;
    TavActivityKey key;
    bool shown;
  };
  // Built by count because a literal with leading zeros would end at the first of them. With just
  // the last byte set, a null check that looks at part of the OID would fail.
  const std::string lastByte = std::string(15, '\0') + "\x01";
  // Each hidden case takes one thing away from a full key: the ATID's OID, the name (empty or
  // null) or the kind. The shown case has zero BIID OIDs, so those do not decide.
  const Case cases[] = {
      {"all-zero ATID oid", Key("Approve", "", 7, 1, kOid1, kOid2, 3), false},
      {"ATID oid with one byte set", Key("Approve", lastByte, 7, 1, "", "", 3), true},
      {"empty name", Key("", kAtid, 7, 1, kOid1, kOid2, 3), false},
      {"null name", Key(nullptr, kAtid, 7, 1, kOid1, kOid2, 3), false},
      {"kind 0", Key("Approve", kAtid, 7, 1, kOid1, kOid2, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TavXlateAssignmentData r;
    r.activityKey = c.key;
    const std::string dump = tavtest::Dump(r);
    const std::string expected =
        c.shown ? std::string(kResetDump) + ", activity: " + tavtest::Dump(c.key) : kResetDump;
    EXPECT_EQ(dump, expected);
  }
}

TEST(XlateDump, LeavesFillAtZeroAndBaseAtDecimal) {
  TavXlateAssignmentData r;
  r.resolutionData.qType = 26;
  r.resolutionData.AddPath(Path("p", "g", 11, 0, 0, 15));
  r.resolutionData.lowerLevelMember = 255;

  std::ostringstream os;
  // Base and fill are set to something else first, so that decimal and '0' afterwards can be put
  // down to the dump. The numbers inside it must not be touched by them either: member ID 15
  // prints as 15, not f.
  os << std::hex << std::setfill('*');
  std::ostream& returned = os << r;
  EXPECT_EQ(&returned, &os);
  // Shows the state left behind in use: 7 in a width of 4 comes out as 0007, not ***7, and 255 as
  // 255, not ff.
  os << std::setw(4) << 7 << '|' << 255;
  EXPECT_EQ(os.str(),
            "with qtype: 0000001a, vector size of paths: 1, path #1: with name p, system group: g, "
            "type: 11, link: 0, closure type: 0, member ID: 15, lower level: -1, upper level: -1, "
            "lower level member: 255, upper level member: 0"
            "0007|255");
  EXPECT_EQ(os.fill(), '0');
  // Masked to the base bits, so the other format flags play no part in the check.
  EXPECT_EQ(os.flags() & std::ios::basefield, std::ios::dec);
}

TEST(XlateDump, KeepsTheCallersLetterCase) {
  TavXlateAssignmentData r;
  r.resolutionData.qType = 0xabcU;
  std::ostringstream os;
  os << std::uppercase << r;
  // The label "with qtype: " takes 12 characters and the number 8, hence the first 20.
  EXPECT_EQ(os.str().substr(0, 20), "with qtype: 00000ABC");
  EXPECT_TRUE(os.flags() & std::ios::uppercase);
}

// The record has three paths and a key that is not null, so one outer frame holds three path
// frames and one key frame: ten lines.
TEST(XlateDump, RunsInItsFrameAroundThePathAndKeyDumps) {
  TavXlateAssignmentData r = FullRecord();
  tavtest::RecordingSink sink;
  // Switched on after the record is built, so that building it adds no events to the expected
  // road.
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

TEST(XlateReset, ResetsBothPartsAndEmptiesTheStrings) {
  TavXlateAssignmentData r = FullRecord();
  const TavString shared = Str("shared");
  // The local variable and the list element now share one representation, hence the count of 2.
  // Reset has to bring it back to 1.
  r.strings.push_back(shared);
  ASSERT_EQ(TavBinaryTestPeer::CountOf(shared), 2);
  // Taken before the call: Reset must empty the list but keep its storage.
  const auto capacity = r.strings.capacity();
  r.Reset();
  const TavResolutionData& d = r.resolutionData;
  EXPECT_EQ(d.qType, 0U);
  EXPECT_TRUE(d.paths.empty());
  EXPECT_EQ(d.lowerLevel, -1);
  EXPECT_EQ(d.upperLevel, -1);
  EXPECT_EQ(d.lowerLevelMember, 0U);
  EXPECT_EQ(d.upperLevelMember, 0U);
  // The expected name is empty and not null, and the ATID's OID, the BIID's oid2 and the kind go
  // to zero.
  EXPECT_EQ(KeyFields(r.activityKey),
            KeyFields(Key("", "", -5, 42, kOid1, "", 0)));  // number, block, oid1 stay
  EXPECT_TRUE(r.strings.empty());
  EXPECT_EQ(r.strings.capacity(), capacity);
  EXPECT_EQ(TavBinaryTestPeer::CountOf(shared), 1) << "the list's share is released";
}

TEST(XlateReset, NestsTheTwoInnerFramesInOrder) {
  TavXlateAssignmentData r = FullRecord();
  tavtest::RecordingSink sink;
  {
    // The inner block ends the tracing right after Reset, so nothing the checks do later can add
    // events.
    auto trace = tavtest::ScopedTrace::All();
    r.Reset();
  }
  struct Expected {
    Event::Kind kind;
    const char* file;
    const char* function;
  };
  const Expected expected[] = {
      {Event::Trace, "src/tavixass", "TavXlateAssignmentData::Reset"},
      {Event::Trace, "src/tavpresd", "TavResolutionData::Reset"},
      {Event::Exit, "src/tavpresd", "TavResolutionData::Reset"},
      {Event::Trace, "src/tavpactk", "TavActivityKey::Reset"},
      {Event::Exit, "src/tavpactk", "TavActivityKey::Reset"},
      {Event::Exit, "src/tavixass", "TavXlateAssignmentData::Reset"},
  };
  // An ASSERT, because the loop below indexes the events by the expected positions and would run
  // past the end of a shorter list.
  ASSERT_EQ(sink.events.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sink.events[i].kind, expected[i].kind);
    EXPECT_EQ(sink.events[i].file, expected[i].file);
    EXPECT_EQ(sink.events[i].function, expected[i].function);
    // Message and category are checked on entries alone; for exits the test compares kind, file
    // and function.
    if (expected[i].kind == Event::Trace) {
      EXPECT_EQ(sink.events[i].message, " >entry");
      EXPECT_EQ(sink.events[i].category, 1);
    }
  }
  // The outer frame's exit, the last of the six events, carries the same line number as its entry.
  EXPECT_EQ(sink.events[0].line, sink.events[5].line);
}

// ---------------------------------------------------------------------------
// Lookups

struct PathSpec {
  // Name and group may be nullptr, which gives the path a null string instead of an empty one.
  const char* name;
  const char* group;
  // Type 10 feeds the one-argument Get; types 11 and 12 feed the first and second argument of the
  // other.
  std::int32_t type;
};

// Both lookups over one set of paths. An expected value of nullptr means the
// null string; `require` names the concatenation's failed precondition.
struct LookupCase {
  const char* what;
  std::vector<PathSpec> paths;
  const char* before;  // the arguments' value before the call
  // Expected from the one-argument Get: name and group of the last type 10 path, joined by a dot,
  // as in "b.y".
  const char* qualified;
  const char* first;
  const char* second;
  // A nullptr means that the call must succeed without a report.
  const char* require;
};

// A value no path has, so an argument that still holds it was left untouched.
const char kKeep[] = "keep";

TEST(XlateGet, DeliversTheLastMatchingPathOrLeavesTheArgument) {
  // When several paths match, the last wins, so types 12, 11, 12 deliver "r" and not "p". Types 9
  // and 13 are the near misses on either side. A null name fails when the dot is joined on, a null
  // group one step later, which is why the two cases name different conditions. In both, "a.x"
  // from the earlier path stays in the argument.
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
    // Dumped before tracing starts, so the dump's own frames do not mix with those of Get.
    const std::string dumpBefore = tavtest::Dump(r);

    tavtest::RecordingSink sink;
    auto trace = tavtest::ScopedTrace::All();

    TavString qualified = Str(c.before);
    if (c.require == nullptr) {
      r.Get(qualified);
      EXPECT_TRUE(sink.Of(Event::Report).empty());
    } else {
      // The exception leaves the argument with what was delivered before the failing path; the
      // checks after this branch compare it in either outcome.
      EXPECT_THROW(r.Get(qualified), TavContractError);
      const auto reports = sink.Of(Event::Report);
      ASSERT_EQ(reports.size(), 1U);
      EXPECT_EQ(reports[0].report, TavReportKind::Require);
      EXPECT_EQ(reports[0].message, c.require);
      EXPECT_EQ(reports[0].file, "src/tavkstr");
    }
    EXPECT_EQ(Text(qualified), Text(Str(c.qualified)));
    // Text gives "<null>" both for a null string and for that very text, so null is checked
    // separately.
    EXPECT_EQ(qualified.IsNull(), c.qualified == nullptr);

    TavString first = Str(c.before), second = Str(c.before);
    // Runs on the same record even after the first call threw. This overload does no joining, so a
    // null name or group on a type 10 path does not disturb it.
    r.Get(first, second);
    EXPECT_EQ(Text(first), Text(Str(c.first)));
    EXPECT_EQ(first.IsNull(), c.first == nullptr);
    EXPECT_EQ(Text(second), Text(Str(c.second)));
    EXPECT_EQ(second.IsNull(), c.second == nullptr);

    // Two frames, each opened and closed once, even when a report ended one.
    std::vector<std::string> frames;
    // Reports are skipped, since one may fall between a frame's entry and its exit.
    for (const Event& e : sink.events) {
      if (e.kind != Event::Report) frames.push_back(tavtest::RoadLine(e));
    }
    const std::string get = "src/tavixass TavXlateAssignmentData::Get";
    // Both overloads trace under one function name, so the expected pair simply repeats. The exact
    // order shows that the first frame closed before the second opened, also when it ended by
    // exception.
    EXPECT_EQ(frames, (std::vector<std::string>{"> " + get, "< " + get, "> " + get, "< " + get}));
    EXPECT_EQ(tavtest::Dump(r), dumpBefore) << "Get leaves the record alone";
  }
}

// Compares representation pointers and not texts: the arguments must share the path's string, not
// hold a copy with equal content.
TEST(XlateGet, ArgumentsShareThePathsNames) {
  TavXlateAssignmentData r;
  r.resolutionData.AddPath(Path("first", "g", 11));
  r.resolutionData.AddPath(Path("second", "g", 12));
  TavString a, b;
  r.Get(a, b);
  EXPECT_EQ(TavBinaryTestPeer::RepOf(a),
            TavBinaryTestPeer::RepOf(r.resolutionData.paths[0].Name()));
  EXPECT_EQ(TavBinaryTestPeer::RepOf(b),
            TavBinaryTestPeer::RepOf(r.resolutionData.paths[1].Name()));
}

TEST(XlateGet, LeavesNoRepresentationBehind) {
  TavXlateAssignmentData r;
  r.resolutionData.AddPath(Path("a", "x", 10));
  r.resolutionData.AddPath(Path("b", "y", 10));
  // The failing path comes last, so two joins have succeeded, and "b.y" has replaced "a.x", by the
  // time Get throws.
  r.resolutionData.AddPath(Path(nullptr, "z", 10));
  tavtest::RecordingSink sink;
  // Starts once the record is built, so the record's own strings, still alive at the final check,
  // do not count. The inner block ends the life of `name` before that check.
  tavtest::RepLeakCheck reps;
  {
    TavString name;
    EXPECT_THROW(r.Get(name), TavContractError);
    EXPECT_EQ(sink.Count(Event::Report), 1U);
    EXPECT_EQ(Text(name), "b.y") << "the paths before the failing one were delivered";
  }
  EXPECT_EQ(reps.Live(), 0);
}

// ---------------------------------------------------------------------------
// Wire form

TEST(XlateWire, WritesTheGoldenCapture) {
  const std::vector<unsigned char> golden = tavtest::ReadDataFile("xlate-full.tav");
  TavStream s;
  TavStream& returned = s << FullRecord();
  EXPECT_EQ(&returned, &s);
  // Compared as hex text so that a mismatch prints as digits.
  EXPECT_EQ(Hex(s.Bytes()), Hex(golden))
      << "the wire form changed: if on purpose, update scripts/make-golden and rerun it";
}

TEST(XlateWire, ReadsTheGoldenCaptureIntoAFreshRecord) {
  const std::vector<unsigned char> golden = tavtest::ReadDataFile("xlate-full.tav");
  TavStream s(golden.data(), golden.size());
  TavXlateAssignmentData r;
  tavtest::RecordingSink sink;
  TavStream& returned = s >> r;
  EXPECT_EQ(&returned, &s);
  // The read position must stand at the end: the record takes up the whole capture, with no byte
  // left over.
  EXPECT_EQ(s.Tell(), golden.size());
  EXPECT_TRUE(sink.Of(Event::Report).empty());
  ExpectSameWireFields(r, FullRecord());
  // Asks the string itself, since a null name that came back as empty would be a change in the
  // data.
  EXPECT_TRUE(r.resolutionData.paths[2].Name().IsNull());
  EXPECT_TRUE(r.strings.empty()) << "strings do not travel";
}

TEST(XlateWire, RoundTripLeavesTheTargetsStringsAlone) {
  const TavXlateAssignmentData source = FullRecord();
  TavStream s;
  s << source;
  TavXlateAssignmentData target;
  target.strings.push_back(Str("mine"));
  // Remembered before the read: the same pointer with a count of 1 afterwards shows that the
  // string was neither replaced nor shared.
  const auto* rep = TavBinaryTestPeer::RepOf(target.strings[0]);
  s >> target;
  ExpectSameWireFields(target, source);
  EXPECT_EQ(StringsOf(target), (std::vector<std::string>{"mine"}));
  EXPECT_EQ(TavBinaryTestPeer::RepOf(target.strings[0]), rep);
  EXPECT_EQ(TavBinaryTestPeer::CountOf(target.strings[0]), 1);
}

// Reading does not clear the target's paths: two held and three read make five, the old ones
// first. A caller who wants just the incoming paths has to empty the record beforehand.
TEST(XlateWire, ExtractionAppendsToThePathsAlreadyHeld) {
  TavXlateAssignmentData source;
  source.resolutionData.AddPath(Path("n1", "g1", 10));
  source.resolutionData.AddPath(Path("n2", "g2", 11));
  source.resolutionData.AddPath(Path("n3", "g3", 12));
  TavStream s;
  s << source;
  TavXlateAssignmentData target;
  target.resolutionData.AddPath(Path("old1", "o", 1));
  target.resolutionData.AddPath(Path("old2", "o", 2));
  s >> target;
  EXPECT_EQ(PathsOf(target),
            (std::vector<std::string>{"old1|o|1|0|0|0", "old2|o|2|0|0|0", "n1|g1|10|0|0|0",
                                      "n2|g2|11|0|0|0", "n3|g3|12|0|0|0"}));
}

TEST(XlateWire, ReadsAPathCountOfZeroAndOverwritesTheScalars) {
  Wire w;
  // Gives the order on the wire: query type, path count, lower and upper level, lower and upper
  // level member, then the key. With a count of zero the levels follow at once.
  w.Num(5).Num(0).Num(3).Num(4).Num(6).Num(7).Key("k", kAtid, 1, 2, kOid1, kOid2, 8);
  TavStream s = w.Stream();
  // Starts from a filled record, so that scalars left over from before would be noticed.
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

TEST(XlateWire, NarrowsTheLevelsToTheirLowSixteenBits) {
  struct Case {
    // A level takes a 32-bit item on the wire but is held in 16 bits.
    std::uint32_t item;
    std::int16_t level;
  };
  // For example, 65537 is 0x10001 and leaves 1, 0x10000 leaves 0, and 0x8000 becomes -32768
  // because bit 15 turns into the sign. No value out of range is refused.
  const Case cases[] = {
      {65537, 1},           {0x8000, -32768},      {0xffffffffU, -1}, {0x7fff, 32767},
      {0x12345678, 0x5678}, {0xffff8000U, -32768}, {0x10000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Wire w;
    // The same item goes into both levels, so one case covers both fields.
    w.Num(0).Num(0).Num(c.item).Num(c.item).Num(0).Num(0).Key("k", kAtid, 0, 0, kOid1, kOid2, 1);
    TavStream s = w.Stream();
    TavXlateAssignmentData r;
    s >> r;
    EXPECT_EQ(r.resolutionData.lowerLevel, c.level);
    EXPECT_EQ(r.resolutionData.upperLevel, c.level);
  }
}

// The write side of the narrowing test: -32768 goes out as 0xffff8000, with the sign filling the
// upper half, while the members keep their 32 bits as they are.
TEST(XlateWire, WritesLevelsSignWidenedAndCountsAndMembersUnsigned) {
  TavXlateAssignmentData r;
  r.resolutionData.qType = 0xfffffffeU;
  r.resolutionData.lowerLevel = -32768;
  r.resolutionData.upperLevel = 32767;
  r.resolutionData.lowerLevelMember = 0x80000000U;
  r.resolutionData.upperLevelMember = 4294967295U;
  r.activityKey = Key(nullptr, "", 0, 0, "", "", 0);
  Wire w;
  // The expected OIDs are spelled as sixteen zero bytes because this builder takes blocks of other
  // lengths too; the Key helper for the record fills up short input by itself.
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
TEST(XlateWire, AShortOidBlockIsReportedOnceAndTheRestIsRead) {
  struct Case {
    const char* what;
    // One of the three has a wrong length in each case: 8, 0 or 17 bytes where an OID has 16.
    std::string atid, oid1, oid2;
  };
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
    // A wrong block must be passed over by its own length and not by 16 bytes, or the number,
    // block and kind after it would be read from the wrong place. The OID's content after such a
    // read is not checked.
    EXPECT_EQ(s.Tell(), w.bytes.size());
    EXPECT_EQ(r.resolutionData.qType, 26U);
    EXPECT_EQ(PathsOf(r), (std::vector<std::string>{"p|g|11|0|0|0"}));
    EXPECT_EQ(r.resolutionData.upperLevelMember, 5U);
    EXPECT_EQ(Text(r.activityKey.fullName), "k");
    EXPECT_EQ(r.activityKey.atid.number, -9);
    EXPECT_EQ(r.activityKey.block, 77);
    EXPECT_EQ(r.activityKey.kind, 6);
  }
}

// Every prefix of the capture: reading fails with the stream's error, keeps
// the paths read whole, closes every frame it opened and leaks nothing.
TEST(XlateWire, EveryTruncatedCaptureFailsCleanly) {
  const std::vector<unsigned char> golden = tavtest::ReadDataFile("xlate-full.tav");
  const std::vector<std::string> paths = PathsOf(FullRecord());
  tavtest::RecordingSink sink;
  auto trace = tavtest::ScopedTrace::All();
  // Runs from zero bytes to one short of the full capture, which is left out because reading it
  // succeeds.
  for (std::size_t n = 0; n < golden.size(); ++n) {
    SCOPED_TRACE(n);
    // The sink outlives the rounds, so it is emptied to keep one prefix's events out of the next
    // one's checks.
    sink.Clear();
    tavtest::RepLeakCheck reps;
    {
      TavStream s(golden.data(), n);
      TavXlateAssignmentData r;
      EXPECT_THROW(s >> r, TavStreamError);
      const std::vector<std::string> got = PathsOf(r);
      // An ASSERT, because the next line steps got.size() places into `paths`, which must not go
      // past its end.
      ASSERT_LE(got.size(), paths.size());
      EXPECT_EQ(got, std::vector<std::string>(paths.begin(), paths.begin() + got.size()));
    }
    // Checked after the inner block, when the stream and the partly read record are gone.
    EXPECT_EQ(reps.Live(), 0);
    std::size_t entries = 0;
    // Counts frame entries, category 1, and leaves out other trace events. Even an empty stream
    // must give one, as the frame opens before the first read fails.
    for (const Event& e : sink.Of(Event::Trace)) entries += e.category == 1 ? 1 : 0;
    EXPECT_GE(entries, 1U);
    tavtest::ExpectFramesNest(sink.events);
  }
}

TEST(XlateWire, AHugeCountWithoutDataEndsAtTheEndOfTheStream) {
  Wire w;
  // Announces 4294967295 paths but supplies one, so reading the second meets the end of the
  // stream. The count must not be used to set aside room beforehand: the expected outcome is the
  // stream's error, with the one whole path already in the record.
  w.Num(1).Num(0xffffffffU).Path("only", "one", 10);
  TavStream s = w.Stream();
  TavXlateAssignmentData r;
  EXPECT_THROW(s >> r, TavStreamError);
  EXPECT_EQ(PathsOf(r), (std::vector<std::string>{"only|one|10|0|0|0"}));
}

}  // namespace
