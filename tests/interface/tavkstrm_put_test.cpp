// What the library hands the kernel's Put(long): a signed 32-bit value, from
// every number adapter and every record writer.
//
// The bytes on the stream cannot show it (Put(long) keeps the low 32 bits of
// whatever it is given), so this program puts a recording double in place of
// the kernel's Put(long): its own definition of the member declared in
// tavkernn.h, which the dynamic linker binds ahead of the kernel's, as it
// binds a program's definitions ahead of any shared library's. The double
// records its argument and writes nothing; every other member of TavStream is
// the kernel's. It relies on the kernel's declared interface alone, and it is
// this whole program's Put(long), which is why it is a program of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "tavixass.h"
#include "tavkstrm.h"
#include "tavtest_values.h"

namespace {
std::vector<long> handedToPut;  // every argument the double was given, in order
}  // namespace

TavStream& TavStream::Put(long value) {
  handedToPut.push_back(value);
  return *this;
}

namespace {

constexpr long kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr long kI32Max = std::numeric_limits<std::int32_t>::max();

class PutArguments : public ::testing::Test {
 protected:
  void SetUp() override { handedToPut.clear(); }
};

TEST_F(PutArguments, TheDoubleStandsInForTheKernel) {
  TavStream s;
  s.Put(5L);
  s.Put(-6L);
  EXPECT_EQ(handedToPut, (std::vector<long>{5, -6}));
}

struct AdapterCase {
  const char* adapter;
  TavStream& (*put)(TavStream&);
  long handed;  // what Put(long) must be given
};

#define TAV_PUT(expr) [](TavStream& s) -> TavStream& { return expr; }

const AdapterCase kAdapterCases[] = {
    {"Put(unsigned int) 4294967295", TAV_PUT(s.Put(4294967295U)), -1},
    {"Put(unsigned int) 2^31", TAV_PUT(s.Put(2147483648U)), kI32Min},
    {"Put(unsigned int) 2^31-1", TAV_PUT(s.Put(2147483647U)), kI32Max},
    {"Put(unsigned int) 7", TAV_PUT(s.Put(7U)), 7},
    {"Put(unsigned long) 4294967295", TAV_PUT(s.Put(4294967295UL)), -1},
    {"Put(unsigned long) 2^31+1", TAV_PUT(s.Put(2147483649UL)), kI32Min + 1},
    {"Put(unsigned long) 2^32+5", TAV_PUT(s.Put(4294967301UL)), 5},
    {"Put(unsigned long) all 64 bits", TAV_PUT(s.Put(~0UL)), -1},
    {"Put(int) INT_MIN", TAV_PUT(s.Put(int{-2147483647 - 1})), kI32Min},
    {"Put(int) -1", TAV_PUT(s.Put(int{-1})), -1},
    {"Put(short) -2", TAV_PUT(s.Put(short{-2})), -2},
    {"Put(short) 32767", TAV_PUT(s.Put(short{32767})), 32767},
    {"<< unsigned int 4294967295", TAV_PUT(s << 4294967295U), -1},
    {"<< unsigned long 4294967295", TAV_PUT(s << 4294967295UL), -1},
    {"<< unsigned long 2^31", TAV_PUT(s << 2147483648UL), kI32Min},
    {"<< int -7", TAV_PUT(s << int{-7}), -7},
    {"<< short -32768", TAV_PUT(s << short{-32768}), -32768},
    {"<< long -1", TAV_PUT(s << -1L), -1},
    {"<< TavActImplKind -1", TAV_PUT(s << static_cast<TavActImplKind::Type>(-1)), -1},
};

TEST_F(PutArguments, EachNumberAdapterHandsOneSigned32BitValue) {
  for (const AdapterCase& c : kAdapterCases) {
    SCOPED_TRACE(c.adapter);
    handedToPut.clear();
    TavStream s;
    EXPECT_EQ(&c.put(s), &s);
    EXPECT_EQ(handedToPut, std::vector<long>{c.handed});
  }
}

// A record whose unsigned members have every bit set, and whose signed ones
// sit at both ends of their range: each number that its writers hand on is
// the member's 32 bits as a signed value.
TEST_F(PutArguments, RecordWritersHandOnlySigned32BitValues) {
  TavXlateAssignmentData record;
  record.Reset();
  TavResolutionData& data = record.resolutionData;
  data.qType = 0xffffffff;
  data.AddPath(tavtest::Path("dept", "sys1", -1, -2147483647 - 1, 2147483647, 0xffffffff));
  data.AddPath(tavtest::Path("unit", "sys1", 10, 0, 1, 0x80000000));
  data.lowerLevel = -32768;
  data.upperLevel = 32767;
  data.lowerLevelMember = 0xffffffff;
  data.upperLevelMember = 0x80000000;
  record.activityKey = tavtest::Key("approve", "ATID-oid-bytes!!", -2147483647 - 1, -1,
                                    "first-oid-bytes!", "second-oid-byte!", -1);
  TavStream s;
  s << record;
  const std::vector<long> expected = {
      -1,      2,                          // qType, path count
      -1,      kI32Min, kI32Max, -1,       // first path
      10,      0,       1,       kI32Min,  // second path
      -32768,  32767,   -1,      kI32Min,  // levels, level members
      kI32Min, -1,      -1,                // atid.number, block, kind
  };
  EXPECT_EQ(handedToPut, expected);
}

}  // namespace
