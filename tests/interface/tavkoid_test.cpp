// Object identifiers: null tests and settings, equality, and the numbers of
// the text forms. The wire forms with the block-length check, and the text
// forms against the stand-in kernel's OID text, are in tavkoid_standin_test.cpp.
#include "tavkoid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

#include "tavtest_values.h"

namespace {

using tavtest::Dump;
using tavtest::Oid;
using tavtest::OidBytes;
using tavtest::OidFill;

TEST(ObjectIdentifierNull, NullIsAPropertyOfTheBytesAlone) {
  const TavOID fresh;
  EXPECT_TRUE(fresh.IsNull());
  EXPECT_EQ(OidBytes(fresh), std::string(16, '\0'));
  EXPECT_TRUE(fresh == TavOID());

  // Only the last of the sixteen bytes is set, so a null test or a comparison that stops early
  // would fail. The 0x80 fill below does the same for the top bit of each byte.
  TavOID lastByte = Oid(std::string(15, '\0') + '\x01');
  EXPECT_FALSE(lastByte.IsNull());
  EXPECT_FALSE(lastByte == fresh);
  EXPECT_FALSE(OidFill(0x80).IsNull());

  lastByte.SetNull();
  EXPECT_TRUE(lastByte.IsNull());
  EXPECT_TRUE(lastByte == fresh);

  // Sixteen zero bytes read from a stream are null too.
  EXPECT_TRUE(Oid(std::string(16, '\0')).IsNull());
}

TEST(ObjectIdentifierEquality, ComparesAllSixteenBytes) {
  const std::string base = "0123456789abcdef";
  const TavOID a = Oid(base);
  EXPECT_TRUE(a == a);
  EXPECT_TRUE(a == Oid(base));
  // Changes one byte at a time by its top bit, so '0' (0x30) becomes 0xb0. A comparison of only
  // the first eight bytes would get through rounds 0 to 7 and fail at 8.
  for (std::size_t i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    std::string changed = base;
    changed[i] = static_cast<char>(changed[i] ^ 0x80);
    const TavOID b = Oid(changed);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(b == a);
  }
}

// The three probes work alike: the specialisation is chosen only when the comparison compiles for
// two const operands, otherwise the false primary template remains. The default argument must stay
// void, since that is the type void_t yields.
template <class T, class = void>
struct HasInequality : std::false_type {};
template <class T>
struct HasInequality<T, std::void_t<decltype(std::declval<const T&>() != std::declval<const T&>())>>
    : std::true_type {};
template <class T, class = void>
struct HasOrdering : std::false_type {};
template <class T>
struct HasOrdering<T, std::void_t<decltype(std::declval<const T&>() < std::declval<const T&>())>>
    : std::true_type {};
template <class T, class = void>
struct HasEquality : std::false_type {};
template <class T>
struct HasEquality<T, std::void_t<decltype(std::declval<const T&>() == std::declval<const T&>())>>
    : std::true_type {};

TEST(ObjectIdentifierEquality, OnlyOidsCompareAndOnlyForEquality) {
  static_assert(HasEquality<TavOID>::value, "OIDs compare for equality");
  static_assert(!HasInequality<TavOID>::value && !HasOrdering<TavOID>::value,
                "no inequality and no ordering of OIDs");
  // Code that needs to compare composite identifiers has to compare their parts. Adding an
  // equality operator to one of them breaks this build.
  static_assert(
      !HasEquality<TavBTID>::value && !HasEquality<TavBIID>::value && !HasEquality<TavATID>::value,
      "the composite identifiers have no equality");
  static_assert(sizeof(TavATID::number) == 4 && std::is_signed<decltype(TavATID::number)>::value,
                "a signed 32-bit number");
}

TEST(ObjectIdentifierNull, BtidIsItsOid) {
  TavBTID id;
  EXPECT_TRUE(id.IsNull());
  id.oid = OidFill(0x11);
  EXPECT_FALSE(id.IsNull());
  id.SetNull();
  EXPECT_TRUE(id.oid.IsNull());
  EXPECT_TRUE(id.IsNull());
}

// After SetNull, oid1 still holds its old bytes, so a BIID set to null is not the same as a new
// one. XlateReset relies on the same rule when it expects oid1 to stay.
TEST(ObjectIdentifierNull, BiidSetNullTouchesOnlyOid2) {
  TavBIID id;
  EXPECT_TRUE(id.oid1.IsNull());
  EXPECT_TRUE(id.oid2.IsNull());
  id.oid1 = OidFill(0x11);
  id.oid2 = OidFill(0x22);
  id.SetNull();
  EXPECT_EQ(OidBytes(id.oid1), std::string(16, '\x11'));
  EXPECT_TRUE(id.oid2.IsNull());
}

// Only the OID decides: number 7 does not make a null ATID non-null, and number 0 does not make a
// set one null. SetNull leaves the 7 in place, so code that reuses an ATID must set the number
// itself.
TEST(ObjectIdentifierNull, AtidNullTestAndSettingIgnoreTheNumber) {
  TavATID id;
  EXPECT_TRUE(id.oid.IsNull());
  id.number = 7;
  EXPECT_TRUE(id.IsNull());  // a null OID whatever the number
  id.oid = OidFill(0x33);
  EXPECT_FALSE(id.IsNull());
  id.number = 0;
  EXPECT_FALSE(id.IsNull());
  id.number = 7;
  id.SetNull();
  EXPECT_TRUE(id.IsNull());
  EXPECT_TRUE(id.oid.IsNull());
  EXPECT_EQ(id.number, 7);
}

// The number is a 32-bit value in every base: a negative one has the eight
// hexadecimal or eleven octal digits of its 32 bits, not those of a long.
TEST(ObjectIdentifierText, NumberPrintsAsThirtyTwoBitsInEveryBase) {
  struct Case {
    std::ios_base::fmtflags base;
    std::int32_t number;
    const char* expected;
  };
  // Written as a subtraction because 2147483648 does not fit in an int, so its negation would
  // start from a wider type.
  constexpr std::int32_t kMin = -2147483647 - 1;
  // In hexadecimal, -5 is 2^32 - 5, or fffffffb. In octal, 32 bits make ten groups of three and
  // two bits left over, so the first of the eleven digits is at most 3; for kMin it is 2.
  const Case cases[] = {
      {std::ios::hex, -1, "ffffffff"},
      {std::ios::oct, -1, "37777777777"},
      {std::ios::dec, -1, "-1"},
      {std::ios::hex, -5, "fffffffb"},
      {std::ios::oct, -5, "37777777773"},
      {std::ios::hex, kMin, "80000000"},
      {std::ios::oct, kMin, "20000000000"},
      {std::ios::dec, kMin, "-2147483648"},
      {std::ios::hex, 2147483647, "7fffffff"},
      {std::ios::oct, 8, "10"},
      {std::ios::hex, 0, "0"},
  };
  TavATID atid;
  atid.oid = OidFill(0x5c);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + (c.base == std::ios::hex   ? " hex"
                                             : c.base == std::ios::oct ? " oct"
                                                                       : " dec"));
    atid.number = c.number;
    std::ostringstream os;
    // The mask clears the decimal flag that a new stream has. With two base flags set at once, the
    // stream would print decimal.
    os.setf(c.base, std::ios::basefield);
    os << atid;
    EXPECT_EQ(os.str(), Dump(atid.oid) + "," + c.expected);
  }
}

