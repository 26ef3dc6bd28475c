// The binary value's tests share these: the invariant's condition text and a
// value built from a text.
#ifndef TAVKBIN_CASES_H
#define TAVKBIN_CASES_H

#include "tavixres.h"
#include "tavtest_values.h"

namespace tavkbin_cases {

constexpr char kInvariant[] = "_pRep==0 || _pRep->_len <= _pRep->_allocLen";

// A binary value holding the bytes of `text` (and its terminator).
inline TavBinary Binary(const char* text) { return TavBinary(tavtest::Str(text)); }

}  // namespace tavkbin_cases

#endif  // TAVKBIN_CASES_H
