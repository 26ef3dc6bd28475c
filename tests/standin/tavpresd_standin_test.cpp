// TavResolutionData against the stand-in kernel: the release of the paths'
// strings counted by its Rep counters, and the traced and untraced
// operations seen through its sink.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tavpresd.h"
#include "tavtest.h"
#include "tavtest_resolution_data.h"

namespace {

using tavtest::Path;
using tavtest::PathFields;
using tavtest_resolution_data::Filled;
using tavtest_resolution_data::kResetState;
using tavtest_resolution_data::Snapshot;
using tavtest_resolution_data::SnapshotOf;

TEST(ResolutionDataResetOnStandin, ResetBringsAFilledRecordToTheResetStateAndKeepsStorage) {
  TavResolutionData d = Filled();
  // These three members are pushed to the ends of their ranges, so that Reset is also tried on
  // values far from the reset state.
  d.qType = 0xffffffffU;
  d.lowerLevel = -32768;
  d.upperLevelMember = 4294967295U;
  // Taken before Reset: the paths are to be emptied while the list keeps its storage for the next
  // filling.
  const auto capacity = d.paths.capacity();
  // Built after filling, so that it counts only what Reset frees: three paths with two strings
  // each give 6, provided nobody else holds a share.
  tavtest::RepLeakCheck reps;
  d.Reset();
  EXPECT_EQ(SnapshotOf(d), kResetState);
  EXPECT_EQ(d.paths.capacity(), capacity);
  EXPECT_EQ(reps.Freed(), 6) << "the three paths' names and system groups are released";
}

TEST(ResolutionDataResetOnStandin, EachPartialResetTouchesExactlyItsMembers) {
  // Each case edits a copy of this snapshot and compares the whole record, so a change to a member
  // outside the reset is caught too.
  const Snapshot filled = SnapshotOf(Filled());
  struct Case {
    const char* what;
    std::function<void(TavResolutionData&)> reset;
    std::function<void(Snapshot&)> expect;
  };
  // The reset values differ: both levels go to -1, while the query type and both level members go
  // to 0.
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
    // Every case starts from a filled record, so the resets do not add up.
    TavResolutionData d = Filled();
    c.reset(d);
    Snapshot expected = filled;
    c.expect(expected);
    EXPECT_EQ(SnapshotOf(d), expected);
  }
  EXPECT_TRUE(sink.events.empty()) << "partial resets are not traced";
}

TEST(ResolutionDataAddPathOnStandin, KeepsInsertionOrderAndDuplicates) {
  const TavPath a = Path("a", "x", 10, 1, 2, 3);
  const TavPath b = Path("b", "y", 11, 4, 5, 6);
  TavResolutionData d;
  tavtest::RecordingSink sink;
  auto trace = tavtest::ScopedTrace::All();
  // The path a is added twice, before and after b. A list that sorted or dropped duplicates would
  // fail the comparison with a, b, a.
  d.AddPath(a);
  d.AddPath(b);
  d.AddPath(a);
  std::vector<std::string> got;
  for (const TavPath& p : d.paths) got.push_back(PathFields(p));
  EXPECT_EQ(got, (std::vector<std::string>{PathFields(a), PathFields(b), PathFields(a)}));
  EXPECT_TRUE(sink.events.empty()) << "AddPath is not traced";
}

}  // namespace
