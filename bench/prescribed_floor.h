// The prescribed floors: the least a record's operation may cost under the
// library's rules, built as the library is from its own objects
// (prescribed_floor.cpp).
#ifndef TAVIX_BENCH_PRESCRIBED_FLOOR_H
#define TAVIX_BENCH_PRESCRIBED_FLOOR_H

#include <vector>

#include "reset_twins.h"
#include "tavixass.h"

namespace bench {

/// The items of a record, taken out of it beforehand, as the bare floor
/// takes them.
struct PrescribedItems {
  struct Path {
    TavString name, systemGroup;
    long type, link, closure, member;
  };
  long qType = 0;
  std::vector<Path> paths;
  long levels[4] = {};
  TavString fullName;
  char atid[16] = {};
  long atidNumber = 0;
  long block = 0;
  char biid1[16] = {};
  char biid2[16] = {};
  long kind = 0;
};

/// The encode floor's Put calls, with a closed frame per traced operation
/// (the record, each path, the activity key), the detail report's gate, and
/// a sharing copy, with its probes, of each string put.
TAVIX_BENCH_TWINS_API void PrescribedEncode(TavStream& s, const PrescribedItems& items);

/// The decode floor's Get calls into `record`'s path list and activity name
/// (the other items into locals), with a closed frame per traced operation
/// and the detail report's gate: one Rep per string read, each path read
/// into a temporary and appended by the list's growth rule.
TAVIX_BENCH_TWINS_API void PrescribedDecode(TavStream& s, TavXlateAssignmentData& record);

/// The same after what a reset must do: its three closed frames, every
/// member reset (the list emptied, its storage kept; the activity's name made
/// the empty string, a Rep of its own).
TAVIX_BENCH_TWINS_API void PrescribedDecodeReset(TavStream& s, TavXlateAssignmentData& record);

}  // namespace bench

#endif  // TAVIX_BENCH_PRESCRIBED_FLOOR_H
