// The scalar adapters of TavStream against the stand-in kernel: one
// primitive item per call, compared with the items its Put makes, with the
// conversions of each type, and the string insertion's sharing copy counted
// by its Rep counters.
#include "tavkstrm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tavtest.h"

namespace {

using tavtest::RecordingSink;
using tavtest::RepLeakCheck;
using tavtest::Str;

// The stream that Put(long) makes of the 32 bits `bits`: the item every
// number adapter must produce, byte for byte.
std::vector<unsigned char> NumberItem(std::uint32_t bits) {
  TavStream s;
  s.Put(static_cast<long>(static_cast<std::int32_t>(bits)));
  return s.Bytes();
}

// A stream holding one number item with the 32 bits `bits`.
TavStream StreamOf(std::uint32_t bits) {
  const std::vector<unsigned char> item = NumberItem(bits);
  return TavStream(item.data(), item.size());
}

// One adapter call and the bit pattern it must put or the value it must
// store. Writers put `value`; readers read an item of `bits` into a target
// that starts with other bits, so that a partial store shows.
struct AdapterCase {
  const char* adapter;
  std::uint32_t bits;
  std::int64_t value;
  TavStream& (*put)(TavStream&);
  TavStream& (*get)(TavStream&, std::int64_t&);
};

constexpr std::int64_t kU32Max = 4294967295;
constexpr std::int64_t kI32Min = -2147483647 - 1;

// Targets start with every bit set in 64-bit types and a distinct pattern in
// narrower ones.
template <class T>
T Sentinel() {
  return static_cast<T>(~static_cast<std::uint64_t>(0) ^ 0x5a5a);
}

#define TAV_PUT(expr) [](TavStream& s) -> TavStream& { return expr; }
#define TAV_GET(T, call)                              \
  [](TavStream& s, std::int64_t& out) -> TavStream& { \
    T target = Sentinel<T>();                         \
    TavStream& r = call;                              \
    out = static_cast<std::int64_t>(target);          \
    return r;                                         \
  }

const AdapterCase kAdapterCases[] = {
    // Members, writing.
    {"Put(int) 7", 7, 7, TAV_PUT(s.Put(int{7})), nullptr},
    {"Put(int) -1", 0xffffffff, -1, TAV_PUT(s.Put(int{-1})), nullptr},
    {"Put(int) INT_MIN", 0x80000000, kI32Min, TAV_PUT(s.Put(int{-2147483647 - 1})), nullptr},
    {"Put(unsigned int) 4294967295", 0xffffffff, kU32Max, TAV_PUT(s.Put(4294967295U)), nullptr},
    {"Put(unsigned int) 2^31", 0x80000000, 2147483648, TAV_PUT(s.Put(2147483648U)), nullptr},
    {"Put(unsigned long) 4294967295", 0xffffffff, kU32Max, TAV_PUT(s.Put(4294967295UL)), nullptr},
    {"Put(unsigned long) 2^31+1", 0x80000001, 2147483649, TAV_PUT(s.Put(2147483649UL)), nullptr},
    {"Put(short) -2", 0xfffffffe, -2, TAV_PUT(s.Put(short{-2})), nullptr},
    {"Put(short) -32768", 0xffff8000, -32768, TAV_PUT(s.Put(short{-32768})), nullptr},
    {"Put(short) 32767", 0x00007fff, 32767, TAV_PUT(s.Put(short{32767})), nullptr},
    // Members, reading.
    {"Get(unsigned int&) all set", 0xffffffff, kU32Max, nullptr,
     TAV_GET(unsigned int, s.Get(target))},
    {"Get(unsigned int&) 2^31", 0x80000000, 2147483648, nullptr,
     TAV_GET(unsigned int, s.Get(target))},
    {"Get(unsigned long&) all set", 0xffffffff, kU32Max, nullptr,
     TAV_GET(unsigned long, s.Get(target))},
    {"Get(unsigned long&) 2^31", 0x80000000, 2147483648, nullptr,
     TAV_GET(unsigned long, s.Get(target))},
    {"Get(short&) 2^16+5", 0x00010005, 5, nullptr, TAV_GET(short, s.Get(target))},
    {"Get(short&) 2^15", 0x00008000, -32768, nullptr, TAV_GET(short, s.Get(target))},
    {"Get(short&) low 16 set", 0x7fffffff, -1, nullptr, TAV_GET(short, s.Get(target))},
    {"Get(short&) only low 16 set", 0x0000ffff, -1, nullptr, TAV_GET(short, s.Get(target))},
    {"Get(short&) -2", 0xfffffffe, -2, nullptr, TAV_GET(short, s.Get(target))},
    // Free operators, writing.
    {"<< short -2", 0xfffffffe, -2, TAV_PUT(s << short{-2}), nullptr},
    {"<< short -32768", 0xffff8000, -32768, TAV_PUT(s << short{-32768}), nullptr},
    {"<< long -2", 0xfffffffe, -2, TAV_PUT(s << -2L), nullptr},
    {"<< long INT32_MAX", 0x7fffffff, 2147483647, TAV_PUT(s << 2147483647L), nullptr},
    {"<< int -1", 0xffffffff, -1, TAV_PUT(s << -1), nullptr},
    {"<< int 0", 0, 0, TAV_PUT(s << 0), nullptr},
    {"<< unsigned int 4294967295", 0xffffffff, kU32Max, TAV_PUT(s << 4294967295U), nullptr},
    {"<< unsigned long 4294967295", 0xffffffff, kU32Max, TAV_PUT(s << 4294967295UL), nullptr},
    {"<< unsigned long 2^31", 0x80000000, 2147483648, TAV_PUT(s << 2147483648UL), nullptr},
    {"<< TavActImplKind NotSet", 0, 0, TAV_PUT(s << TavActImplKind::NotSet), nullptr},
    {"<< TavActImplKind -7 (no enumerator)", 0xfffffff9, -7,
     TAV_PUT(s << static_cast<TavActImplKind::Type>(-7)), nullptr},
    {"<< TavActImplKind INT32_MIN (no enumerator)", 0x80000000, kI32Min,
     TAV_PUT(s << static_cast<TavActImplKind::Type>(-2147483647 - 1)), nullptr},
    // Free operators, reading.
    {">> short& 2^16+5", 0x00010005, 5, nullptr, TAV_GET(short, s >> target)},
    {">> short& 2^15", 0x00008000, -32768, nullptr, TAV_GET(short, s >> target)},
    {">> short& low 16 set", 0xabcdffff, -1, nullptr, TAV_GET(short, s >> target)},
    {">> short& 0x7fff", 0xffff7fff, 32767, nullptr, TAV_GET(short, s >> target)},
    {">> long& all set", 0xffffffff, -1, nullptr, TAV_GET(long, s >> target)},
    {">> long& 2^31", 0x80000000, kI32Min, nullptr, TAV_GET(long, s >> target)},
    {">> long& 5", 5, 5, nullptr, TAV_GET(long, s >> target)},
    {">> unsigned int& all set", 0xffffffff, kU32Max, nullptr, TAV_GET(unsigned int, s >> target)},
    {">> unsigned long& all set", 0xffffffff, kU32Max, nullptr,
     TAV_GET(unsigned long, s >> target)},
    {">> unsigned long& 2^31", 0x80000000, 2147483648, nullptr,
     TAV_GET(unsigned long, s >> target)},
    {">> TavActImplKind& 12345 (no enumerator)", 12345, 12345, nullptr,
     TAV_GET(TavActImplKind::Type, s >> target)},
    {">> TavActImplKind& 2^31 (no enumerator)", 0x80000000, kI32Min, nullptr,
     TAV_GET(TavActImplKind::Type, s >> target)},
    {">> TavActImplKind& all set", 0xffffffff, -1, nullptr,
     TAV_GET(TavActImplKind::Type, s >> target)},
};

#undef TAV_PUT
#undef TAV_GET

TEST(StreamScalarAdaptersOnStandin, EachCallIsOneNumberItemWithItsBitPattern) {
  for (const AdapterCase& c : kAdapterCases) {
    SCOPED_TRACE(c.adapter);
    if (c.put != nullptr) {
      TavStream s;
      TavStream& returned = c.put(s);
      EXPECT_EQ(&returned, &s);
      // Exactly the item Put(long) makes of those bits, and nothing more.
      EXPECT_EQ(s.Bytes(), NumberItem(c.bits));
    } else {
      TavStream s = StreamOf(c.bits);
      std::int64_t value = 0;
      TavStream& returned = c.get(s, value);
      EXPECT_EQ(&returned, &s);
      EXPECT_EQ(value, c.value);
      // One item consumed, nothing left.
      EXPECT_EQ(s.Tell(), s.Size());
      EXPECT_EQ(s.NextKind(), TavStream::Kind::End);
    }
  }
}

TEST(StreamScalarAdaptersOnStandin,
     ItemsWrittenThroughOneTypeReadBackThroughAnotherWithTheSameBits) {
  TavStream s;
  s << 4294967295UL << 4294967295UL << static_cast<TavActImplKind::Type>(99) << short{-2};
  s.Put(-2L);
  unsigned long asUnsigned = 0;
  long asSigned = 0;
  long kind = 0;
  long widened = 0;
  unsigned int narrowedBack = 0;
  s >> asUnsigned >> asSigned >> kind >> widened >> narrowedBack;
  EXPECT_EQ(asUnsigned, 4294967295UL);
  EXPECT_EQ(asSigned, -1L);
  EXPECT_EQ(kind, 99L);
  EXPECT_EQ(widened, -2L);  // sign-extended, not 65534
  EXPECT_EQ(narrowedBack, 4294967294U);
  EXPECT_EQ(s.NextKind(), TavStream::Kind::End);
}

// A read that fails leaves its target as it was: every reader but long& and
// TavString& goes through a temporary, and those two rely on the kernel.
TEST(StreamScalarAdaptersOnStandin, FailedReadLeavesTheTargetUnchanged) {
  struct Reader {
    const char* adapter;
    bool (*readUnchanged)(TavStream&);
  };
#define TAV_UNCHANGED(T, call)          \
  [](TavStream& s) {                    \
    T target = Sentinel<T>();           \
    EXPECT_THROW(call, TavStreamError); \
    return target == Sentinel<T>();     \
  }
  const Reader readers[] = {
      {"Get(unsigned int&)", TAV_UNCHANGED(unsigned int, s.Get(target))},
      {"Get(unsigned long&)", TAV_UNCHANGED(unsigned long, s.Get(target))},
      {"Get(short&)", TAV_UNCHANGED(short, s.Get(target))},
      {">> short&", TAV_UNCHANGED(short, s >> target)},
      {">> long&", TAV_UNCHANGED(long, s >> target)},
      {">> unsigned int&", TAV_UNCHANGED(unsigned int, s >> target)},
      {">> unsigned long&", TAV_UNCHANGED(unsigned long, s >> target)},
      {">> TavActImplKind::Type&", TAV_UNCHANGED(TavActImplKind::Type, s >> target)},
  };
#undef TAV_UNCHANGED
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.adapter);
    {
      SCOPED_TRACE("at the end of the stream");
      TavStream empty;
      EXPECT_TRUE(r.readUnchanged(empty));
    }
    {
      SCOPED_TRACE("at a string item");
      TavStream s;
      s.Put(Str("7"));
      EXPECT_TRUE(r.readUnchanged(s));
      EXPECT_EQ(s.Tell(), 0U);
    }
  }
}

