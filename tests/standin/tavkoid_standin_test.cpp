// Object identifiers against the stand-in kernel: the wire forms, item by
// item and with the block-length check seen through its sink, and the text
// forms built on its OID text.
#include "tavkoid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tavtest.h"

namespace {

using tavtest::Dump;
using tavtest::Event;
using tavtest::Oid;
using tavtest::OidBytes;
using tavtest::OidFill;
using tavtest::RecordingSink;

std::string Sixteen(const char* text) { return std::string(text, 16); }

// The items the kernel makes of these blocks and numbers, to compare with.
std::vector<unsigned char> Blocks(std::initializer_list<std::string> blocks) {
  TavStream s;
  for (const std::string& b : blocks) s.PutVarOpaque(b.data(), b.size());
  return s.Bytes();
}

TEST(ObjectIdentifierWire, EachIdentifierPutsItsBlocksAndNumberAndNothingElse) {
  const std::string b1 = Sixteen("AAAAbbbbCCCCdddd");
  const std::string b2 =
      Sixteen("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\xff");
  TavBTID btid;
  btid.oid = Oid(b1);
  TavBIID biid;
  biid.oid1 = Oid(b1);
  biid.oid2 = Oid(b2);
  TavATID atid;
  atid.oid = Oid(b2);
  atid.number = -5;

  {
    SCOPED_TRACE("TavOID");
    TavStream s;
    EXPECT_EQ(&(s << btid.oid), &s);
    EXPECT_EQ(s.Bytes(), Blocks({b1}));
  }
  {
    SCOPED_TRACE("TavBTID");
    TavStream s;
    EXPECT_EQ(&(s << btid), &s);
    EXPECT_EQ(s.Bytes(), Blocks({b1}));
  }
  {
    SCOPED_TRACE("TavBIID");
    TavStream s;
    EXPECT_EQ(&(s << biid), &s);
    EXPECT_EQ(s.Bytes(), Blocks({b1, b2}));
  }
  {
    SCOPED_TRACE("TavATID");
    TavStream s;
    EXPECT_EQ(&(s << atid), &s);
    TavStream expected;
    expected.PutVarOpaque(b2.data(), 16);
    expected.Put(-5L);
    EXPECT_EQ(s.Bytes(), expected.Bytes());
  }
}

TEST(ObjectIdentifierWire, RoundTripsGiveTheSameBytesAndNumberWithoutAReport) {
  const std::int32_t numbers[] = {0, -5, 7, 2147483647, -2147483647 - 1};
  RecordingSink sink;
  for (std::int32_t number : numbers) {
    SCOPED_TRACE(number);
    TavOID oid = Oid(Sixteen("\xff\x00\x7f\x80oid-round-trip"));
    TavBTID btid;
    btid.oid = OidFill(0xa5);
    TavBIID biid;
    biid.oid1 = OidFill(0x01);
    biid.oid2 = Oid(Sixteen("second oid\x00\x00\x00\x00\x00\x01"));
    TavATID atid;
    atid.oid = OidFill(0xfe);
    atid.number = number;

    TavStream s;
    s << oid << btid << biid << atid;

    // Targets hold other values first, so every byte must be overwritten.
    TavOID oidBack = OidFill(0x5a);
    TavBTID btidBack;
    btidBack.oid = OidFill(0x5a);
    TavBIID biidBack;
    biidBack.oid1 = OidFill(0x5a);
    biidBack.oid2 = OidFill(0x5a);
    TavATID atidBack;
    atidBack.oid = OidFill(0x5a);
    atidBack.number = 12345;
    TavStream& returned = s >> oidBack >> btidBack >> biidBack >> atidBack;

    EXPECT_EQ(&returned, &s);
    EXPECT_TRUE(oidBack == oid);
    EXPECT_TRUE(btidBack.oid == btid.oid);
    EXPECT_TRUE(biidBack.oid1 == biid.oid1);
    EXPECT_TRUE(biidBack.oid2 == biid.oid2);
    EXPECT_TRUE(atidBack.oid == atid.oid);
    EXPECT_EQ(atidBack.number, number);
    EXPECT_EQ(s.NextKind(), TavStream::Kind::End);
  }
  EXPECT_TRUE(sink.events.empty());
}

// Every OID read makes the same check: one report per block whose length is
// not 16, with the same condition, file and line whichever identifier reads,
// and reading goes on as if the block had been right.
class ShortBlock : public ::testing::Test {
 protected:
  // A stream holding these blocks, in order.
  static TavStream Stream(std::initializer_list<std::string> blocks) {
    const std::vector<unsigned char> bytes = Blocks(blocks);
    return TavStream(bytes.data(), bytes.size());
  }
  // The reports, and nothing besides them.
  void ExpectReports(std::size_t n) const {
    ASSERT_EQ(sink.events.size(), n);
    tavtest::ExpectOidLengthReports(sink.events, n);
  }
  unsigned long LineOf(std::size_t i) const { return sink.Of(Event::Report).at(i).line; }

