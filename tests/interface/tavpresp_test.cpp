// TavResolvedPerson: the strict ordering and the text form. That neither is
// traced is seen through the stand-in's sink, in tavpresp_standin_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tavpresp.h"
#include "tavtest_values.h"

namespace {

using tavtest::Str;
using tavtest::Text;

// A null pointer gives a null name, which the ordering tells apart from the empty one. Each call
// makes its own string, so two people with the same name do not share a Rep.
TavResolvedPerson Person(const char* name, std::int32_t reason) {
  TavResolvedPerson p;
  p.name = Str(name);
  p.assignReason = reason;
  return p;
}

// The expected order: null names first, then names as std::string (whose
// comparison takes the bytes as unsigned), then reasons as signed numbers.
using Key = std::tuple<bool, std::string, std::int32_t>;
// The tuple compares from left to right, and false sorts before true, so a null name comes before
// any other whatever its reason: (false, "", kMax) is less than (true, "", kMin).
Key KeyOf(const TavResolvedPerson& p) {
  return {!p.name.IsNull(), p.name.IsNull() ? std::string() : Text(p.name), p.assignReason};
}

std::string Describe(const TavResolvedPerson& p) {
  // PrintToString puts the name in quotes and escapes unprintable bytes, so an empty name or a
  // byte such as 0x80 can be recognised in a failure message.
  return testing::PrintToString(p.name.IsNull() ? std::string("<null>") : Text(p.name)) + "/" +
         std::to_string(p.assignReason);
}

// The literal 2147483648 does not fit a 32-bit int, so the lowest value is written as a sum whose
// parts both fit.
constexpr std::int32_t kMin = -2147483647 - 1;
constexpr std::int32_t kMax = 2147483647;

// Null, empty, equal (made separately, so they share no bytes) and differing
// names, bytes of 0x80 and above, prefixes and signed reasons.
std::vector<TavResolvedPerson> Table() {
  // The 21 rows include ("a", 0) twice, the one pair of separate people that are equal. "B"
  // belongs before "a" because its byte is 0x42 against 0x61.
  return {
      Person(nullptr, 0),    Person(nullptr, -1),  Person(nullptr, kMax), Person("", 5),
      Person("", -5),        Person("", kMin),     Person("a", 0),        Person("a", 0),
      Person("a", -1),       Person("a", 1),       Person("a", kMin),     Person("ab", -100),
      Person("b", kMin),     Person("B", kMax),    Person("\x7f", 0),     Person("\x80", 0),
      Person("\x80", -1),    Person("\xff", kMin), Person("a\x80", 0),    Person("a\x7f", 7),
      Person("\xc3\xa9", 3),
  };
}

// ---------------------------------------------------------------------------
// Ordering

TEST(ResolvedPersonOrder, AgreesWithTheOracleOnEveryPair) {
  const auto people = Table();
  for (const auto& a : people) {
    for (const auto& b : people) {
      SCOPED_TRACE(Describe(a) + " < " + Describe(b));
      // All 441 ordered pairs are compared with the key's own ordering, each person with itself
      // included.
      EXPECT_EQ(a < b, KeyOf(a) < KeyOf(b));
    }
  }
}

TEST(ResolvedPersonOrder, IsIrreflexiveAndAsymmetric) {
  const auto people = Table();
  for (const auto& a : people) {
    SCOPED_TRACE(Describe(a));
    // std::sort and std::set need a strict order; one that called an element less than itself
    // could send a sort out of its range.
    EXPECT_FALSE(a < a);
    for (const auto& b : people) {
      SCOPED_TRACE(Describe(b));
      EXPECT_FALSE(a < b && b < a);
    }
  }
}

TEST(ResolvedPersonOrder, IsTransitiveAndSoIsItsEquivalence) {
  const auto people = Table();
  // Two people are equivalent when neither is less. A strict weak ordering needs this relation to
  // be transitive too, or a set could not decide which people are the same.
  const auto equivalent = [](const TavResolvedPerson& x, const TavResolvedPerson& y) {
    return !(x < y) && !(y < x);
  };
  for (const auto& a : people) {
    for (const auto& b : people) {
      for (const auto& c : people) {
        if (a < b && b < c) {
          EXPECT_TRUE(a < c) << Describe(a) << " " << Describe(b) << " " << Describe(c);
        }
        if (equivalent(a, b) && equivalent(b, c)) {
          EXPECT_TRUE(equivalent(a, c)) << Describe(a) << " " << Describe(b) << " " << Describe(c);
        }
      }
    }
  }
}

TEST(ResolvedPersonOrder, IsEquivalentExactlyWhenBothMembersAreEqual) {
  const auto people = Table();
  for (const auto& a : people) {
    for (const auto& b : people) {
      SCOPED_TRACE(Describe(a) + " ~ " + Describe(b));
      // The right side uses the string's own ==, so the ordering and equality must agree. The two
      // separate ("a", 0) rows must count as equal by their bytes, as they share no Rep.
      const bool sameMembers = a.name == b.name && a.assignReason == b.assignReason;
      EXPECT_EQ(!(a < b) && !(b < a), sameMembers);
    }
  }
}

TEST(ResolvedPersonOrder, NamesDecideBeforeReasons) {
  struct Case {
    const char* what;
    TavResolvedPerson lower, higher;
  };
  // Where the names differ, the lower person has the largest reason and the higher one the
  // smallest, so an ordering that looked at reasons first would get these rows wrong. Where the
  // names are equal or both null, the reason has to decide.
  const Case cases[] = {
      {"signed reasons on equal names", Person("x", -1), Person("x", 0)},
      {"lower first byte with the larger reason", Person("a", kMax), Person("b", kMin)},
      {"null before empty whatever the reasons", Person(nullptr, kMax), Person("", kMin)},
      {"two null names by reason", Person(nullptr, -7), Person(nullptr, 7)},
      {"a prefix first", Person("ab", kMax), Person("abc", kMin)},
      {"0x80 after the empty name", Person("", kMax), Person("\x80", kMin)},
      {"0x80 after a lower byte", Person("\x7f", kMax), Person("\x80", kMin)},
      {"0x80 inside a name", Person("a\x7f", kMax), Person("a\x80", kMin)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.lower < c.higher);
    // Testing the reverse as well rules out an operator that returns true in both directions.
    EXPECT_FALSE(c.higher < c.lower);
  }
}

TEST(ResolvedPersonOrder, LeavesBothOperandsAlone) {
  const TavResolvedPerson a = Person("same", 1);
  const TavResolvedPerson b = Person("same", 2);
  // The Reps are noted before the comparison, so a comparison that replaced or copied a string's
  // storage would be seen afterwards.
  const auto* repA = TavBinaryTestPeer::RepOf(a.name);
  const auto* repB = TavBinaryTestPeer::RepOf(b.name);
  EXPECT_TRUE(a < b);
  EXPECT_EQ(TavBinaryTestPeer::RepOf(a.name), repA);
  EXPECT_EQ(TavBinaryTestPeer::RepOf(b.name), repB);
  // The two names were made separately, so each Rep has one holder; a higher count would be a
  // reference that the comparison kept.
  EXPECT_EQ(TavBinaryTestPeer::CountOf(a.name), 1);
  EXPECT_EQ(Text(a.name), "same");
  EXPECT_EQ(a.assignReason, 1);
}

TEST(ResolvedPersonOrder, SortsAShuffledListAndKeepsASet) {
  auto people = Table();
  std::vector<Key> expected;
  for (const auto& p : people) expected.push_back(KeyOf(p));
  std::sort(expected.begin(), expected.end());

  // The fixed seed makes a failure repeatable with the same standard library.
  std::mt19937 random(20240917);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::shuffle(people.begin(), people.end(), random);
    auto sorted = people;
    std::sort(sorted.begin(), sorted.end());
    // Keys are compared in place of people, so it does not matter which of the two equal ("a", 0)
    // rows an unstable sort puts first.
    std::vector<Key> got;
    for (const auto& p : sorted) got.push_back(KeyOf(p));
    EXPECT_EQ(got, expected);

    // The set uses the same operator< to find duplicates: of the 21 rows it keeps 20, because
    // ("a", 0) occurs twice.
    const std::set<TavResolvedPerson> set(people.begin(), people.end());
    std::vector<Key> fromSet;
    for (const auto& p : set) fromSet.push_back(KeyOf(p));
    std::vector<Key> unique = expected;
    // std::unique drops only neighbouring duplicates, which is enough because the expected keys
    // are already sorted.
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    EXPECT_EQ(fromSet, unique) << "equal people are kept once";
  }
}

