// TavString against the stand-in kernel: sharing and release counted by its
// Rep counters through copies, assignments, appends and self operands, and the
// preconditions reported through its sink.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavixres.h"
#include "tavtest.h"
#include "tavtest_string.h"

namespace {

using tavtest::Event;
using tavtest::RecordingSink;
using tavtest::RepLeakCheck;
using tavtest::SourceLine;
using tavtest::Str;
using tavtest::Text;
using tavtest_string::RepBytes;
using Peer = TavBinaryTestPeer;

// `value` itself, by a path the compiler does not flag as self-assignment.
template <class T>
T& Same(T& value) {
  return value;
}

// ---------------------------------------------------------------------------
// Null against empty

TEST(TavStringNullEmptyOnStandin, SetNullGivesUpTheRep) {
  // The check is declared before the strings, so both the allocation and the release of their Rep
  // fall within its counts.
  RepLeakCheck leaks;
  TavString s = Str("abc");
  TavString t = s;
  s.SetNull();
  EXPECT_TRUE(s.IsNull());
  // The count falls from 2 to 1: SetNull gives up only the hold of s, so t keeps the Rep and its
  // bytes.
  EXPECT_EQ(Peer::CountOf(t), 1);
  EXPECT_EQ(Text(t), "abc");
  t.SetNull();
  EXPECT_EQ(leaks.Live(), 0);
}

// ---------------------------------------------------------------------------
// Sharing: holders counted through copies, assignments and appends

TEST(TavStringSharing, CopiesShareOneRepAndTheLastReleaseFreesItOnce) {
  RepLeakCheck leaks;
  {
    // The inner block ends the life of a before the final counts are read. Otherwise its Rep would
    // still be live there.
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
      // The four holders are a, b, c and asBinary. Leaving the block drops the last three, and the
      // count returns to 1 without a free.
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
  // "two" is now held by a, b and keep. Moving b on to "three" below leaves two holders.
  EXPECT_EQ(Peer::CountOf(b), 3);
  b = Str("three");
  EXPECT_EQ(Peer::CountOf(a), 2);
  EXPECT_EQ(Text(a), "two");
}

// Target and source already hold the same Rep, so each assignment's release and new hold must
// cancel out, leaving the count at 2.
TEST(TavStringSharing, AssignmentBetweenHoldersOfOneRepKeepsIt) {
  RepLeakCheck leaks;
  TavString a = Str("same");
  TavString b = a;
  a = b;
  b = a;
  EXPECT_EQ(Peer::CountOf(a), 2);
  EXPECT_EQ(leaks.Freed(), 0);
  EXPECT_EQ(Text(a), "same");
}

// A single holder is the sharp case: releasing the old Rep before taking the new hold would bring
// the count from 1 to 0 and free the very bytes being assigned.
TEST(TavStringSharing, SelfAssignmentChangesNothing) {
  RepLeakCheck leaks;
  TavString a = Str("self");
  TavString& alias = a;
  a = alias;
  // Through this reference the assignment resolves on TavBinary instead of TavString, so the
  // base's operator gets the same self-assignment test.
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
  // An empty target adds no characters, so the result equals the operand and can share its Rep. An
  // empty target is not a null one, which the append reports as a broken precondition.
  target |= t;
  EXPECT_EQ(Peer::RepOf(target), Peer::RepOf(t));
  EXPECT_EQ(Peer::CountOf(t), 2);
  EXPECT_EQ(leaks.Freed(), 1);  // the empty Rep
}

TEST(TavStringSharing, AppendingTextToAnEmptyTargetCopiesIt) {
  RepLeakCheck leaks;
  TavString target = Str("");
  const char text[] = "tail";
  target |= text;
  // A plain array has no Rep to share, and this one lives on the stack, so the target needs bytes
  // of its own.
  EXPECT_NE(Peer::RepOf(target)->_pData, text);
  EXPECT_EQ(Peer::CountOf(target), 1);
  EXPECT_EQ(Text(target), "tail");
  // Four characters and the terminator make 5.
  EXPECT_EQ(Peer::RepOf(target)->_allocLen, 5u);
}

TEST(TavStringSharing, AppendingToACopyLeavesTheFirstStringsText) {
  RepLeakCheck leaks;
  TavString first = Str("abc");
  const TavBinary::Rep* firstRep = Peer::RepOf(first);
  TavString second = first;
  // At this point second shares its Rep with first, so the append must move second to bytes of its
  // own. Writing in place would change the text of first as well.
  second |= Str("def");
  EXPECT_EQ(Text(first), "abc");
  EXPECT_EQ(Peer::RepOf(first), firstRep);
  EXPECT_EQ(Peer::CountOf(first), 1);
  EXPECT_EQ(Text(second), "abcdef");
  // A fresh copy shares the Rep again, this time to try the overload that takes text.
  TavString third = first;
  third |= "xyz";
  EXPECT_EQ(Text(first), "abc");
  EXPECT_EQ(Text(third), "abcxyz");
  EXPECT_EQ(Peer::CountOf(first), 1);
}

TEST(TavStringSharing, AnAppendThatFitsInPlaceDoesNotAllocate) {
  TavString s = Str("abcd");
  // Room for 10 characters is exactly what the appends below fill: 4 + 1 + 5. The leak check
  // starts after this call so that the reservation is not counted.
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
      // The index is always valid, as at least i + 1 strings have been pushed by now. In the first
      // round strings[0] shares the Rep of s, so operand and target are the same bytes.
      s |= strings[i / 2];
      // This keeps s short and also assigns from its own bytes: at 65 characters, the 5 from
      // offset 60 remain.
      if (s.Length() > 64) s = s.C_str() + 60;
      s = s | "y";
      if (i % 7 == 0) strings.push_back(Str(""));
    }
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

// Empty text on either side reaches the shortcuts where a result may share an operand's Rep, and
// "\xE9" is a byte that is negative where char is signed.
const AppendCase kAppendCases[] = {
    {"", ""},
    {"", "a"},
    {"a", ""},
    {"ab", "cd"},
    {"abc", "\xE9"},
    {"x", "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy"},
    {"long target text", "z"},
};

TEST(TavStringAppendOnStandin, BothAppendsAndBothConcatenationsMatchStdString) {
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
      // The list type is spelled out because &a and &d have different pointer types, which would
      // defeat deduction. Pointers also avoid copies that would add holders.
      for (const TavString* s : std::initializer_list<const TavString*>{&a, &b, &d, &e}) {
        EXPECT_EQ(Text(*s), expected);
        EXPECT_EQ(s->Length(), expected.size());
        // RepBytes includes the terminator, so "ab" with "cd" must give five bytes. This catches a
        // missing or misplaced terminator that the text comparison could pass over.
        EXPECT_EQ(RepBytes(*s), expected + '\0');
        EXPECT_GE(Peer::RepOf(*s)->_allocLen, s->Length() + 1);
      }
      // Both operands served two concatenations, so neither may have been altered, even where a
      // result shares its Rep.
      EXPECT_EQ(Text(lhs), c.target);
      EXPECT_EQ(Text(rhs), c.operand);
    }
    EXPECT_EQ(leaks.Live(), 0);
  }
}

