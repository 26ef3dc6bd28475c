// A counting global operator new, and the process's page faults. The
// libraries resolve operator new to the program's, so their allocations are
// counted too.
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "bench.h"

namespace {
// The suite times one thread; the counter need not be atomic.
std::uint64_t g_allocations = 0;

void* CountedAllocate(std::size_t size) {
  ++g_allocations;
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

std::uint64_t bench::Allocations() noexcept { return g_allocations; }

std::uint64_t bench::MinorFaults() noexcept {
  rusage usage{};
  // getrusage cannot fail for RUSAGE_SELF with a valid buffer.
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_minflt);
}

void* operator new(std::size_t size) {
  if (void* p = CountedAllocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = CountedAllocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocate(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
