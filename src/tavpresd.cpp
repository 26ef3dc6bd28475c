// TavResolutionData: resets and AddPath.
#include "tavpresd.h"

#include "tavkframe.h"

namespace {
// Clears resolution data piece by piece or, through Reset, all at once under a trace frame, and
// appends copies of paths to its list.
constexpr char kFile[] = "src/tavpresd";
}  // namespace

void TavResolutionData::ResetQType() { qType = 0; }
void TavResolutionData::ResetPaths() { paths.clear(); }

// Levels reset to -1, unlike the level members and qType, which reset to 0.
void TavResolutionData::ResetLevels() {
  lowerLevel = -1;
  upperLevel = -1;
}

void TavResolutionData::ResetLevelMembers() {
  lowerLevelMember = 0;
  upperLevelMember = 0;
}

void TavResolutionData::Reset() {
  TAVIX_TRACE_FRAME(kFile, "TavResolutionData::Reset");
  ResetQType();
  ResetPaths();
  ResetLevels();
  ResetLevelMembers();
}

void TavResolutionData::AddPath(const TavPath& path) { paths.push_back(path); }
