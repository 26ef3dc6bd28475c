// Replaces the global operator new and delete of the test program whose one
// source includes this header. Every form forwards to two functions that the
// same source defines:
//
//   void* tavtest::Allocate(std::size_t size) noexcept;  // null: refused
//   void tavtest::Free(void* p) noexcept;                // p may be null
//
// The libraries resolve operator new to the program's, so their allocations
// come through these too. Include it in exactly one source of a program.
#ifndef TAVTEST_NEW_H
#define TAVTEST_NEW_H

#include <cstddef>
#include <new>

// Out of line: inlined into a caller, GCC would pair the hooks' malloc and
// free with the caller's new and delete and warn of a mismatch.
namespace tavtest {
[[gnu::noinline]] void* Allocate(std::size_t size) noexcept;
[[gnu::noinline]] void Free(void* p) noexcept;
}  // namespace tavtest

void* operator new(std::size_t size) {
  if (void* p = tavtest::Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return tavtest::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return tavtest::Allocate(size);
}
void operator delete(void* p) noexcept { tavtest::Free(p); }
void operator delete[](void* p) noexcept { tavtest::Free(p); }
void operator delete(void* p, std::size_t) noexcept { tavtest::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { tavtest::Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { tavtest::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { tavtest::Free(p); }

#endif  // TAVTEST_NEW_H
