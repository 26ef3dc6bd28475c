// TavBinary against any kernel: the empty value and the invariant probe's
// text. The null value's reports, sharing by count, the Data precondition and
// the probe's reports after copy, assignment and release are in
// tavkbin_standin_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>

#include "tavixres.h"
#include "tavtest_binary.h"
#include "tavtest_values.h"

namespace {

using tavtest_binary::Binary;
using tavtest_binary::kInvariant;
using Peer = TavBinaryTestPeer;

TEST(TavBinaryNull, EmptyIsNotNull) {
  const TavBinary b = Binary("");
  EXPECT_FALSE(b.IsNull());
  EXPECT_EQ(b.Length(), 0u);
  EXPECT_NE(b.Data(), nullptr);
}

// ---------------------------------------------------------------------------
// The invariant probe

TEST(TavBinaryInvariant, TheProbeTextIsGivenOnlyWhenTheLengthPassesTheRoom) {
  TavBinary b = Binary("abc");  // room 4
  const std::uint32_t room = Peer::RepOf(b)->_allocLen;
  EXPECT_EQ(b._assert_invariant(), nullptr);
  Peer::SetLength(b, room);
  EXPECT_EQ(b._assert_invariant(), nullptr);
  Peer::SetLength(b, room + 1);
  EXPECT_STREQ(b._assert_invariant(), kInvariant);
  // Compared unsigned: a length with the top bit set is past any room.
  Peer::SetLength(b, 0x80000000u);
  EXPECT_STREQ(b._assert_invariant(), kInvariant);
  Peer::SetLength(b, 0xFFFFFFFFu);
  EXPECT_STREQ(b._assert_invariant(), kInvariant);
  Peer::SetLength(b, 3);
  EXPECT_EQ(b._assert_invariant(), nullptr);
}

}  // namespace
