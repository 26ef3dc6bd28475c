// TavActivityKey against the stand-in kernel: the null test and the partial
// resets untraced (the traced frames are in frames_test.cpp), and the wire
// form item by item, with the OID length check and an early end seen through
// its sink.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tavpactk.h"
#include "tavtest.h"
#include "tavtest_activity_key.h"

namespace {

using tavtest::Event;
using tavtest::Key;
using tavtest::OidBytes;
using tavtest::Text;
using tavtest::Wire;
using tavtest_activity_key::Fields;
using tavtest_activity_key::FieldsOf;
using tavtest_activity_key::FullKey;
using tavtest_activity_key::kAtidBytes;
using tavtest_activity_key::kOid1Bytes;
using tavtest_activity_key::kOid2Bytes;
using tavtest_activity_key::kZeroOid;

// ---------------------------------------------------------------------------
// IsNull

TEST(ActivityKeyIsNull, FollowsNameOidAndKindOnly) {
  // Fifteen zero bytes and a final 1. A test for zero that stopped at the first byte, or treated
  // the bytes as a C string, would take this OID for a null one.
  const std::string lastByte = std::string(15, '\0') + "\x01";
  struct Case {
    const char* what;
    TavActivityKey key;
    bool null;
  };
  // A key is null when its name is null or empty, its ATID OID is all zero, or its kind is 0; one
  // of these is enough. The cases vary the number, the block and the BIID to show that they change
  // nothing: number 7 does not rescue a zero OID. Kind -1 is not null, so the test is against zero
  // and not for a positive value.
  const Case cases[] = {
      {"null name, everything else set", Key(nullptr, kAtidBytes, 7, 42, kOid1Bytes, kOid2Bytes, 3),
       true},
      {"empty name, non-zero oid and kind", Key("", kAtidBytes, 7, 42, kOid1Bytes, kOid2Bytes, 3),
       true},
      {"name, oid and kind set, all the rest zero", Key("a", kAtidBytes, 0, 0, "", "", 1), false},
      {"oid with only its last byte set", Key("a", lastByte, 0, 0, "", "", 1), false},
      {"negative kind", Key("a", kAtidBytes, 0, 0, "", "", -1), false},
      {"zero oid, number 0", Key("a", "", 0, 42, kOid1Bytes, kOid2Bytes, 3), true},
      {"zero oid, number 7", Key("a", "", 7, 42, kOid1Bytes, kOid2Bytes, 3), true},
      {"zero oid, number -1", Key("a", "", -1, 42, kOid1Bytes, kOid2Bytes, 3), true},
      {"kind 0, everything else set", Key("a", kAtidBytes, 7, 42, kOid1Bytes, kOid2Bytes, 0), true},
  };
  tavtest::RecordingSink sink;
  // Tracing has to be on here, or an empty event list would say nothing about whether IsNull
  // reports.
  auto trace = tavtest::ScopedTrace::All();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.key.IsNull(), c.null);
  }
  EXPECT_TRUE(sink.events.empty()) << "IsNull is not traced";
}

// ---------------------------------------------------------------------------
// Partial resets and Reset

TEST(ActivityKeyResetOnStandin, EachPartialResetTouchesExactlyItsMember) {
  // The state each case starts from. Comparing whole Fields against an edited copy catches both a
  // reset that misses its member and one that also changes another.
  const Fields full = FieldsOf(FullKey());
  struct Case {
    const char* what;
    std::function<void(TavActivityKey&)> reset;
    std::function<void(Fields&)> expect;
    bool nullAfter;  // biid plays no part in IsNull
  };
  const Case cases[] = {
      {"ResetFullName", [](TavActivityKey& k) { k.ResetFullName(); },
       [](Fields& f) {
         // The reset name is an empty string, not a null one. Both make the key null, so only
         // nameNull tells them apart.
         f.name = "";
         f.nameNull = false;
       },
       true},
      {"ResetAtid", [](TavActivityKey& k) { k.ResetAtid(); },
       [](Fields& f) { f.atidOid = kZeroOid; }, true},
      {"ResetBiid", [](TavActivityKey& k) { k.ResetBiid(); }, [](Fields& f) { f.oid2 = kZeroOid; },
       false},
      {"ResetKind", [](TavActivityKey& k) { k.ResetKind(); }, [](Fields& f) { f.kind = 0; }, true},
  };
  tavtest::RecordingSink sink;
  auto trace = tavtest::ScopedTrace::All();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh key for each case, so that the effect of one reset cannot hide in the next.
    TavActivityKey key = FullKey();
    c.reset(key);
    Fields expected = full;
    c.expect(expected);
    EXPECT_EQ(FieldsOf(key), expected);
    EXPECT_EQ(key.IsNull(), c.nullAfter);
  }
  EXPECT_TRUE(sink.events.empty()) << "partial resets are not traced";
}

// ---------------------------------------------------------------------------
// Wire form

Wire WireOf(const TavActivityKey& key) {
  // Text gives a plain std::string, which cannot carry the difference between null and empty. The
  // null test on the next call keeps it: a null name becomes the null-string item, an empty one a
  // string item of length 0.
  const std::string name = Text(key.fullName);
  Wire w;
  w.Key(key.fullName.IsNull() ? nullptr : name.c_str(), OidBytes(key.atid.oid), key.atid.number,
        key.block, OidBytes(key.biid.oid1), OidBytes(key.biid.oid2), key.kind);
  return w;
}

