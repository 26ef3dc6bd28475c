// TavResolutionData against any kernel: the members' types, a new record,
// the resets and AddPath. The tests that count Reps or watch the kernel's
// sink are in tavpresd_standin_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <type_traits>

#include "tavpresd.h"
#include "tavtest_resolution_data.h"
#include "tavtest_values.h"

namespace {

using tavtest::Path;
using tavtest::PathFields;
using tavtest_resolution_data::Filled;
using tavtest_resolution_data::kResetState;
using tavtest_resolution_data::SnapshotOf;

static_assert(std::is_same<decltype(TavResolutionData::qType), std::uint32_t>::value,
              "the query type is unsigned 32-bit");

static_assert(std::is_same<decltype(TavResolutionData::paths), TavPathList>::value,
              "the paths are the path list");

// With a signed 16-bit type the level -1 has the bits 0xffff and still compares as less than 0; an
// unsigned type would turn it into 65535.
static_assert(std::is_same<decltype(TavResolutionData::lowerLevel), std::int16_t>::value,
              "levels are true 16-bit values");

static_assert(std::is_same<decltype(TavResolutionData::upperLevel), std::int16_t>::value,
              "levels are true 16-bit values");

static_assert(std::is_same<decltype(TavResolutionData::lowerLevelMember), std::uint32_t>::value,
              "level members are unsigned 32-bit");

static_assert(std::is_same<decltype(TavResolutionData::upperLevelMember), std::uint32_t>::value,
              "level members are unsigned 32-bit");

TEST(ResolutionDataNew, IsInTheResetState) {
  const TavResolutionData d;
  EXPECT_EQ(SnapshotOf(d), kResetState);
  // A new record has no path storage yet; the first AddPath has to allocate it.
  EXPECT_EQ(d.paths.capacity(), 0U);
}

TEST(ResolutionDataReset, ResetLevelsSetsAllSixteenBits) {
  TavResolutionData d;
  // Both levels start at a value other than the reset one, so the check fails if ResetLevels
  // leaves either alone.
  d.lowerLevel = 0;
  d.upperLevel = 0;
  d.ResetLevels();
  // The cast keeps the comparison to 16 bits: -1 becomes 0xffff. Compared directly, the level
  // would be widened to 0xffffffff first and never match.
  EXPECT_EQ(static_cast<std::uint16_t>(d.lowerLevel), 0xffffU);
  EXPECT_EQ(static_cast<std::uint16_t>(d.upperLevel), 0xffffU);
}

TEST(ResolutionDataReset, ResetPathsKeepsStorageAndTheListTakesNewPaths) {
  TavResolutionData empty;
  // Resetting a list that never held a path must be harmless and leave the record as new.
  empty.ResetPaths();
  EXPECT_EQ(SnapshotOf(empty), kResetState);

  TavResolutionData d = Filled();
  // The capacity is read from the filled record, not written as a number, so the check does not
  // depend on how the list grows.
  const auto capacity = d.paths.capacity();
  d.ResetPaths();
  EXPECT_TRUE(d.paths.empty());
  EXPECT_EQ(d.paths.capacity(), capacity);
  d.AddPath(Path("new", "g", 11));
  ASSERT_EQ(d.paths.size(), 1U);
  EXPECT_EQ(PathFields(d.paths[0]), "new|g|11|0|0|0");
}

TEST(ResolutionDataAddPath, TheCopyOutlivesTheOriginal) {
  TavResolutionData d;
  // Holding the original by pointer lets the test destroy it before the list is read.
  auto original = std::make_unique<TavPath>(Path("kept", "group", 12, 7, 8, 9));
  d.AddPath(*original);
  EXPECT_EQ(TavBinaryTestPeer::RepOf(d.paths[0].Name()), TavBinaryTestPeer::RepOf(original->Name()))
      << "the copy shares the name";
  original.reset();
  ASSERT_EQ(d.paths.size(), 1U);
  EXPECT_EQ(PathFields(d.paths[0]), "kept|group|12|7|8|9");
  // With the original gone the list's copy is the only holder left. A count of 2 would mean a lost
  // release, and a freed Rep would mean that the copy had never been counted.
  EXPECT_EQ(TavBinaryTestPeer::CountOf(d.paths[0].Name()), 1);
  EXPECT_EQ(TavBinaryTestPeer::CountOf(d.paths[0].SystemGroup()), 1);
}

TEST(ResolutionDataAddPath, AddingAnElementOfTheListToItselfIsSafe) {
  TavResolutionData d;
  // The loop after this fills whatever room the first append left, so the next append must move to
  // new storage while its argument still refers to an element in the old one.
  d.AddPath(Path("first", "g", 10));
  while (d.paths.size() < d.paths.capacity()) d.AddPath(Path("more", "g", 11));
  d.AddPath(d.paths[0]);  // the list is full: this append grows it
  EXPECT_EQ(PathFields(d.paths.back()), "first|g|10|0|0|0");
}

}  // namespace
