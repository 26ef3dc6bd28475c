// TavXlateAssignmentData: reset, lookups, wire form and text dump.
#include "tavixass.h"

#include <ostream>

#include "tavkframe.h"
#include "tavkstrm.h"
#include "tavktext.h"

namespace {
constexpr char kFile[] = "src/tavixass";
}  // namespace

// Flattened, as the stream operators below are: the two records' resets and
// the assignment of the empty name, whose length is then known, are inlined.
[[gnu::flatten]] void TavXlateAssignmentData::Reset() {
  TAVIX_TRACE_FRAME(kFile, "TavXlateAssignmentData::Reset");
  resolutionData.Reset();
  activityKey.Reset();
  strings.clear();
}

void TavXlateAssignmentData::Get(TavString& name) {
  TAVIX_TRACE_FRAME(kFile, "TavXlateAssignmentData::Get");
  for (const TavPath& path : resolutionData.paths) {
    if (path.Type() == TavEntityType::Qualified) name = path.Name() | "." | path.SystemGroup();
  }
}

void TavXlateAssignmentData::Get(TavString& first, TavString& second) {
  TAVIX_TRACE_FRAME(kFile, "TavXlateAssignmentData::Get");
  for (const TavPath& path : resolutionData.paths) {
    if (path.Type() == TavEntityType::Primary) first = path.Name();
    if (path.Type() == TavEntityType::Secondary) second = path.Name();
  }
}

// The two stream operators are flattened: every call into this library's own
// code (the paths', the activity key's and the adapters' operators, the
// frames) is inlined into them, leaving the calls into the kernel.
[[gnu::flatten]] TavStream& operator<<(TavStream& s, const TavXlateAssignmentData& record) {
  TAVIX_TRACE_FRAME(kFile, "operator`<<'");
  const TavResolutionData& data = record.resolutionData;
  const unsigned long count = data.paths.size();
  s << data.qType << count;
  TAVIX_TRACE_DETAIL("Vector size is ", count);
  for (const TavPath& path : data.paths) s << path;
  return s << data.lowerLevel << data.upperLevel << data.lowerLevelMember << data.upperLevelMember
           << record.activityKey;
}

[[gnu::flatten]] TavStream& operator>>(TavStream& s, TavXlateAssignmentData& record) {
  TAVIX_TRACE_FRAME(kFile, "operator`>>'");
  TavResolutionData& data = record.resolutionData;
  unsigned long count = 0;
  s >> data.qType >> count;
  TAVIX_TRACE_DETAIL("Vector size is ", count);
  // The count is not checked against the data behind it: each path read
  // consumes its items, so a count the data cannot back ends at the end of
  // the stream with memory in proportion to what was read.
  for (unsigned long i = 0; i < count; ++i) {
    TavPath path;
    s >> path;
    data.paths.push_back(path);
  }
  return s >> data.lowerLevel >> data.upperLevel >> data.lowerLevelMember >>
         data.upperLevelMember >> record.activityKey;
}

std::ostream& operator<<(std::ostream& os, const TavXlateAssignmentData& record) {
  TAVIX_TRACE_FRAME(kFile, "operator`<<'");
  tavix::TextOut out(os);
  const TavResolutionData& data = record.resolutionData;
  out << "with qtype: ";
  out.ZeroFilledHex(data.qType);
  out << ", vector size of paths: " << data.paths.size();
  for (std::size_t i = 0; i < data.paths.size(); ++i) {
    out << ", path #" << i + 1 << ": ";
    tavix::WriteText(out, data.paths[i]);
  }
  out << ", lower level: " << data.lowerLevel << ", upper level: " << data.upperLevel
      << ", lower level member: " << data.lowerLevelMember
      << ", upper level member: " << data.upperLevelMember;
  if (!record.activityKey.IsNull()) {
    out << ", activity: ";
    tavix::WriteText(out, record.activityKey);
  }
  out.Finish();
  return os;
}
