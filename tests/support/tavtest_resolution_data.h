// The resolution data's tests share these: every member of a record as one
// comparable, printable value, the reset state, and a filled record.
#ifndef TAVTEST_RESOLUTION_DATA_H
#define TAVTEST_RESOLUTION_DATA_H

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tavpresd.h"
#include "tavtest_values.h"

namespace tavtest_resolution_data {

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

inline std::ostream& operator<<(std::ostream& os, const Snapshot& s) {
  return os << "{qType " << s.qType << ", paths " << testing::PrintToString(s.paths) << ", levels "
            << s.lowerLevel << "/" << s.upperLevel << ", members " << s.lowerLevelMember << "/"
            << s.upperLevelMember << "}";
}

inline Snapshot SnapshotOf(const TavResolutionData& d) {
  Snapshot s{d.qType, {}, d.lowerLevel, d.upperLevel, d.lowerLevelMember, d.upperLevelMember};
  for (const TavPath& p : d.paths) s.paths.push_back(tavtest::PathFields(p));
  return s;
}

inline const Snapshot kResetState{0, {}, -1, -1, 0, 0};

// Query type 7, three paths, levels 2 and 5, level members 1 and 9.
inline TavResolutionData Filled() {
  using tavtest::Path;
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

}  // namespace tavtest_resolution_data

#endif  // TAVTEST_RESOLUTION_DATA_H