TEST(ActivityKeyWireOnStandin, WritesSevenItemsInMemberOrder) {
  // The keys cover a null name, an empty name and both ends of the 32-bit range. -2147483647 - 1
  // spells the lowest int, because 2147483648 does not fit an int before the minus is applied. On
  // the wire it is the bytes 00 00 00 80.
  const TavActivityKey keys[] = {
      FullKey(),
      Key(nullptr, "", -1, -2147483647 - 1, "", "", -5),
      Key("", kOid2Bytes, 2147483647, 0, kAtidBytes, kOid1Bytes, 2147483647),
  };
  for (const TavActivityKey& key : keys) {
    SCOPED_TRACE(testing::PrintToString(FieldsOf(key)));
    TavStream s;
    TavStream& returned = s << key;
    EXPECT_EQ(&returned, &s);
    // The expected bytes come from Wire and not from the operator under test, so tags, lengths and
    // item order are all checked at once.
    EXPECT_EQ(s.Bytes(), WireOf(key).bytes);
  }
}

TEST(ActivityKeyWireOnStandin, RoundTripsEveryMemberIntoAKeyThatHeldOthers) {
  const TavActivityKey sources[] = {
      FullKey(),
      Key("", kOid2Bytes, -1, -2147483647 - 1, kAtidBytes, "", -5),
  };
  for (const TavActivityKey& source : sources) {
    SCOPED_TRACE(testing::PrintToString(FieldsOf(source)));
    TavStream s;
    s << source;
    // The target starts with other values, so a member the read leaves out shows up as 99, "old"
    // or a foreign OID instead of passing by chance.
    TavActivityKey target = Key("old", kOid1Bytes, 99, 99, kOid2Bytes, kAtidBytes, 99);
    TavStream& returned = s >> target;
    EXPECT_EQ(&returned, &s);
    EXPECT_EQ(FieldsOf(target), FieldsOf(source));
    // Nothing may be left over: an unread item would be taken for the start of whatever is read
    // next.
    EXPECT_EQ(s.Tell(), s.Size());
  }
}

// A block of the wrong length in any of the three OID fields: one report,
// and every later field is still read.
TEST(ActivityKeyWireOnStandin, AWrongLengthOidBlockIsReportedOnceAndReadingGoesOn) {
  const std::string shortBlock = "short!!!";  // 8 bytes
  const std::string longBlock = std::string(20, 'L');
  struct Case {
    const char* what;
    int field;  // 0: atid.oid, 1: biid.oid1, 2: biid.oid2
    std::string block;
  };
  const Case cases[] = {
      {"short atid.oid", 0, shortBlock},  {"short biid.oid1", 1, shortBlock},
      {"short biid.oid2", 2, shortBlock}, {"long atid.oid", 0, longBlock},
      {"empty biid.oid1", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the block chosen by c.field is replaced. For field 1 the stream holds the right
    // atid.oid, the wrong oid1 and the right oid2, which is why exactly one report is due.
    const std::string blocks[3] = {c.field == 0 ? c.block : kAtidBytes,
                                   c.field == 1 ? c.block : kOid1Bytes,
                                   c.field == 2 ? c.block : kOid2Bytes};
    Wire w;
    w.Key("name", blocks[0], -5, 77, blocks[1], blocks[2], 9);
    TavStream s = w.Stream();
    TavActivityKey key;
    tavtest::RecordingSink sink;
    s >> key;
    // Filtered to reports, because the sink also records the frame of the traced read.
    tavtest::ExpectOidLengthReports(sink.Of(Event::Report), 1);
    EXPECT_EQ(Text(key.fullName), "name");
    EXPECT_EQ(key.atid.number, -5);
    EXPECT_EQ(key.block, 77);
    // The two BIID halves are compared only when they were sent with the right length; the content
    // left by a wrong block is not laid down here.
    if (c.field != 1) {
      EXPECT_EQ(OidBytes(key.biid.oid1), kOid1Bytes);
    }
    if (c.field != 2) {
      EXPECT_EQ(OidBytes(key.biid.oid2), kOid2Bytes);
    }
    EXPECT_EQ(key.kind, 9);
    EXPECT_EQ(s.Tell(), s.Size()) << "the wrong-length block is consumed whole";
  }
}

TEST(ActivityKeyWireOnStandin, AStreamEndingEarlyKeepsTheMembersReadAndClosesTheFrame) {
  const TavActivityKey source = FullKey();
  const Wire full = WireOf(source);
  // Cut after fullName, atid and block: biid and kind are missing.
  Wire cut;
  // The items follow the order of WireOf and stop after the fourth, so the read of biid.oid1 is
  // the first to meet the end.
  cut.Str(Text(source.fullName))
      .Block(kAtidBytes)
      .Num(static_cast<std::uint32_t>(source.atid.number))
      .Num(static_cast<std::uint32_t>(source.block));
  ASSERT_LT(cut.bytes.size(), full.bytes.size());
  TavStream s = cut.Stream();
  // The number goes from 1 to 7 and the block from 2 to 42, as both are read before the end. Both
  // BIID halves and kind 5 must survive.
  TavActivityKey target = Key("old", kOid2Bytes, 1, 2, kAtidBytes, kAtidBytes, 5);
  tavtest::RecordingSink sink;
  EXPECT_THROW(s >> target, TavStreamError);
  EXPECT_EQ(FieldsOf(target),
            (Fields{"Approve order", false, kAtidBytes, 7, 42, kAtidBytes, kAtidBytes, 5}));
  // An assertion that stops the test, since the next line indexes the first exit. The one exit
  // must come although the operator is left by an exception.
  ASSERT_EQ(sink.Count(Event::Exit), 1U);
  EXPECT_EQ(sink.Of(Event::Exit)[0].function, "operator`>>'");
}

}  // namespace
