// TavString against any kernel: null against empty, concatenation, growth,
// self operands, ordering and equality (std::string as the oracle), text
// insertion and Reserve. The tests that count Reps or check the preconditions'
// reports through the kernel's sink are in tavkstr_standin_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "tavixres.h"
#include "tavtest_string.h"
#include "tavtest_values.h"

namespace {

using tavtest::Str;
using tavtest::Text;
using tavtest_string::RepBytes;
using Peer = TavBinaryTestPeer;

// ---------------------------------------------------------------------------
// Null against empty

TEST(TavStringNullEmpty, DefaultIsNull) {
  const TavString s;
  EXPECT_TRUE(s.IsNull());
  EXPECT_EQ(Peer::RepOf(s), nullptr);
  EXPECT_EQ(static_cast<const TavBinary&>(s).Length(), 0u);
  EXPECT_EQ(tavtest::Dump(s), "<null>");
  EXPECT_TRUE(s == TavString());
}

TEST(TavStringNullEmpty, NullPointerMakesNullAndEmptyTextMakesEmpty) {
  TavString s = Str("abc");
  s = static_cast<const char*>(nullptr);
  EXPECT_TRUE(s.IsNull());

  s = "";
  ASSERT_FALSE(s.IsNull());
  EXPECT_EQ(s.Length(), 0u);
  EXPECT_EQ(s.C_str()[0], '\0');
  EXPECT_EQ(Peer::RepOf(s)->_allocLen, 1u);  // exactly n + 1
  EXPECT_EQ(tavtest::Dump(s), "");
}

TEST(TavStringNullEmpty, ComparisonsKeepNullAndEmptyApart) {
  const TavString null;
  const TavString empty = Str("");
  EXPECT_TRUE(null < empty);
  EXPECT_FALSE(empty < null);
  EXPECT_FALSE(null == empty);
  EXPECT_FALSE(empty == null);
  EXPECT_TRUE(null == TavString());
  EXPECT_FALSE(null < TavString());
  EXPECT_TRUE(empty == Str(""));
  EXPECT_FALSE(empty < Str(""));
  // Null sorts before every non-null string.
  EXPECT_TRUE(null < Str("\x01"));
  EXPECT_FALSE(Str("\x01") < null);
}

TEST(TavStringNullEmpty, CopiesAndAssignmentsKeepTheState) {
  const TavString null;
  const TavString empty = Str("");
  TavString a(null);
  TavString b(empty);
  EXPECT_TRUE(a.IsNull());
  EXPECT_FALSE(b.IsNull());
  a = empty;
  b = null;
  EXPECT_FALSE(a.IsNull());
  EXPECT_EQ(a.Length(), 0u);
  EXPECT_TRUE(b.IsNull());
}

// ---------------------------------------------------------------------------
// Appends and concatenation against std::string

TEST(TavStringAppend, ConcatenationLeavesItsOperands) {
  const TavString ab = Str("ab");
  const TavString cd = Str("cd");
  const TavString abcd = ab | cd;
  EXPECT_EQ(abcd.Length(), 4u);
  EXPECT_EQ(abcd.C_str()[4], '\0');
  EXPECT_EQ(Text(abcd), "abcd");
  EXPECT_EQ(Text(ab), "ab");
  EXPECT_EQ(Text(cd), "cd");
  EXPECT_EQ(Peer::CountOf(ab), 1);
  EXPECT_EQ(Peer::CountOf(cd), 1);
}

TEST(TavStringAppend, ConcatenationOntoAnEmptyLeftSharesTheRight) {
  const TavString empty = Str("");
  const TavString cd = Str("cd");
  const TavString result = empty | cd;
  EXPECT_EQ(Peer::RepOf(result), Peer::RepOf(cd));
  EXPECT_EQ(Text(empty), "");
}

TEST(TavStringAppend, ChainedConcatenation) {
  const TavString name = Str("dept");
  const TavString result = name | "." | Str("sys1") | "";
  EXPECT_EQ(Text(result), "dept.sys1");
}

TEST(TavStringAppend, EveryLengthUpToAHundredGrowsCorrectly) {
  // A sweep across the growth steps of Reserve.
  TavString s = Str("");
  std::string oracle;
  for (int i = 0; i < 100; ++i) {
    const char c[2] = {static_cast<char>('a' + i % 26), '\0'};
    if (i % 2 == 0) {
      s |= c;
    } else {
      s |= Str(c);
    }
    oracle += c;
    ASSERT_EQ(Text(s), oracle);
    ASSERT_EQ(RepBytes(s), oracle + '\0');
    ASSERT_EQ(Peer::RepOf(s)->_pData[s.Length()], '\0');
  }
}

// ---------------------------------------------------------------------------
// Self operands

TEST(TavStringSelfOperand, AppendingAStringSharingTheTargetsRep) {
  TavString s = Str("abc");
  const TavString t = s;
  s |= t;
  EXPECT_EQ(Text(s), "abcabc");
  EXPECT_EQ(Text(t), "abc");
}

TEST(TavStringSelfOperand, AppendingTextFromASharedCopysBytes) {
  TavString s = Str("abc");
  const TavString copy = s;
  s |= copy.C_str();
  EXPECT_EQ(Text(s), "abcabc");
  EXPECT_EQ(Text(copy), "abc");
}

// ---------------------------------------------------------------------------
// Ordering and equality, with std::string as the oracle

const std::vector<std::string> kOrderTexts = {
    "",     "a",    "ab",       "abc",   "abd",   "b", "z",      "\x7F", "\x80",
    "\xE9", "\xFF", "\xFF\xFF", "a\x80", "a\x7F", "A", "ab\xE9", "zz",
};

TEST(TavStringOrdering, EveryPairMatchesStdString) {
  for (const std::string& l : kOrderTexts) {
    for (const std::string& r : kOrderTexts) {
      SCOPED_TRACE(testing::PrintToString(l) + " against " + testing::PrintToString(r));
      const TavString a = Str(l.c_str());
      const TavString b = Str(r.c_str());
      EXPECT_EQ(a < b, l < r);
      EXPECT_EQ(a == b, l == r);
    }
  }
}

TEST(TavStringOrdering, BytesCompareUnsigned) {
  EXPECT_TRUE(Str("z") < Str("\xE9"));
  EXPECT_FALSE(Str("\xE9") < Str("z"));
  EXPECT_TRUE(Str("\x7F") < Str("\x80"));
  EXPECT_TRUE(Str("ab") < Str("abc"));
  EXPECT_FALSE(Str("abc") < Str("ab"));
  EXPECT_TRUE(Str("abc") < Str("abd"));
}

TEST(TavStringOrdering, SortingMatchesStdString) {
  std::vector<TavString> strings;
  for (const std::string& t : kOrderTexts) strings.push_back(Str(t.c_str()));
  strings.push_back(TavString());
  std::sort(strings.begin(), strings.end(),
            [](const TavString& a, const TavString& b) { return a < b; });
  std::vector<std::string> oracle = kOrderTexts;
  std::sort(oracle.begin(), oracle.end());
  ASSERT_TRUE(strings.front().IsNull());
  std::vector<std::string> sorted;
  for (std::size_t i = 1; i < strings.size(); ++i) sorted.push_back(Text(strings[i]));
  EXPECT_EQ(sorted, oracle);
}

TEST(TavStringOrdering, TextsCompareUpToTheFirstZeroByte) {
  // Strings read from a stream may hold zero bytes; comparisons stop at the first.
  const TavString a = tavtest::Bytes(std::string("ab\0x", 4));
  const TavString b = tavtest::Bytes(std::string("ab\0y", 4));
  const TavString c = Str("ab");
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == c);
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_FALSE(a < c);
  EXPECT_EQ(tavtest::Dump(a), "ab");
}

