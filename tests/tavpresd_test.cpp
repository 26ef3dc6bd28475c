// TavResolutionData: members, resets and AddPath.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "tavpresd.h"
#include "tavtest.h"

namespace {

using tavtest::Event;
using tavtest::Path;
using tavtest::PathFields;
using tavtest::Text;

static_assert(std::is_same<decltype(TavResolutionData::qType), std::uint32_t>::value,
              "the query type is unsigned 32-bit");
static_assert(std::is_same<decltype(TavResolutionData::paths), TavPathList>::value,
              "the paths are the path list");
static_assert(std::is_same<decltype(TavResolutionData::lowerLevel), std::int16_t>::value,
              "levels are true 16-bit values");
static_assert(std::is_same<decltype(TavResolutionData::upperLevel), std::int16_t>::value,
              "levels are true 16-bit values");
static_assert(std::is_same<decltype(TavResolutionData::lowerLevelMember), std::uint32_t>::value,
              "level members are unsigned 32-bit");
static_assert(std::is_same<decltype(TavResolutionData::upperLevelMember), std::uint32_t>::value,
              "level members are unsigned 32-bit");

// Every member of a record, comparable.
struct Snapshot {
  std::uint32_t qType;
  std::vector<std::string> paths;
  std::int16_t lowerLevel, upperLevel;
  std::uint32_t lowerLevelMember, upperLevelMember;

  bool operator==(const Snapshot& o) const {
    return qType == o.qType && paths == o.paths && lowerLevel == o.lowerLevel &&
           upperLevel == o.upperLevel && lowerLevelMember == o.lowerLevelMember &&
           upperLevelMember == o.upperLevelMember;
  }
};

std::ostream& operator<<(std::ostream& os, const Snapshot& s) {
  return os << "{qType " << s.qType << ", paths " << testing::PrintToString(s.paths) << ", levels "
            << s.lowerLevel << "/" << s.upperLevel << ", members " << s.lowerLevelMember << "/"
            << s.upperLevelMember << "}";
}

Snapshot SnapshotOf(const TavResolutionData& d) {
  Snapshot s{d.qType, {}, d.lowerLevel, d.upperLevel, d.lowerLevelMember, d.upperLevelMember};
  for (const TavPath& p : d.paths) s.paths.push_back(PathFields(p));
  return s;
}

const Snapshot kResetState{0, {}, -1, -1, 0, 0};

// Query type 7, three paths, levels 2 and 5, level members 1 and 9.
TavResolutionData Filled() {
  TavResolutionData d;
  d.qType = 7;
  d.AddPath(Path("dept", "sys1", 10, 2, 1, 7));
  d.AddPath(Path("role", "sys2", 11));
  d.AddPath(Path("unit", "sys3", 12, 0, 0, 4294967295U));
  d.lowerLevel = 2;
  d.upperLevel = 5;
  d.lowerLevelMember = 1;
  d.upperLevelMember = 9;
  return d;
}

// The capacity of 0 adds what the snapshot can't show: a new record has reserved no room for
// paths.
TEST(ResolutionDataNew, IsInTheResetState) {
  const TavResolutionData d;
  EXPECT_EQ(SnapshotOf(d), kResetState);
  EXPECT_EQ(d.paths.capacity(), 0U);
}

TEST(ResolutionDataReset, ResetBringsAFilledRecordToTheResetStateAndKeepsStorage) {
  TavResolutionData d = Filled();
  d.qType = 0xffffffffU;
  d.lowerLevel = -32768;
  d.upperLevelMember = 4294967295U;
  const auto capacity = d.paths.capacity();
  tavtest::RepLeakCheck reps;
  d.Reset();
  EXPECT_EQ(SnapshotOf(d), kResetState);
  EXPECT_EQ(d.paths.capacity(), capacity);
  EXPECT_EQ(reps.Freed(), 6) << "the three paths' names and system groups are released";
}

TEST(ResolutionDataReset, EachPartialResetTouchesExactlyItsMembers) {
  const Snapshot filled = SnapshotOf(Filled());
  struct Case {
    const char* what;
    std::function<void(TavResolutionData&)> reset;
    std::function<void(Snapshot&)> expect;
  };
  const Case cases[] = {
      {"ResetQType", [](TavResolutionData& d) { d.ResetQType(); },
       [](Snapshot& s) { s.qType = 0; }},
      {"ResetPaths", [](TavResolutionData& d) { d.ResetPaths(); },
       [](Snapshot& s) { s.paths.clear(); }},
      {"ResetLevels", [](TavResolutionData& d) { d.ResetLevels(); },
       [](Snapshot& s) { s.lowerLevel = s.upperLevel = -1; }},
      {"ResetLevelMembers", [](TavResolutionData& d) { d.ResetLevelMembers(); },
       [](Snapshot& s) { s.lowerLevelMember = s.upperLevelMember = 0; }},
  };
  tavtest::RecordingSink sink;
  auto trace = tavtest::ScopedTrace::All();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TavResolutionData d = Filled();
    c.reset(d);
    Snapshot expected = filled;
    c.expect(expected);
    EXPECT_EQ(SnapshotOf(d), expected);
  }
  EXPECT_TRUE(sink.events.empty()) << "partial resets are not traced";
}

