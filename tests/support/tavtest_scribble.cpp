// The allocation hooks of the counted string's test programs (see
// tavtest_new.h): freed memory is scribbled over, so that an operation that
// reads a text after releasing or moving it (the self-operand cases) fails
// here too, not only under a sanitizer. The kernel's allocations come through
// these as well. tests/CMakeLists.txt adds this source to those programs.
#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "tavtest_new.h"

void* tavtest::Allocate(std::size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }

void tavtest::Free(void* p) noexcept {
  if (p != nullptr) std::memset(p, 0xDD, malloc_usable_size(p));
  std::free(p);
}
