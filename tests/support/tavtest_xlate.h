// The translate-assignment record's tests share these: the record that
// scripts/make-golden writes by hand, and its members that travel as
// comparable values.
#ifndef TAVTEST_XLATE_H
#define TAVTEST_XLATE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavixass.h"
#include "tavtest_values.h"

namespace tavtest_xlate {

// Narrows each int to a char, so Range(0xa0, 16) gives the bytes a0 to af; a count of zero or less
// gives an empty string.
inline std::string Range(int first, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s.push_back(static_cast<char>(first + i));
  return s;
}

// The three ranges, 10 to 1f, a0 to af and f0 to ff, do not overlap, so OIDs that land in the
// wrong member show up in a comparison.
inline const std::string kAtid = Range(0x10, 16);
inline const std::string kOid1 = Range(0xa0, 16);
inline const std::string kOid2 = Range(0xf0, 16);

// The record that scripts/make-golden writes by hand.
inline TavXlateAssignmentData FullRecord() {
  using tavtest::Path;
  TavXlateAssignmentData r;
  TavResolutionData& d = r.resolutionData;
  d.qType = 0x8000001aU;
  d.AddPath(Path("dept", "sys1", 10, 2, 1, 7));
  // The name ends in a lone 0x80, which is not valid UTF-8, so its bytes have to pass through
  // unchecked. The closure is INT32_MIN, written as a subtraction because 2147483648 does not fit
  // an int.
  d.AddPath(Path("Ren\xc3\xa9 \x80", "", 11, -1, -2147483647 - 1, 4294967295U));
  d.AddPath(Path(nullptr, "grp", 12, 2147483647, 0, 0));
  d.lowerLevel = -1;
  d.upperLevel = -2;
  d.lowerLevelMember = 4294967295U;
  d.upperLevelMember = 4294967294U;
  r.activityKey = tavtest::Key("Approve order", kAtid, -5, 42, kOid1, kOid2, 3);
  r.strings.push_back(tavtest::Str("not"));
  r.strings.push_back(tavtest::Str("sent"));
  return r;
}

inline std::vector<std::string> PathsOf(const TavXlateAssignmentData& r) {
  std::vector<std::string> out;
  for (const TavPath& p : r.resolutionData.paths) out.push_back(tavtest::PathFields(p));
  return out;
}

// A null string comes out as "<null>", so it looks the same here as a string with that very text.
inline std::vector<std::string> StringsOf(const TavXlateAssignmentData& r) {
  std::vector<std::string> out;
  for (const TavString& s : r.strings) out.push_back(tavtest::Text(s));
  return out;
}

// Quotes a name that is not null, so that null gives <null> and an empty name gives "".
// PrintToString escapes unprintable OID bytes, which keeps a failure readable.
inline std::string KeyFields(const TavActivityKey& k) {
  using tavtest::OidBytes;
  using tavtest::Text;
  return (k.fullName.IsNull() ? "<null>" : "\"" + Text(k.fullName) + "\"") + "|" +
         testing::PrintToString(OidBytes(k.atid.oid)) + "|" + std::to_string(k.atid.number) + "|" +
         std::to_string(k.block) + "|" + testing::PrintToString(OidBytes(k.biid.oid1)) + "|" +
         testing::PrintToString(OidBytes(k.biid.oid2)) + "|" + std::to_string(k.kind);
}

// Every member that travels, one by one.
inline void ExpectSameWireFields(const TavXlateAssignmentData& got,
                                 const TavXlateAssignmentData& want) {
  // The strings are left out of the comparison: a record read from a stream may differ from its
  // source there.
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

}  // namespace tavtest_xlate

#endif  // TAVTEST_XLATE_H
