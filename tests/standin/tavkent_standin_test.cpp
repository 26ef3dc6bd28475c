// The entity descriptor against the stand-in kernel: destruction releases
// every shared string once, counted by its Rep counters with its sink
// watching.
#include "tavkent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>

#include "tavtest.h"
#include "tavtest_entity.h"

namespace {

using tavtest::RecordingSink;
using tavtest::RepLeakCheck;
using tavtest::Str;
using tavtest_entity::kStrings;
using tavtest_entity::StringMember;

// The strings of a default entity take no Rep, so both counters stay at 0.
TEST(EntityDestructionOnStandin, NewEntityFreesNothingAndReportsNothing) {
  RecordingSink sink;
  RepLeakCheck reps;
  { const TavEntity e; }
  EXPECT_EQ(reps.Allocated(), 0);
  EXPECT_EQ(reps.Freed(), 0);
  EXPECT_TRUE(sink.events.empty());
}

TEST(EntityDestructionOnStandin, EachSharedStringIsReleasedOnce) {
  for (const StringMember& m : kStrings) {
    SCOPED_TRACE(m.name);
    // Allocated before reps starts counting and held past the entity's end, so no free may show in
    // that window.
    const TavString other = Str("shared text");
    RecordingSink sink;
    RepLeakCheck reps;
    {
      auto e = std::make_unique<TavEntity>();
      m.of(*e) = other;
      ASSERT_EQ(TavBinaryTestPeer::CountOf(other), 2);
    }
    // From 2 back to 1: a member the destructor missed would leave 2.
    EXPECT_EQ(TavBinaryTestPeer::CountOf(other), 1);
    EXPECT_EQ(tavtest::Text(other), "shared text");
    EXPECT_EQ(reps.Freed(), 0);
    EXPECT_TRUE(sink.events.empty());
  }
}

TEST(EntityDestructionOnStandin, LastHolderFreesEveryString) {
  RecordingSink sink;
  RepLeakCheck reps;
  {
    TavEntity e;
    for (const StringMember& m : kStrings) m.of(e) = Str(m.name);
    // Each member gets a Rep of its own, so a member listed twice in kStrings would free its first
    // Rep on the second assignment and leave Live() short.
    ASSERT_EQ(reps.Live(), static_cast<std::int64_t>(std::size(kStrings)));
  }
  EXPECT_EQ(reps.Freed(), static_cast<std::int64_t>(std::size(kStrings)));
  EXPECT_EQ(reps.Live(), 0);
  EXPECT_TRUE(sink.events.empty());
}

TEST(EntityDestructionOnStandin, MemberTypesReleaseTheirStrings) {
  const TavString other = Str("shared");
  RepLeakCheck reps;
  {
    TavSystemID system;
    system.system = other;
    system.node = other;
    TavServerID server;
    server.name = other;
    server.host = other;
    server.instance = other;
    TavPeaID pea;
    pea.name = other;
    pea.host = other;
    pea.instance = Str("own");
    // Two in system, three in server, two in pea and other itself make 8; "own" is the one Rep
    // allocated while reps counts, and it has to be gone at the end.
    ASSERT_EQ(TavBinaryTestPeer::CountOf(other), 8);
  }
  EXPECT_EQ(TavBinaryTestPeer::CountOf(other), 1);
  EXPECT_EQ(reps.Live(), 0);
}

}  // namespace