  RecordingSink sink;
  const std::string eight = "8 bytes!";
  const std::string good = Sixteen("a good 16 bytes.");
};

TEST_F(ShortBlock, OidReportsOnceAndKeepsWhatTheKernelDelivered) {
  TavStream s = Stream({eight});
  TavOID oid = OidFill(0xaa);
  EXPECT_EQ(&(s >> oid), &s);
  ExpectReports(1);
  // Not cleared or repaired: the delivered bytes, then the old ones.
  EXPECT_EQ(OidBytes(oid), eight + std::string(8, '\xaa'));
  EXPECT_EQ(s.NextKind(), TavStream::Kind::End);
}

TEST_F(ShortBlock, LongBlockIsReportedToo) {
  TavStream s = Stream({std::string(20, 'x')});
  TavBTID id;
  s >> id;
  ExpectReports(1);
  EXPECT_EQ(OidBytes(id.oid), std::string(16, 'x'));
  EXPECT_EQ(s.NextKind(), TavStream::Kind::End);
}

TEST_F(ShortBlock, EmptyBlockIsReported) {
  TavStream s = Stream({std::string()});
  TavOID oid;
  s >> oid;
  ExpectReports(1);
  EXPECT_TRUE(oid.IsNull());
}

TEST_F(ShortBlock, AtidStillReadsItsNumber) {
  TavStream s = Stream({eight});
  s.Put(-42L);
  TavATID id;
  id.number = 1;
  EXPECT_EQ(&(s >> id), &s);
  ExpectReports(1);
  EXPECT_EQ(id.number, -42);
  EXPECT_EQ(s.NextKind(), TavStream::Kind::End);
}

TEST_F(ShortBlock, BiidStillReadsAndChecksItsSecondOid) {
  {
    SCOPED_TRACE("first block short");
    TavStream s = Stream({eight, good});
    TavBIID id;
    s >> id;
    ExpectReports(1);
    EXPECT_EQ(OidBytes(id.oid2), good);
  }
  sink.Clear();
  {
    SCOPED_TRACE("second block short");
    TavStream s = Stream({good, eight});
    TavBIID id;
    s >> id;
    ExpectReports(1);
    EXPECT_EQ(OidBytes(id.oid1), good);
    EXPECT_EQ(OidBytes(id.oid2).substr(0, 8), eight);
  }
  sink.Clear();
  {
    SCOPED_TRACE("both blocks short");
    TavStream s = Stream({eight, eight});
    TavBIID id;
    s >> id;
    ExpectReports(2);
    EXPECT_EQ(LineOf(0), LineOf(1));
    EXPECT_EQ(s.NextKind(), TavStream::Kind::End);
  }
}

TEST_F(ShortBlock, EveryIdentifierReportsFromTheSameCheck) {
  TavStream s = Stream({eight, eight, eight, eight, eight});
  s.Put(3L);
  s << TavOID();  // a good block after them: no report
  TavOID oid;
  TavBTID btid;
  TavBIID biid;
  TavATID atid;
  TavOID last;
  s >> oid >> btid >> biid;
  // The ATID reads the fifth short block and the number.
  s >> atid >> last;
  ExpectReports(5);
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(LineOf(i), LineOf(0));
  EXPECT_EQ(atid.number, 3);
}

// A primitive that fails part-way leaves the members read before it with
// their new values and the rest as they were.
TEST(ObjectIdentifierWire, FailedReadKeepsTheMembersReadBeforeIt) {
  const std::string good = Sixteen("a good 16 bytes.");
  {
    SCOPED_TRACE("TavATID without its number");
    const std::vector<unsigned char> bytes = Blocks({good});
    TavStream s(bytes.data(), bytes.size());
    TavATID id;
    id.number = 9;
    EXPECT_THROW(s >> id, TavStreamError);
    EXPECT_EQ(OidBytes(id.oid), good);
    EXPECT_EQ(id.number, 9);
  }
  {
    SCOPED_TRACE("TavBIID without its second block");
    const std::vector<unsigned char> bytes = Blocks({good});
    TavStream s(bytes.data(), bytes.size());
    TavBIID id;
    id.oid2 = OidFill(0x77);
    EXPECT_THROW(s >> id, TavStreamError);
    EXPECT_EQ(OidBytes(id.oid1), good);
    EXPECT_EQ(OidBytes(id.oid2), std::string(16, '\x77'));
  }
}

TEST(ObjectIdentifierTextOnStandin, FormsAreBuiltOnTheKernelsOidText) {
  TavATID atid;
  atid.oid = Oid(Sixteen("\x01\x23\x45\x67\x89\xab\xcd\xef\x00\x11\x22\x33\x44\x55\x66\x77"));
  atid.number = -5;
  TavBIID biid;
  biid.oid1 = OidFill(0x12);
  biid.oid2 = Oid(std::string(15, '\0') + '\xff');
  TavBTID btid;
  btid.oid = atid.oid;

  const std::string atidOid = Dump(atid.oid);
  ASSERT_EQ(atidOid, "0123456789abcdef0011223344556677");  // the kernel's own text
  EXPECT_EQ(Dump(atid), atidOid + ",-5");
  EXPECT_EQ(Dump(biid), Dump(biid.oid1) + "," + Dump(biid.oid2));
  EXPECT_EQ(Dump(btid), atidOid);

  atid.number = 2147483647;
  EXPECT_EQ(Dump(atid), atidOid + ",2147483647");
  atid.number = -2147483647 - 1;
  EXPECT_EQ(Dump(atid), atidOid + ",-2147483648");
}

}  // namespace