// ---------------------------------------------------------------------------
// Construction and text form

TEST(ResolvedPersonNew, HasANullNameAndReasonZero) {
  const TavResolvedPerson p;
  EXPECT_TRUE(p.name.IsNull());
  EXPECT_EQ(p.assignReason, 0);
}

TEST(ResolvedPersonText, WritesNameAndReason) {
  struct Case {
    const char* what;
    TavResolvedPerson person;
    std::string expected;
  };
  // The null name is written as <null> while the empty one leaves nothing between the colon and
  // the comma. The last row ends its name with a lone 0x80, which must come through as it is
  // although it is not valid UTF-8.
  const Case cases[] = {
      {"name and reason", Person("Smith", 4), "with name: Smith, assign reason: 4"},
      {"null name, negative reason", Person(nullptr, -5), "with name: <null>, assign reason: -5"},
      {"empty name", Person("", 0), "with name: , assign reason: 0"},
      {"lowest reason", Person("x", kMin), "with name: x, assign reason: -2147483648"},
      {"high bytes", Person("\xc3\xa9\x80", 1), "with name: \xc3\xa9\x80, assign reason: 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tavtest::Dump(c.person), c.expected);
  }
}

TEST(ResolvedPersonText, UsesTheCallersBaseAndReturnsItsStream) {
  std::ostringstream os;
  os << std::hex;
  // The 16 written after the person comes out as 10, which shows that the stream is still in hex
  // when the operator returns.
  std::ostream& returned = os << Person("p", 255) << '|' << 16;
  EXPECT_EQ(&returned, &os);
  EXPECT_EQ(os.str(), "with name: p, assign reason: ff|10");
}

}  // namespace