TEST(StreamStringAdapters, InsertionLeavesTheCallersStringAndCountAsTheyWere) {
  const TavString text = Str("abc");
  const TavString other = text;  // a second holder: the count starts at 2
  const TavBinary::Rep* rep = TavBinaryTestPeer::RepOf(text);
  ASSERT_EQ(TavBinaryTestPeer::CountOf(text), 2);
  RecordingSink sink;
  RepLeakCheck reps;

  TavStream s;
  TavStream& returned = s << text;

  EXPECT_EQ(&returned, &s);
  EXPECT_EQ(TavBinaryTestPeer::RepOf(text), rep);
  EXPECT_EQ(TavBinaryTestPeer::CountOf(text), 2);
  EXPECT_EQ(tavtest::Text(text), "abc");
  EXPECT_EQ(reps.Allocated(), 0);  // the by-value copy shares, it does not copy
  EXPECT_EQ(reps.Freed(), 0);
  EXPECT_TRUE(sink.events.empty());

  TavStream primitive;
  primitive.Put(text);
  EXPECT_EQ(s.Bytes(), primitive.Bytes());
}

TEST(StreamStringAdapters, NullStringGoesOutAsTheNullStringItem) {
  const TavString null;
  TavStream s;
  s << null;
  EXPECT_TRUE(null.IsNull());
  TavStream primitive;
  primitive.Put(TavString());
  EXPECT_EQ(s.Bytes(), primitive.Bytes());
  EXPECT_EQ(s.NextKind(), TavStream::Kind::NullString);
}

TEST(StreamStringAdapters, ExtractionReadsOneStringItemIntoTheTarget) {
  TavStream s;
  s << Str("first") << TavString() << Str("");
  TavString a = Str("old");
  TavString b = Str("old");
  TavString c;
  TavStream& returned = s >> a >> b >> c;
  EXPECT_EQ(&returned, &s);
  EXPECT_EQ(tavtest::Text(a), "first");
  EXPECT_TRUE(b.IsNull());
  ASSERT_FALSE(c.IsNull());
  EXPECT_EQ(c.Length(), 0U);
  EXPECT_EQ(s.NextKind(), TavStream::Kind::End);
}

}  // namespace
