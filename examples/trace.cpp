// Writes one translate-assignment record with one path. Run with TAVK_TRACE
// set, it shows what the default sink makes of the library's reports:
//   TAVK_TRACE=on,level=3,categories=0x41,components=0x40 tavix_trace
// docs/tracing.md shows its output, and a test keeps the two the same.
#include "tavixres.h"

int main() {
  TavXlateAssignmentData record;
  TavString name, group;
  name = "finance";
  group = "acme";
  record.resolutionData.AddPath(TavPath(name, group, TavEntityType::Qualified, {}, {}, 7));
  TavStream stream;
  stream << record;
  return 0;
}
