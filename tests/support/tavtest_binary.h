// The binary value's tests share these: the invariant's condition text and a
// value built from a text.
#ifndef TAVTEST_BINARY_H
#define TAVTEST_BINARY_H

#include "tavixres.h"
#include "tavtest_values.h"

namespace tavtest_binary {

constexpr char kInvariant[] = "_pRep==0 || _pRep->_len <= _pRep->_allocLen";

// A binary value holding the bytes of `text` (and its terminator).
inline TavBinary Binary(const char* text) { return TavBinary(tavtest::Str(text)); }

}  // namespace tavtest_binary

#endif  // TAVTEST_BINARY_H
