// TavActivityKey against any kernel: a new key, the resets, the wire form
// read back whole, and the text form. The tests that watch the kernel's sink
// or compare its items are in tavpactk_standin_test.cpp.
#include <gtest/gtest.h>

#include <ios>
#include <sstream>
#include <string>

#include "tavpactk.h"
#include "tavtest_activity_key.h"
#include "tavtest_values.h"

namespace {

using tavtest::Key;
using tavtest::Oid;
using tavtest::OidBytes;
using tavtest::Str;
using tavtest_activity_key::Fields;
using tavtest_activity_key::FieldsOf;
using tavtest_activity_key::FullKey;
using tavtest_activity_key::kAtidBytes;
using tavtest_activity_key::kOid1Bytes;
using tavtest_activity_key::kOid2Bytes;
using tavtest_activity_key::kZeroOid;

// ---------------------------------------------------------------------------
// A new key

TEST(ActivityKeyNew, HasNullNameNullOidsAndZeroNumbers) {
  const TavActivityKey key;
  EXPECT_EQ(FieldsOf(key), (Fields{"<null>", true, kZeroOid, 0, 0, kZeroOid, kZeroOid, 0}));
  EXPECT_TRUE(key.IsNull());
}

// ---------------------------------------------------------------------------
// Partial resets and Reset

TEST(ActivityKeyReset, ResetFullNameGivesTheEmptyStringFromEveryState) {
  for (const char* name : {static_cast<const char*>(nullptr), "", "x"}) {
    SCOPED_TRACE(name == nullptr ? "null" : name);
    TavActivityKey key;
    key.fullName = Str(name);
    key.ResetFullName();
    ASSERT_FALSE(key.fullName.IsNull());
    EXPECT_EQ(key.fullName.Length(), 0U);
    EXPECT_STREQ(key.fullName.C_str(), "");
  }
}

TEST(ActivityKeyReset, ResetClearsFourMembersAndKeepsTheOtherThree) {
  TavActivityKey key = Key("Approve order", kAtidBytes, -7, -42, kOid1Bytes, kOid2Bytes, 3);
  key.Reset();
  EXPECT_EQ(FieldsOf(key), (Fields{"", false, kZeroOid, -7, -42, kOid1Bytes, kZeroOid, 0}));
  EXPECT_TRUE(key.IsNull());
}

// ---------------------------------------------------------------------------
// Wire form

TEST(ActivityKeyWire, ANullNameTravelsAsTheKernelsNullString) {
  TavActivityKey source = FullKey();
  source.fullName.SetNull();
  TavStream s;
  s << source;
  TavActivityKey target = FullKey();
  s >> target;
  EXPECT_TRUE(target.fullName.IsNull());
}

TEST(ActivityKeyWire, MembersNotClearedByResetStillTravel) {
  TavActivityKey source = FullKey();
  source.Reset();
  TavStream s;
  s << source;
  TavActivityKey target;
  s >> target;
  EXPECT_EQ(FieldsOf(target), FieldsOf(source));
  EXPECT_EQ(target.atid.number, 7);
  EXPECT_EQ(target.block, 42);
  EXPECT_EQ(OidBytes(target.biid.oid1), kOid1Bytes);
}

// ---------------------------------------------------------------------------
// Text form

std::string OidText(const std::string& bytes) { return tavtest::Dump(Oid(bytes)); }

TEST(ActivityKeyText, WritesTenPiecesOnOneLine) {
  struct Case {
    const char* what;
    TavActivityKey key;
    std::string expected;
  };
  const Case cases[] = {
      {"full key", FullKey(),
       "with name: Approve order, atid: " + OidText(kAtidBytes) + ",7, block#: 42, biid: " +
           OidText(kOid1Bytes) + "," + OidText(kOid2Bytes) + ", kind: 3"},
      {"null name", Key(nullptr, "", 0, 0, "", "", 0),
       "with name: <null>, atid: " + OidText("") + ",0, block#: 0, biid: " + OidText("") + "," +
           OidText("") + ", kind: 0"},
      {"empty name", Key("", kAtidBytes, 1, 2, "", "", 4),
       "with name: , atid: " + OidText(kAtidBytes) + ",1, block#: 2, biid: " + OidText("") + "," +
           OidText("") + ", kind: 4"},
      {"negative numbers", Key("n", kAtidBytes, -5, -2147483647 - 1, kOid1Bytes, kOid2Bytes, -3),
       "with name: n, atid: " + OidText(kAtidBytes) + ",-5, block#: -2147483648, biid: " +
           OidText(kOid1Bytes) + "," + OidText(kOid2Bytes) + ", kind: -3"},
      {"name with high bytes", Key("\xc3\xa9t\x80", kAtidBytes, 0, 0, "", "", 1),
       "with name: \xc3\xa9t\x80, atid: " + OidText(kAtidBytes) +
           ",0, block#: 0, biid: " + OidText("") + "," + OidText("") + ", kind: 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tavtest::Dump(c.key), c.expected);
  }
}

TEST(ActivityKeyText, UsesTheCallersBaseAndLeavesTheFormattingAlone) {
  const TavActivityKey key = Key("n", kAtidBytes, 255, 26, kOid1Bytes, kOid2Bytes, 10);
  std::ostringstream os;
  os << std::hex << std::uppercase;
  os.fill('*');
  std::ostream& returned = os << key;
  EXPECT_EQ(&returned, &os);
  EXPECT_EQ(os.str(), "with name: n, atid: " + OidText(kAtidBytes) + ",FF, block#: 1A, biid: " +
                          OidText(kOid1Bytes) + "," + OidText(kOid2Bytes) + ", kind: A");
  EXPECT_EQ(os.flags(), std::ios::hex | std::ios::uppercase | std::ios::skipws);
  EXPECT_EQ(os.fill(), '*');
}

// Every number of the dump has the width of its 32 bits in every base: the
// ATID's number and the block as the kind does.
TEST(ActivityKeyText, NumbersPrintAsThirtyTwoBitsInEveryBase) {
  struct Case {
    const char* base;
    std::ios_base::fmtflags flag;
    const char *number, *block, *kind;
  };
  const Case cases[] = {
      {"hex", std::ios::hex, "ffffffff", "fffffffe", "fffffffd"},
      {"oct", std::ios::oct, "37777777777", "37777777776", "37777777775"},
      {"dec", std::ios::dec, "-1", "-2", "-3"},
  };
  const TavActivityKey key = Key("n", kAtidBytes, -1, -2, kOid1Bytes, kOid2Bytes, -3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    std::ostringstream os;
    os.setf(c.flag, std::ios::basefield);
    os << key;
    EXPECT_EQ(os.str(), "with name: n, atid: " + OidText(kAtidBytes) + "," + c.number +
                            ", block#: " + c.block + ", biid: " + OidText(kOid1Bytes) + "," +
                            OidText(kOid2Bytes) + ", kind: " + c.kind);
  }
}

}  // namespace
