// The library's one read of a number item through a temporary.
#ifndef TAVKITEM_H
#define TAVKITEM_H

#include "tavkernn.h"

namespace tavix {

/// Reads one number item, sign-extended from its 32 bits. The caller assigns
/// its target from the result, so a read that throws leaves the target as it
/// was.
inline long ReadNumber(TavStream& s) {
  long value = 0;
  s.Get(value);
  return value;
}

}  // namespace tavix

#endif  // TAVKITEM_H
