// TavXlateAssignmentData against any kernel: the text dump, reset, the
// lookups' sharing, and the wire form read back whole. The tests that watch
// the kernel's sink, count its Reps or compare its items are in
// tavixass_standin_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "tavixass.h"
#include "tavtest_values.h"
#include "tavtest_xlate.h"

namespace {

using tavtest::Key;
using tavtest::Oid;
using tavtest::Path;
using tavtest::Str;
using tavtest_xlate::ExpectSameWireFields;
using tavtest_xlate::FullRecord;
using tavtest_xlate::kAtid;
using tavtest_xlate::KeyFields;
using tavtest_xlate::kOid1;
using tavtest_xlate::kOid2;
using tavtest_xlate::PathsOf;
using tavtest_xlate::StringsOf;

// ---------------------------------------------------------------------------
// Text dump

const char kResetDump[] =
    "with qtype: 00000000, vector size of paths: 0, lower level: -1, upper level: -1, "
    "lower level member: 0, upper level member: 0";

// Reset does not bring back every member of a new record: the activity key keeps its number, block
// and oid1, as XlateReset checks. The two dumps still match, because a key that counts as null
// writes no activity part.
TEST(XlateDump, OfAResetRecordIsExact) {
  TavXlateAssignmentData r = FullRecord();
  r.Reset();
  EXPECT_EQ(tavtest::Dump(r), kResetDump);
  EXPECT_EQ(tavtest::Dump(TavXlateAssignmentData()), kResetDump) << "a new record";
}

// The digits are the value padded with zeros on the left to eight: 26 is 0x1a and gives
// "0000001a". The values with the top bit set must come out as plain unsigned digits, with no sign
// and no extra width.
TEST(XlateDump, WritesTheQueryTypeAsEightHexDigits) {
  struct Case {
    std::uint32_t qType;
    const char* digits;
  };
  const Case cases[] = {
      {0, "00000000"},           {26, "0000001a"},          {0xffffffffU, "ffffffff"},
      {0x8000001aU, "8000001a"}, {0x10000000U, "10000000"}, {0xabcdefU, "00abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    // A new record each round keeps the rest of the dump at its reset values, so only the eight
    // digits differ between cases.
    TavXlateAssignmentData r;
    r.resolutionData.qType = c.qType;
    EXPECT_EQ(tavtest::Dump(r), std::string("with qtype: ") + c.digits +
                                    ", vector size of paths: 0, lower level: -1, upper level: "
                                    "-1, lower level member: 0, upper level member: 0");
  }
}

// Paths are numbered from 1 in the order they were added. A null name is written as <null>, while
// an empty system group leaves nothing between its label and the comma, so the two stay
// distinguishable in the text.
TEST(XlateDump, NumbersEachPathAndEndsWithTheActivity) {
  TavXlateAssignmentData r;
  r.resolutionData.qType = 26;
  r.resolutionData.AddPath(Path("dept", "sys1", 10, 2, 1, 7));
  r.resolutionData.AddPath(Path(nullptr, "", -1, 0, -3, 4294967295U));
  // The levels take the two ends of a signed 16-bit range and the member IDs the largest unsigned
  // 32-bit value. A member ID printed as signed would read -1 instead of 4294967295.
  r.resolutionData.lowerLevel = -32768;
  r.resolutionData.upperLevel = 32767;
  r.resolutionData.lowerLevelMember = 4294967295U;
  r.resolutionData.upperLevelMember = 12;
  r.activityKey = Key("Approve", kAtid, -5, -42, kOid1, kOid2, 3);
  // The string list has no place in the dump: the expected text below ends with the activity's
  // kind.
  r.strings.push_back(Str("never shown"));
  // The identifiers' text is taken from their own dump instead of being spelled out, so the test
  // holds whatever form the kernel gives an OID.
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

// An empty or null name, an all-zero ATID oid, or kind 0 is each enough to suppress the activity.
// The cases share number 7 and block 1, so neither of those brings it back.
TEST(XlateDump, ShowsTheActivityOnlyWhenTheKeyIsNotNull) {
  struct Case {
    const char* what;
    TavActivityKey key;
    bool shown;
  };
  // Fifteen zero bytes and then a 1: a null test that looked at fewer than all sixteen bytes would
  // take this oid for null and drop the activity.
  const std::string lastByte = std::string(15, '\0') + "\x01";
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
    // A shown activity is appended to the unchanged reset text after a comma, in the same form
    // that the key has when dumped alone.
    const std::string expected =
        c.shown ? std::string(kResetDump) + ", activity: " + tavtest::Dump(c.key) : kResetDump;
    EXPECT_EQ(dump, expected);
  }
}

// Writing a record changes the caller's stream for good: whatever fill and base were set before,
// '0' and decimal remain afterwards. Code that goes on writing to the same stream in hexadecimal
// must set the base again.
TEST(XlateDump, LeavesFillAtZeroAndBaseAtDecimal) {
  TavXlateAssignmentData r;
  r.resolutionData.qType = 26;
  r.resolutionData.AddPath(Path("p", "g", 11, 0, 0, 15));
  // 255 here and the path's member ID 15 would read ff and f if the base used for the query type,
  // or the caller's own, carried over into the later numbers.
  r.resolutionData.lowerLevelMember = 255;

  std::ostringstream os;
  // Both settings start different from what is expected at the end, so the checks cannot pass
  // merely because the dump left the stream alone.
  os << std::hex << std::setfill('*');
  std::ostream& returned = os << r;
  EXPECT_EQ(&returned, &os);
  // Makes the leftover state visible: 7 in a width of four becomes 0007 and 255 stays decimal.
  // With the caller's settings still in force it would be ***7 and ff.
  os << std::setw(4) << 7 << '|' << 255;
  EXPECT_EQ(os.str(),
            "with qtype: 0000001a, vector size of paths: 1, path #1: with name p, system group: g, "
            "type: 11, link: 0, closure type: 0, member ID: 15, lower level: -1, upper level: -1, "
            "lower level member: 255, upper level member: 0"
            "0007|255");
  EXPECT_EQ(os.fill(), '0');
  EXPECT_EQ(os.flags() & std::ios::basefield, std::ios::dec);
}

// Letter case is the one setting here that the dump respects: 0xabc gives 00000ABC on an uppercase
// stream, and the flag is still set afterwards.
TEST(XlateDump, KeepsTheCallersLetterCase) {
  TavXlateAssignmentData r;
  r.resolutionData.qType = 0xabcU;
  std::ostringstream os;
  os << std::uppercase << r;
  // The label "with qtype: " has 12 characters and the number 8, so the first 20 hold exactly the
  // query type.
  EXPECT_EQ(os.str().substr(0, 20), "with qtype: 00000ABC");
  EXPECT_TRUE(os.flags() & std::ios::uppercase);
}

// ---------------------------------------------------------------------------
// Reset

TEST(XlateReset, ResetsBothPartsAndEmptiesTheStrings) {
  TavXlateAssignmentData r = FullRecord();
  const TavString shared = Str("shared");
  r.strings.push_back(shared);
  // One share belongs to the local string and one to the copy in the list. Without this check, the
  // count of 1 after Reset would not prove that a share was given back.
  ASSERT_EQ(TavBinaryTestPeer::CountOf(shared), 2);
  // Taken before Reset, to show that the list is emptied in place and keeps its storage for the
  // next use.
  const auto capacity = r.strings.capacity();
  r.Reset();
  const TavResolutionData& d = r.resolutionData;
  EXPECT_EQ(d.qType, 0U);
  EXPECT_TRUE(d.paths.empty());
  // The levels go back to -1, not 0, unlike the query type and the member IDs.
  EXPECT_EQ(d.lowerLevel, -1);
  EXPECT_EQ(d.upperLevel, -1);
  EXPECT_EQ(d.lowerLevelMember, 0U);
  EXPECT_EQ(d.upperLevelMember, 0U);
  EXPECT_EQ(KeyFields(r.activityKey),
            KeyFields(Key("", "", -5, 42, kOid1, "", 0)));  // number, block, oid1 stay
  EXPECT_TRUE(r.strings.empty());
  EXPECT_EQ(r.strings.capacity(), capacity);
  EXPECT_EQ(TavBinaryTestPeer::CountOf(shared), 1) << "the list's share is released";
}

// ---------------------------------------------------------------------------
// Lookups

TEST(XlateGet, ArgumentsShareThePathsNames) {
  // Compares the Rep addresses, not the text: an equal string with storage of its own would fail.
  // The first argument receives the name of path 0 and the second that of path 1.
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

// ---------------------------------------------------------------------------
// Wire form

TEST(XlateWire, RoundTripLeavesTheTargetsStringsAlone) {
  const TavXlateAssignmentData source = FullRecord();
  TavStream s;
  s << source;
  TavXlateAssignmentData target;
  // The target holds a string before the extraction, so clearing, replacing or adding to the list
  // would show. The same Rep with a count of 1 proves that the element was neither rebuilt nor
  // shared.
  target.strings.push_back(Str("mine"));
  const auto* rep = TavBinaryTestPeer::RepOf(target.strings[0]);
  s >> target;
  ExpectSameWireFields(target, source);
  EXPECT_EQ(StringsOf(target), (std::vector<std::string>{"mine"}));
  EXPECT_EQ(TavBinaryTestPeer::RepOf(target.strings[0]), rep);
  EXPECT_EQ(TavBinaryTestPeer::CountOf(target.strings[0]), 1);
}

// Extraction does not clear the path list: two paths held and three read make five, the old ones
// first. A caller who reuses a record and wants only what the stream holds must call Reset before
// extracting.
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

}  // namespace
