// tavix_count's floors: the operations of floor_bench.cpp, built as it is
// with -fno-plt (bench/CMakeLists.txt).
#include "count.h"
#include "floor_ops.h"

namespace bench {

const std::vector<CountedOperation>& FloorOperations() {
  static const std::vector<CountedOperation> operations = {
      {"floor/encode_items", Count<FloorEncodeOp>},
      {"floor/decode_items", Count<FloorDecodeOp>},
      {"prescribed/encode", Count<PrescribedEncodeOp>},
      {"prescribed/decode_fresh",
       [](const TavXlateAssignmentData& record, long times) {
         return Count<PrescribedDecodeOp>(record, times, true);
       }},
      {"prescribed/decode_reset",
       [](const TavXlateAssignmentData& record, long times) {
         return Count<PrescribedDecodeOp>(record, times, false);
       }},
  };
  return operations;
}

}  // namespace bench