// ---------------------------------------------------------------------------
// Text insertion

TEST(TavStringText, InsertsLikeAZeroTerminatedText) {
  std::ostringstream os;
  os << Str("ab") << '|' << TavString() << '|' << Str("") << '|' << Str("\xE9");
  EXPECT_EQ(os.str(), "ab|<null>||\xE9");

  std::ostringstream padded;
  padded << std::setw(6) << std::setfill('.') << Str("ab") << std::setw(8) << TavString();
  EXPECT_EQ(padded.str(), "....ab..<null>");
}

TEST(TavStringText, ReturnsTheStream) {
  std::ostringstream os;
  EXPECT_EQ(&(os << Str("x")), &os);
  EXPECT_EQ(&(os << TavString()), &os);
}

// ---------------------------------------------------------------------------
// Reserve

TEST(TavStringReserve, KeepsTextAndLengthAndMakesRoom) {
  TavString s = Str("abc");
  s.Reserve(40);
  EXPECT_EQ(Text(s), "abc");
  EXPECT_EQ(s.Length(), 3u);
  EXPECT_GE(Peer::RepOf(s)->_allocLen, 41u);
  EXPECT_EQ(Peer::RepOf(s)->_pData[3], '\0');
}

TEST(TavStringReserve, GrowsGeometrically) {
  TavString s = Str("a");
  unsigned long reallocations = 0;
  const TavBinary::Rep* rep = Peer::RepOf(s);
  for (unsigned long n = 2; n <= 10000; ++n) {
    s |= "a";
    if (Peer::RepOf(s) != rep) {
      ++reallocations;
      rep = Peer::RepOf(s);
    }
  }
  EXPECT_EQ(s.Length(), 10000u);
  EXPECT_LT(reallocations, 40u);  // one per step would be 9999
}

}  // namespace
