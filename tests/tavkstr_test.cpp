// TavString: null against empty, sharing, appends, concatenation, ordering
// and equality (std::string as the oracle), text insertion and preconditions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iomanip>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavixres.h"
#include "tavtest.h"
#include "tavtest_new.h"

// Freed memory is scribbled over, so that an operation that reads a text after
// releasing or moving it (the self-operand cases) fails here too, not only
// under a sanitizer. The kernel's allocations come through these as well.
void* tavtest::Allocate(std::size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }

// Only the pointer arrives here, so malloc_usable_size supplies the block's extent, which may
// exceed the size asked for. The fill has to come before std::free, since the block may not be
// touched afterwards, and null is left out because memset needs a valid pointer.
void tavtest::Free(void* p) noexcept {
  if (p != nullptr) std::memset(p, 0xDD, malloc_usable_size(p));
  std::free(p);
}

namespace {

using tavtest::Event;
using tavtest::RecordingSink;
using tavtest::RepLeakCheck;
using tavtest::SourceLine;
using tavtest::Str;
using tavtest::Text;
using Peer = TavBinaryTestPeer;

// `value` itself, by a path the compiler does not flag as self-assignment.
template <class T>
T& Same(T& value) {
  return value;
}

// The bytes of a non-null string's Rep, terminator included.
std::string RepBytes(const TavString& s) {
  // The copy goes by _len rather than up to the first zero byte, so zero bytes inside the text
  // survive and the terminator is part of the result: "ab" gives three bytes. A null string has no
  // Rep to read, hence the precondition.
  const TavBinary::Rep* rep = Peer::RepOf(s);
  return std::string(rep->_pData, rep->_len + 1);
}

// ---------------------------------------------------------------------------
// Null against empty

TEST(TavStringNullEmpty, DefaultIsNull) {
  const TavString s;
  EXPECT_TRUE(s.IsNull());
  EXPECT_EQ(Peer::RepOf(s), nullptr);
  // The cast selects TavBinary's Length, which answers 0 for a null value; TavString's own Length
  // treats null as a broken precondition.
  EXPECT_EQ(static_cast<const TavBinary&>(s).Length(), 0u);
  EXPECT_EQ(tavtest::Dump(s), "<null>");
  EXPECT_TRUE(s == TavString());
}

TEST(TavStringNullEmpty, NullPointerMakesNullAndEmptyTextMakesEmpty) {
  TavString s = Str("abc");
  // The cast makes this an assignment from a const char* that happens to be null, which has to
  // give a null string and not an empty one.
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
  // Null and empty both have no characters, so comparing lengths or bytes alone would merge them.
  // Each pair is tried in both directions, because a strict ordering needs null < empty to hold,
  // its reverse to fail, and null < null to fail.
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
  // Each target crosses to the other state: a goes from null to empty, b from empty to null.
  a = empty;
  b = null;
  EXPECT_FALSE(a.IsNull());
  EXPECT_EQ(a.Length(), 0u);
  EXPECT_TRUE(b.IsNull());
}

TEST(TavStringNullEmpty, SetNullGivesUpTheRep) {
  RepLeakCheck leaks;
  TavString s = Str("abc");
  TavString t = s;
  s.SetNull();
  EXPECT_TRUE(s.IsNull());
  EXPECT_EQ(Peer::CountOf(t), 1);
  EXPECT_EQ(Text(t), "abc");
  t.SetNull();
  // Both strings are still in scope, so a count of zero shows that SetNull itself released the Rep
  // and not a destructor.
  EXPECT_EQ(leaks.Live(), 0);
}

// ---------------------------------------------------------------------------
// Sharing: holders counted through copies, assignments and appends

TEST(TavStringSharing, CopiesShareOneRepAndTheLastReleaseFreesItOnce) {
  RepLeakCheck leaks;
  {
    TavString a = Str("shared");
    EXPECT_EQ(leaks.Allocated(), 1);
    const TavBinary::Rep* rep = Peer::RepOf(a);
    {
      TavString b(a);
      TavString c;
      c = b;
      TavBinary asBinary(c);  // a TavBinary holder of a string's Rep counts too
      EXPECT_EQ(Peer::RepOf(b), rep);
      EXPECT_EQ(Peer::RepOf(c), rep);
      EXPECT_EQ(Peer::RepOf(asBinary), rep);
      // The four holders are a, b, c and asBinary. Three of them end with the inner block, which
      // must bring the count back to 1 without freeing anything.
      EXPECT_EQ(Peer::CountOf(a), 4);
    }
    EXPECT_EQ(Peer::CountOf(a), 1);
    EXPECT_EQ(leaks.Freed(), 0);
    EXPECT_EQ(leaks.Allocated(), 1);  // no copy made bytes of its own
  }
  EXPECT_EQ(leaks.Freed(), 1);
  EXPECT_EQ(leaks.Live(), 0);
}

TEST(TavStringSharing, AssignmentReleasesTheOldRepFirst) {
  RepLeakCheck leaks;
  TavString a = Str("one");
  TavString b = Str("two");
  TavString keep = b;
  a = b;  // "one" loses its only holder
  EXPECT_EQ(leaks.Freed(), 1);
  // The holders of "two" are now b, keep and a. Once b takes "three" below, keep and a remain,
  // hence the count of 2.
  EXPECT_EQ(Peer::CountOf(b), 3);
  b = Str("three");
  EXPECT_EQ(Peer::CountOf(a), 2);
  EXPECT_EQ(Text(a), "two");
}

TEST(TavStringSharing, AssignmentBetweenHoldersOfOneRepKeepsIt) {
  RepLeakCheck leaks;
  TavString a = Str("same");
  TavString b = a;
  // Both sides already hold the same Rep, so the release and the new hold must cancel out, leaving
  // the count at 2 after each assignment.
  a = b;
  b = a;
  EXPECT_EQ(Peer::CountOf(a), 2);
  EXPECT_EQ(leaks.Freed(), 0);
  EXPECT_EQ(Text(a), "same");
}

TEST(TavStringSharing, SelfAssignmentChangesNothing) {
  RepLeakCheck leaks;
  TavString a = Str("self");
  TavString& alias = a;
  // With a single holder, releasing the old Rep before taking the new one would drop the count to
  // 0 and free the very bytes being assigned. The second assignment repeats this through
  // TavBinary's operator.
  a = alias;
  TavBinary& asBinary = a;
  asBinary = Same(asBinary);
  EXPECT_EQ(Peer::CountOf(a), 1);
  EXPECT_EQ(Text(a), "self");
  EXPECT_EQ(leaks.Freed(), 0);
}

TEST(TavStringSharing, AppendingToAnEmptyTargetSharesTheOperand) {
  RepLeakCheck leaks;
  const TavString t = Str("tail");
  TavString target = Str("");
  target |= t;
  // Nothing needs joining when the target is empty, so it takes a hold on the operand's Rep and
  // gives up its own.
  EXPECT_EQ(Peer::RepOf(target), Peer::RepOf(t));
  EXPECT_EQ(Peer::CountOf(t), 2);
  EXPECT_EQ(leaks.Freed(), 1);  // the empty Rep
}

TEST(TavStringSharing, AppendingTextToAnEmptyTargetCopiesIt) {
  RepLeakCheck leaks;
  TavString target = Str("");
  const char text[] = "tail";
  target |= text;
  // A plain text has no Rep to share, and this array belongs to the caller, so the target must own
  // a copy. Its allocation is 5: four characters and the terminator.
  EXPECT_NE(Peer::RepOf(target)->_pData, text);
  EXPECT_EQ(Peer::CountOf(target), 1);
  EXPECT_EQ(Text(target), "tail");
  EXPECT_EQ(Peer::RepOf(target)->_allocLen, 5u);
}

TEST(TavStringSharing, AppendingToACopyLeavesTheFirstStringsText) {
  RepLeakCheck leaks;
  TavString first = Str("abc");
  const TavBinary::Rep* firstRep = Peer::RepOf(first);
  TavString second = first;
  // At this point first and second share one Rep. The append has to give second bytes of its own,
  // which takes first's count from 2 back to 1 and leaves its text and Rep alone.
  second |= Str("def");
  EXPECT_EQ(Text(first), "abc");
  EXPECT_EQ(Peer::RepOf(first), firstRep);
  EXPECT_EQ(Peer::CountOf(first), 1);
  EXPECT_EQ(Text(second), "abcdef");
  TavString third = first;
  third |= "xyz";
  EXPECT_EQ(Text(first), "abc");
  EXPECT_EQ(Text(third), "abcxyz");
  EXPECT_EQ(Peer::CountOf(first), 1);
}

TEST(TavStringSharing, AnAppendThatFitsInPlaceDoesNotAllocate) {
  TavString s = Str("abcd");
  // The room is used up exactly: 4 characters, then 1, then 5 make 10. The leak check starts after
  // this call so that the set-up allocations are not counted.
  s.Reserve(10);
  const TavBinary::Rep* rep = Peer::RepOf(s);
  RepLeakCheck leaks;
  s |= "e";
  s |= Str("fghij");
  EXPECT_EQ(Peer::RepOf(s), rep);
  EXPECT_EQ(leaks.Allocated(), 1);  // the operand of the second append only
  EXPECT_EQ(Text(s), "abcdefghij");
}

TEST(TavStringSharing, NothingLeaksThroughAMixOfOperations) {
  RepLeakCheck leaks;
  {
    std::vector<TavString> strings;
    TavString s = Str("x");
    for (int i = 0; i < 50; ++i) {
      strings.push_back(s);
      // The push just above guarantees at least i + 1 elements, so i / 2 is in range. In the first
      // pass strings[0] shares s's Rep, which makes this an append of the string's own text.
      s |= strings[i / 2];
      // Assigns from the string's own bytes. A length above 64 keeps the offset of 60 inside the
      // text and leaves at least five characters.
      if (s.Length() > 64) s = s.C_str() + 60;
      s = s | "y";
      if (i % 7 == 0) strings.push_back(Str(""));
    }
    // Drops the vector's holds while s is still alive; s releases its own at the end of the block,
    // before the count is read.
    strings.clear();
  }
  EXPECT_EQ(leaks.Live(), 0);
}

// ---------------------------------------------------------------------------
// Appends and concatenation against std::string

struct AppendCase {
  const char* target;
  const char* operand;
};

// The pairs cover an empty text on either side and on both, a byte above 0x7F, and an operand much
// longer than its target, where the room needed is set by the operand.
const AppendCase kAppendCases[] = {
    {"", ""},
    {"", "a"},
    {"a", ""},
    {"ab", "cd"},
    {"abc", "\xE9"},
    {"x", "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy"},
    {"long target text", "z"},
};

TEST(TavStringAppend, BothAppendsAndBothConcatenationsMatchStdString) {
  for (const AppendCase& c : kAppendCases) {
    SCOPED_TRACE(std::string("target \"") + c.target + "\", operand \"" + c.operand + "\"");
    const std::string expected = std::string(c.target) + c.operand;
    RepLeakCheck leaks;
    {
      TavString a = Str(c.target);
      a |= Str(c.operand);
      TavString b = Str(c.target);
      b |= c.operand;
      const TavString lhs = Str(c.target);
      const TavString rhs = Str(c.operand);
      const TavString d = lhs | rhs;
      const TavString e = lhs | c.operand;
      for (const TavString* s : std::initializer_list<const TavString*>{&a, &b, &d, &e}) {
        EXPECT_EQ(Text(*s), expected);
        EXPECT_EQ(s->Length(), expected.size());
        EXPECT_EQ(RepBytes(*s), expected + '\0');
        // _allocLen counts the terminator, so it must exceed the length by at least one; growth
        // may leave it larger.
        EXPECT_GE(Peer::RepOf(*s)->_allocLen, s->Length() + 1);
      }
      EXPECT_EQ(Text(lhs), c.target);
      EXPECT_EQ(Text(rhs), c.operand);
    }
    EXPECT_EQ(leaks.Live(), 0);
  }
}

TEST(TavStringAppend, ConcatenationLeavesItsOperands) {
  const TavString ab = Str("ab");
  const TavString cd = Str("cd");
  const TavString abcd = ab | cd;
  EXPECT_EQ(abcd.Length(), 4u);
  EXPECT_EQ(abcd.C_str()[4], '\0');
  EXPECT_EQ(Text(abcd), "abcd");
  EXPECT_EQ(Text(ab), "ab");
  EXPECT_EQ(Text(cd), "cd");
  // Counts of 1 show that the result has its own bytes and holds neither operand's Rep.
  EXPECT_EQ(Peer::CountOf(ab), 1);
  EXPECT_EQ(Peer::CountOf(cd), 1);
}

TEST(TavStringAppend, ConcatenationOntoAnEmptyLeftSharesTheRight) {
  const TavString empty = Str("");
  const TavString cd = Str("cd");
  const TavString result = empty | cd;
  // The exception to the case above: with nothing on the left, the result can hold the right
  // operand's Rep instead of copying it.
  EXPECT_EQ(Peer::RepOf(result), Peer::RepOf(cd));
  EXPECT_EQ(Text(empty), "");
}

TEST(TavStringAppend, ChainedConcatenation) {
  const TavString name = Str("dept");
  // Groups from the left, mixing the text and string forms: "dept.", then "dept.sys1", then the
  // same text again after the empty operand.
  const TavString result = name | "." | Str("sys1") | "";
  EXPECT_EQ(Text(result), "dept.sys1");
}

TEST(TavStringAppend, EveryLengthUpToAHundredGrowsCorrectly) {
  // A sweep across the growth steps of Reserve.
  TavString s = Str("");
  std::string oracle;
  for (int i = 0; i < 100; ++i) {
    const char c[2] = {static_cast<char>('a' + i % 26), '\0'};
    // Even steps append plain text and odd steps a string, so both forms meet the growing target.
    // The letters cycle, so a misplaced byte shows: step 27 appends "b" as a string.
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

TEST(TavStringSelfOperand, AppendingAStringToItselfGivesTheOldTextTwice) {
  for (const char* text : {"", "a", "abc", "a longer text to double"}) {
    SCOPED_TRACE(text);
    RepLeakCheck leaks;
    {
      TavString s = Str(text);
      // Target and operand are one object, so the operand's length changes with the target's. It
      // has to be fixed before the append alters it: "abc" must become "abcabc".
      s |= Same(s);
      EXPECT_EQ(Text(s), std::string(text) + text);
      EXPECT_EQ(RepBytes(s), std::string(text) + text + '\0');
      // With room to spare, the bytes are not moved by the append.
      TavString t = Str(text);
      // The suffix keeps t from being empty even for the empty text, so the append really has
      // bytes to copy. For "abc" the doubled text takes 26 characters, well inside the 64 reserved
      // below.
      t |= "0123456789";
      t.Reserve(64);
      t |= Same(t);
      const std::string once = std::string(text) + "0123456789";
      EXPECT_EQ(Text(t), once + once);
    }
    EXPECT_EQ(leaks.Live(), 0);
  }
}

TEST(TavStringSelfOperand, AppendingAStringSharingTheTargetsRep) {
  TavString s = Str("abc");
  const TavString t = s;
  // The operand is a separate object but holds the same Rep, so writing in place would change t as
  // well.
  s |= t;
  EXPECT_EQ(Text(s), "abcabc");
  EXPECT_EQ(Text(t), "abc");
}

TEST(TavStringSelfOperand, AssigningTextFromTheStringsOwnBytes) {
  const std::string text = "abcdef";
  // The bound is inclusive: at k = 6 the pointer stands on the terminator, and the result is an
  // empty string, not a null one.
  for (std::size_t k = 0; k <= text.size(); ++k) {
    SCOPED_TRACE(k);
    RepLeakCheck leaks;
    {
      TavString s = Str(text.c_str());
      // The source lies inside the Rep that the assignment gives up, so its bytes must be copied
      // before that Rep is freed and scribbled over. With k = 2 the result is "cdef".
      s = s.C_str() + k;
      EXPECT_EQ(Text(s), text.substr(k));
      EXPECT_EQ(Peer::CountOf(s), 1);
    }
    EXPECT_EQ(leaks.Live(), 0);
  }
}

TEST(TavStringSelfOperand, AppendingTextFromTheStringsOwnBytes) {
  const std::string text = "abcdef";
  for (std::size_t k = 0; k <= text.size(); ++k) {
    SCOPED_TRACE(k);
    RepLeakCheck leaks;
    {
      TavString s = Str(text.c_str());
      // If the append moves the text to new storage, the operand still points into the old, which
      // must stay readable until copied. With k = 4 the result is "abcdefef".
      s |= s.C_str() + k;
      EXPECT_EQ(Text(s), text + text.substr(k));
      // The same with room to spare, so that no growth is needed.
      TavString roomy = Str(text.c_str());
      roomy.Reserve(64);
      const std::string before = Text(roomy);
      // Nothing moves here, but the first byte written lands on the terminator that also ends the
      // operand. A copy that ran until it met a zero byte would lose its end, so the length must
      // be known beforehand.
      roomy |= roomy.C_str() + k;
      EXPECT_EQ(Text(roomy), before + before.substr(k));
    }
    EXPECT_EQ(leaks.Live(), 0);
  }
}

TEST(TavStringSelfOperand, AppendingTextFromASharedCopysBytes) {
  TavString s = Str("abc");
  const TavString copy = s;
  // The operand is a bare pointer into the Rep that both strings hold, so nothing in the call
  // itself shows the sharing. The copy's hold keeps the bytes alive when s moves to its own.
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
      // Every text meets every other in both orders, and itself. Two strings are built each time,
      // so equal texts have to be recognised by their bytes.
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
  // The oracle has no counterpart for null. It must sort to the front, where it is checked on its
  // own, and the comparison with the oracle starts at index 1.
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

TEST(TavStringOrdering, ComparisonsAllocateNothing) {
  const TavString a = Str("abc");
  const TavString b = Str("abd");
  RepLeakCheck leaks;
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(a == b);
  EXPECT_EQ(leaks.Allocated(), 0);
}

// ---------------------------------------------------------------------------
// Text insertion

TEST(TavStringText, InsertsLikeAZeroTerminatedText) {
  std::ostringstream os;
  // Null prints as a visible marker and empty prints nothing, which is why two bars stand side by
  // side in the expected text.
  os << Str("ab") << '|' << TavString() << '|' << Str("") << '|' << Str("\xE9");
  EXPECT_EQ(os.str(), "ab|<null>||\xE9");

  std::ostringstream padded;
  // A width applies to one insertion only and is set again for the second, while the fill
  // character stays. "ab" in 6 gets four dots, and the six characters of "<null>" in 8 get two.
  padded << std::setw(6) << std::setfill('.') << Str("ab") << std::setw(8) << TavString();
  EXPECT_EQ(padded.str(), "....ab..<null>");
}

TEST(TavStringText, ReturnsTheStream) {
  std::ostringstream os;
  EXPECT_EQ(&(os << Str("x")), &os);
  EXPECT_EQ(&(os << TavString()), &os);
}

// ---------------------------------------------------------------------------
// Preconditions

struct Precondition {
  const char* name;
  // Must match the check's source text character for character: it is compared with the error and
  // the report, and searched for in the source line.
  const char* condition;
  std::function<void()> call;
};

class TavStringPrecondition : public testing::Test {
 protected:
  TavString null_;
  TavString text_ = Str("text");
};

TEST_F(TavStringPrecondition, EachIsReportedWithItsTextAndFileAndStopsTheOperation) {
  // The calls capture these strings by reference, so all cases work on the same three objects.
  // Each case must leave them unchanged, or the next would start from a different state.
  const TavString& null = null_;
  TavString& target = text_;
  TavString nullTarget;
  const Precondition cases[] = {
      {"Length", "!IsNull()", [&] { (void)null.Length(); }},
      {"C_str", "!IsNull()", [&] { (void)null.C_str(); }},
      {"|= null string", "!IsNull() && !rhs.IsNull()", [&] { target |= null; }},
      {"null |= string", "!IsNull() && !rhs.IsNull()", [&] { nullTarget |= target; }},
      {"null |= null", "!IsNull() && !rhs.IsNull()", [&] { nullTarget |= null; }},
      {"|= null text", "!IsNull() && psz != 0",
       [&] { target |= static_cast<const char*>(nullptr); }},
      {"null |= text", "!IsNull() && psz != 0", [&] { nullTarget |= "x"; }},
      {"string | null", "!lhs.IsNull() && !rhs.IsNull()", [&] { (void)(target | null); }},
      {"null | string", "!lhs.IsNull() && !rhs.IsNull()", [&] { (void)(null | target); }},
      {"string | null text", "!lhs.IsNull() && psz != 0",
       [&] { (void)(target | static_cast<const char*>(nullptr)); }},
      {"null | text", "!lhs.IsNull() && psz != 0", [&] { (void)(null | "x"); }},
  };
  for (const Precondition& c : cases) {
    SCOPED_TRACE(c.name);
    const TavBinary::Rep* rep = Peer::RepOf(target);
    RepLeakCheck leaks;
    // A new sink for each case, so that exactly one event is expected every time.
    RecordingSink sink;
    try {
      c.call();
      // Reached only when the call returned normally; the failure is recorded and the checks after
      // the handler still run.
      ADD_FAILURE() << "no TavContractError";
    } catch (const TavContractError& e) {
      EXPECT_STREQ(e.Condition(), c.condition);
      EXPECT_STREQ(e.File(), "src/tavkstr");
      // Stops the test unless there is exactly one event, which the access to events[0] below
      // relies on.
      ASSERT_EQ(sink.events.size(), 1u);
      const Event& report = sink.events[0];
      EXPECT_EQ(report.kind, Event::Report);
      EXPECT_EQ(report.report, TavReportKind::Require);
      EXPECT_EQ(report.message, c.condition);
      EXPECT_EQ(report.file, "src/tavkstr");
      EXPECT_EQ(report.line, e.Line());
      // The line is the check's own: it holds the condition's text.
      EXPECT_THAT(SourceLine("src/tavkstr.cpp", report.line), testing::HasSubstr(c.condition));
    }
    // The operation did not go on: nothing changed, nothing leaked.
    EXPECT_EQ(Peer::RepOf(target), rep);
    EXPECT_EQ(Peer::CountOf(target), 1);
    EXPECT_EQ(Text(target), "text");
    EXPECT_TRUE(null.IsNull());
    EXPECT_TRUE(nullTarget.IsNull());
    EXPECT_EQ(leaks.Live(), 0);
  }
}

TEST_F(TavStringPrecondition, EmptyStringsPassEveryPrecondition) {
  RecordingSink sink;
  TavString empty = Str("");
  EXPECT_EQ(empty.Length(), 0u);
  EXPECT_STREQ(empty.C_str(), "");
  empty |= Str("");
  empty |= "";
  EXPECT_EQ(Text(empty | Str("")), "");
  EXPECT_EQ(Text(empty | ""), "");
  EXPECT_TRUE(sink.events.empty());
}

TEST_F(TavStringPrecondition, NullTestsAndBinaryLengthAcceptTheNullString) {
  RecordingSink sink;
  EXPECT_TRUE(null_.IsNull());
  EXPECT_EQ(static_cast<const TavBinary&>(null_).Length(), 0u);
  EXPECT_TRUE(null_ == TavString());
  EXPECT_EQ(tavtest::Dump(null_), "<null>");
  EXPECT_TRUE(sink.events.empty());
}

// ---------------------------------------------------------------------------
// Reserve

TEST(TavStringReserve, KeepsTextAndLengthAndMakesRoom) {
  TavString s = Str("abc");
  s.Reserve(40);
  EXPECT_EQ(Text(s), "abc");
  EXPECT_EQ(s.Length(), 3u);
  // 40 characters and the terminator; more is allowed.
  EXPECT_GE(Peer::RepOf(s)->_allocLen, 41u);
  EXPECT_EQ(Peer::RepOf(s)->_pData[3], '\0');
}

TEST(TavStringReserve, MakesASharedRepTheStringsOwn) {
  RepLeakCheck leaks;
  TavString s = Str("abc");
  const TavString other = s;
  // The text already has three characters, so no extra room is asked for. The new Rep is due to
  // the sharing alone.
  s.Reserve(3);
  EXPECT_NE(Peer::RepOf(s), Peer::RepOf(other));
  EXPECT_EQ(Peer::CountOf(s), 1);
  EXPECT_EQ(Peer::CountOf(other), 1);
  EXPECT_EQ(Text(s), "abc");
  EXPECT_EQ(Text(other), "abc");
}

TEST(TavStringReserve, GrowsGeometrically) {
  TavString s = Str("a");
  unsigned long reallocations = 0;
  const TavBinary::Rep* rep = Peer::RepOf(s);
  for (unsigned long n = 2; n <= 10000; ++n) {
    s |= "a";
    // A changed Rep pointer stands for one reallocation. Growth by a factor needs few of them:
    // doubling from 1 passes 10000 in 14 steps, as 2 to the 14th is 16384.
    if (Peer::RepOf(s) != rep) {
      ++reallocations;
      rep = Peer::RepOf(s);
    }
  }
  EXPECT_EQ(s.Length(), 10000u);
  EXPECT_LT(reallocations, 40u);  // one per step would be 9999
}

TEST(TavStringReserve, ALengthPast32BitsThrowsLengthErrorAndChangesNothing) {
  TavString s = Str("abc");
  const TavString other = s;
  const TavBinary::Rep* rep = Peer::RepOf(s);
  RepLeakCheck leaks;
  // The first value fits in 32 bits, but not with its terminator added. For ULONG_MAX that
  // addition would wrap to 0, so a limit tested after adding would let it through. The count of 2
  // shows that the shared Rep is not split before the throw.
  for (unsigned long n : {0xFFFFFFFFUL, 0x100000000UL, ULONG_MAX}) {
    SCOPED_TRACE(n);
    EXPECT_THROW(s.Reserve(n), std::length_error);
    EXPECT_EQ(Peer::RepOf(s), rep);
    EXPECT_EQ(Peer::CountOf(s), 2);
    EXPECT_EQ(Text(s), "abc");
  }
  EXPECT_EQ(leaks.Allocated(), 0);
}

}  // namespace
