// tavixres_item_walk: a record's items walked by the description of its
// fields.
#include "tavixwalk.h"

namespace tavwalk {

bool WalkRecord(ItemSource& items, std::size_t start, std::size_t& end, Fault& fault,
                RecordVisitor* visit, std::size_t* paths) {
  return WalkRecord<ItemSource, RecordVisitor>(items, start, end, fault, visit, paths);
}

const char* KindName(const TavItem& item) {
  switch (item.tag) {
    case TavItemReader::kNumber:
      return "number";
    case TavItemReader::kString:
      return "string";
    case TavItemReader::kNullString:
      return "null";
    case TavItemReader::kBlock:
      return "block";
    default:
      return "?";
  }
}

}  // namespace tavwalk