// Unlike the dump of a whole record, which leaves its own fill and base behind, these operators
// must hand the stream back as they found it.
TEST(ObjectIdentifierText, NumberFollowsTheCallersFormattingWhichStaysAsItWas) {
  TavATID atid;
  atid.oid = OidFill(0xab);
  atid.number = 255;
  TavBIID biid;
  biid.oid1 = OidFill(0x01);
  TavBTID btid;
  btid.oid = OidFill(0x02);

  std::ostringstream os;
  os << std::hex << std::showbase << std::uppercase;
  // Neither the fill nor the precision affects the expected text; they are set to unusual values
  // so that a change to either would be noticed.
  os.fill('*');
  os.precision(3);
  const std::ios_base::fmtflags flags = os.flags();

  std::ostringstream expected;
  expected.flags(flags);
  // A plain stream with the same flags supplies the expected number: 255 in uppercase hexadecimal
  // with its base shown is 0XFF.
  expected << 255L;

  EXPECT_EQ(&(os << atid), &os);
  EXPECT_EQ(&(os << biid), &os);
  EXPECT_EQ(&(os << btid), &os);
  // The three identifiers follow each other without a separator: the commas belong to the ATID,
  // before its number, and to the BIID, between its two OIDs.
  EXPECT_EQ(os.str(), Dump(atid.oid) + "," + expected.str() + Dump(biid.oid1) + "," +
                          Dump(biid.oid2) + Dump(btid.oid));
  EXPECT_EQ(os.flags(), flags);
  EXPECT_EQ(os.fill(), '*');
  EXPECT_EQ(os.precision(), 3);
  // A width left pending would pad whatever the caller writes next.
  EXPECT_EQ(os.width(), 0);
}

}  // namespace
