// The counted string's tests share these: the program's allocation hooks and
// the bytes of a string's Rep. Include it in exactly one source of a program.
#ifndef TAVKSTR_CASES_H
#define TAVKSTR_CASES_H

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tavixres.h"
#include "tavtest_new.h"
#include "tavtest_values.h"

// Freed memory is scribbled over, so that an operation that reads a text after
// releasing or moving it (the self-operand cases) fails here too, not only
// under a sanitizer. The kernel's allocations come through these as well.
void* tavtest::Allocate(std::size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }

void tavtest::Free(void* p) noexcept {
  if (p != nullptr) std::memset(p, 0xDD, malloc_usable_size(p));
  std::free(p);
}

namespace tavkstr_cases {

// The bytes of a non-null string's Rep, terminator included.
inline std::string RepBytes(const TavString& s) {
  const TavBinary::Rep* rep = TavBinaryTestPeer::RepOf(s);
  return std::string(rep->_pData, rep->_len + 1);
}

}  // namespace tavkstr_cases

#endif  // TAVKSTR_CASES_H
