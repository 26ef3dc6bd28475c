// The library's one read of a number item through a temporary, and its one
// conversion of unsigned bits into a number item.
#ifndef TAVKNUMBER_H
#define TAVKNUMBER_H

#include <cstdint>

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

/// The number item that carries the low 32 bits of `bits`, as the signed
/// 32-bit value Put(long) takes: 4294967295 goes out as -1, with the same
/// bytes on the stream.
inline long NumberItem(unsigned long bits) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

}  // namespace tavix

#endif  // TAVKNUMBER_H