TEST(ResolutionDataReset, ResetLevelsSetsAllSixteenBits) {
  TavResolutionData d;
  // Both levels start with all bits clear, so each bit seen set afterwards was set by the reset.
  d.lowerLevel = 0;
  d.upperLevel = 0;
  d.ResetLevels();
  // The cast is needed: a plain -1 compared with an unsigned value would convert to 4294967295,
  // not to 65535.
  EXPECT_EQ(static_cast<std::uint16_t>(d.lowerLevel), 0xffffU);
  EXPECT_EQ(static_cast<std::uint16_t>(d.upperLevel), 0xffffU);
}

TEST(ResolutionDataReset, ResetPathsKeepsStorageAndTheListTakesNewPaths) {
  TavResolutionData empty;
  // Resetting a list that has never held a path must leave the record as it was.
  empty.ResetPaths();
  EXPECT_EQ(SnapshotOf(empty), kResetState);

  TavResolutionData d = Filled();
  const auto capacity = d.paths.capacity();
  d.ResetPaths();
  EXPECT_TRUE(d.paths.empty());
  EXPECT_EQ(d.paths.capacity(), capacity);
  d.AddPath(Path("new", "g", 11));
  ASSERT_EQ(d.paths.size(), 1U);
  // The three numbers that the call to Path leaves out read as 0.
  EXPECT_EQ(PathFields(d.paths[0]), "new|g|11|0|0|0");
}

TEST(ResolutionDataReset, ResetIsTracedOnceInItsOwnFrame) {
  TavResolutionData d = Filled();
  tavtest::RecordingSink sink;
  {
    auto trace = tavtest::ScopedTrace::All();
    d.Reset();
  }
  tavtest::ExpectOneFrame(sink.events, "TavResolutionData::Reset", "src/tavpresd");
}

TEST(ResolutionDataAddPath, KeepsInsertionOrderAndDuplicates) {
  const TavPath a = Path("a", "x", 10, 1, 2, 3);
  const TavPath b = Path("b", "y", 11, 4, 5, 6);
  TavResolutionData d;
  tavtest::RecordingSink sink;
  auto trace = tavtest::ScopedTrace::All();
  d.AddPath(a);
  d.AddPath(b);
  d.AddPath(a);
  std::vector<std::string> got;
  for (const TavPath& p : d.paths) got.push_back(PathFields(p));
  EXPECT_EQ(got, (std::vector<std::string>{PathFields(a), PathFields(b), PathFields(a)}));
  EXPECT_TRUE(sink.events.empty()) << "AddPath is not traced";
}

TEST(ResolutionDataAddPath, TheCopyOutlivesTheOriginal) {
  TavResolutionData d;
  auto original = std::make_unique<TavPath>(Path("kept", "group", 12, 7, 8, 9));
  d.AddPath(*original);
  // Compared while the original still exists: both names point to one Rep, so adding a path copies
  // no name bytes.
  EXPECT_EQ(TavBinaryTestPeer::RepOf(d.paths[0].Name()), TavBinaryTestPeer::RepOf(original->Name()))
      << "the copy shares the name";
  // Destroying the original drops its references. The strings must still read whole, and the
  // counts of 1 below show that the list's copy is then their sole holder.
  original.reset();
  ASSERT_EQ(d.paths.size(), 1U);
  EXPECT_EQ(PathFields(d.paths[0]), "kept|group|12|7|8|9");
  EXPECT_EQ(TavBinaryTestPeer::CountOf(d.paths[0].Name()), 1);
  EXPECT_EQ(TavBinaryTestPeer::CountOf(d.paths[0].SystemGroup()), 1);
}

TEST(ResolutionDataAddPath, AddingAnElementOfTheListToItselfIsSafe) {
  TavResolutionData d;
  d.AddPath(Path("first", "g", 10));
  while (d.paths.size() < d.paths.capacity()) d.AddPath(Path("more", "g", 11));
  // The argument refers into the list's own storage, which growing replaces. The element must be
  // copied before the old storage goes, or the new last entry would be read from freed memory.
  d.AddPath(d.paths[0]);  // the list is full: this append grows it
  EXPECT_EQ(PathFields(d.paths.back()), "first|g|10|0|0|0");
}

}  // namespace
