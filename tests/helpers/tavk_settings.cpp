// Prints the kernel's trace settings as it loaded them, for the tests of
// TAVK_TRACE: one line "on=B level=0xH categories=0xH components=0xH".
#include <cstdio>

#include "tavktrace.h"

int main() {
  std::printf("on=%d level=0x%x categories=0x%x components=0x%x\n", TavTrace::_On ? 1 : 0,
              static_cast<unsigned>(TavTrace::_Level), static_cast<unsigned>(TavTrace::_Categories),
              static_cast<unsigned>(TavTrace::_Components));
  return 0;
}
