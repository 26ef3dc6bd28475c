// TavResolutionData: the query part of a staff-resolution request.
#ifndef TAVPRESD_H
#define TAVPRESD_H

#include <cstdint>

#include "tavppath.h"

/// A query type, the organisation paths the query names, two levels and two
/// level members. Members are read and set directly. A new record is in the
/// reset state: query type 0, no paths, levels -1, level members 0.
///
/// The record has no wire or text form of its own: both are part of the
/// translate-assignment record's.
class TavResolutionData {
 public:
  TAVIXRES_API void ResetQType();
  /// Empties the path list; its storage is kept for reuse.
  TAVIXRES_API void ResetPaths();
  /// Both levels become -1 (all 16 bits set).
  TAVIXRES_API void ResetLevels();
  TAVIXRES_API void ResetLevelMembers();
  /// The four partial resets in that order, traced.
  TAVIXRES_API void Reset();
  /// Appends a copy of `path`; duplicates are kept.
  TAVIXRES_API void AddPath(const TavPath& path);

  std::uint32_t qType = 0;
  TavPathList paths;
  std::int16_t lowerLevel = -1;
  std::int16_t upperLevel = -1;
  std::uint32_t lowerLevelMember = 0;
  std::uint32_t upperLevelMember = 0;
};

#endif  // TAVPRESD_H