// ---------------------------------------------------------------------------
// Self operands

TEST(TavStringSelfOperandOnStandin, AppendingAStringToItselfGivesTheOldTextTwice) {
  for (const char* text : {"", "a", "abc", "a longer text to double"}) {
    SCOPED_TRACE(text);
    RepLeakCheck leaks;
    {
      TavString s = Str(text);
      // The operand is the target itself: its length and bytes must still be available after the
      // target starts to change or grow.
      s |= Same(s);
      EXPECT_EQ(Text(s), std::string(text) + text);
      EXPECT_EQ(RepBytes(s), std::string(text) + text + '\0');
      // With room to spare, the bytes are not moved by the append.
      TavString t = Str(text);
      // The digits make t non-empty even when the text is "", so the doubling below is never an
      // append to an empty target.
      t |= "0123456789";
      t.Reserve(64);
      t |= Same(t);
      const std::string once = std::string(text) + "0123456789";
      EXPECT_EQ(Text(t), once + once);
    }
    EXPECT_EQ(leaks.Live(), 0);
  }
}

TEST(TavStringSelfOperandOnStandin, AssigningTextFromTheStringsOwnBytes) {
  const std::string text = "abcdef";
  // The last step, k = 6, points at the terminator and so covers an empty tail.
  for (std::size_t k = 0; k <= text.size(); ++k) {
    SCOPED_TRACE(k);
    RepLeakCheck leaks;
    {
      TavString s = Str(text.c_str());
      // The source lies inside the Rep that s is about to give up, so the tail must be copied
      // before that Rep is freed. With k = 2 the result is "cdef".
      s = s.C_str() + k;
      EXPECT_EQ(Text(s), text.substr(k));
      EXPECT_EQ(Peer::CountOf(s), 1);
    }
    EXPECT_EQ(leaks.Live(), 0);
  }
}

