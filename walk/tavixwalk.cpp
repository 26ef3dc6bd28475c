// tavixres_item_walk: a record's items walked by the description of its
// fields. The walk itself is a template, in tavixwalk.h.
#include "tavixwalk.h"

namespace tavwalk {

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