TEST(TavStringSelfOperandOnStandin, AppendingTextFromTheStringsOwnBytes) {
  const std::string text = "abcdef";
  for (std::size_t k = 0; k <= text.size(); ++k) {
    SCOPED_TRACE(k);
    RepLeakCheck leaks;
    {
      TavString s = Str(text.c_str());
      // The operand points into the target's old bytes, which must outlive any growth. With k = 4
      // the result is "abcdefef".
      s |= s.C_str() + k;
      EXPECT_EQ(Text(s), text + text.substr(k));
      // The same with room to spare, so that no growth is needed.
      TavString roomy = Str(text.c_str());
      roomy.Reserve(64);
      const std::string before = Text(roomy);
      // Source and destination now share one buffer. The first byte written replaces the
      // terminator that ends the source, so the operand's length must be taken before copying; a
      // copy that looked for the terminator as it went would chase its own output.
      roomy |= roomy.C_str() + k;
      EXPECT_EQ(Text(roomy), before + before.substr(k));
    }
    EXPECT_EQ(leaks.Live(), 0);
  }
}

// ---------------------------------------------------------------------------
// Ordering and equality

TEST(TavStringOrderingOnStandin, ComparisonsAllocateNothing) {
  const TavString a = Str("abc");
  const TavString b = Str("abd");
  // Starting the count after both strings exist means that a temporary string made by a comparison
  // would show.
  RepLeakCheck leaks;
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(a == b);
  EXPECT_EQ(leaks.Allocated(), 0);
}

// ---------------------------------------------------------------------------
// Preconditions

struct Precondition {
  const char* name;
  // This must match the check's source text to the letter, spaces included, since it is compared
  // with the exception, the report and the source line itself.
  const char* condition;
  std::function<void()> call;
};

class TavStringPrecondition : public testing::Test {
 protected:
  TavString null_;
  TavString text_ = Str("text");
};

TEST_F(TavStringPrecondition, EachIsReportedWithItsTextAndFileAndStopsTheOperation) {
  const TavString& null = null_;
  TavString& target = text_;
  TavString nullTarget;
  // The calls capture by reference and all cases share target and nullTarget, so every case relies
  // on the earlier ones having changed nothing. The casts to const char* select the text
  // overloads.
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
    // A new sink for each case lets the test demand exactly one event.
    RecordingSink sink;
    try {
      c.call();
      ADD_FAILURE() << "no TavContractError";
    } catch (const TavContractError& e) {
      EXPECT_STREQ(e.Condition(), c.condition);
      EXPECT_STREQ(e.File(), "src/tavkstr");
      // This is an ASSERT because events[0] is read next. Its failure leaves the whole test,
      // skipping the remaining cases.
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
  // The cast selects TavBinary's Length, which answers 0 for a null string, where TavString's own
  // Length reports a broken precondition.
  EXPECT_EQ(static_cast<const TavBinary&>(null_).Length(), 0u);
  EXPECT_TRUE(null_ == TavString());
  EXPECT_EQ(tavtest::Dump(null_), "<null>");
  EXPECT_TRUE(sink.events.empty());
}

// ---------------------------------------------------------------------------
// Reserve

TEST(TavStringReserveOnStandin, MakesASharedRepTheStringsOwn) {
  RepLeakCheck leaks;
  TavString s = Str("abc");
  const TavString other = s;
  // The request equals the current length, so no growth is called for; sharing alone makes s take
  // a new Rep.
  s.Reserve(3);
  EXPECT_NE(Peer::RepOf(s), Peer::RepOf(other));
  EXPECT_EQ(Peer::CountOf(s), 1);
  EXPECT_EQ(Peer::CountOf(other), 1);
  EXPECT_EQ(Text(s), "abc");
  EXPECT_EQ(Text(other), "abc");
}

TEST(TavStringReserveOnStandin, ALengthPast32BitsThrowsLengthErrorAndChangesNothing) {
  TavString s = Str("abc");
  const TavString other = s;
  const TavBinary::Rep* rep = Peer::RepOf(s);
  RepLeakCheck leaks;
  // The first value fits in 32 bits, but not with a terminator added. The second would become 0 if
  // cut to 32 bits, and adding 1 to the third wraps to 0, so the limit must be tested before any
  // narrowing or addition.
  for (unsigned long n : {0xFFFFFFFFUL, 0x100000000UL, ULONG_MAX}) {
    SCOPED_TRACE(n);
    EXPECT_THROW(s.Reserve(n), std::length_error);
    EXPECT_EQ(Peer::RepOf(s), rep);
    // The count stays at 2: a refused request must not separate s from other either.
    EXPECT_EQ(Peer::CountOf(s), 2);
    EXPECT_EQ(Text(s), "abc");
  }
  EXPECT_EQ(leaks.Allocated(), 0);
}

}  // namespace
