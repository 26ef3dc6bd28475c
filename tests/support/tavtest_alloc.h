// Allocation failure injected: a test program includes this header in
// exactly one source (it defines the hooks of tavtest_new.h, which replace
// the program's operator new and delete). Once armed, the n-th allocation
// from then fails; a sweep runs an operation with its first allocation
// failing, then its second, until it runs with none failing, and checks
// that a failure reaches the caller as std::bad_alloc, exactly when an
// allocation failed, and that nothing leaks.
//
// It relies on the standard library and GoogleTest only, so that it serves
// tests built against any kernel.
#ifndef TAVTEST_ALLOC_H
#define TAVTEST_ALLOC_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <new>
#include <string>

#include "tavtest_new.h"

namespace tavtest {

struct Injector {
  bool armed = false;
  int paused = 0;  // the test's own allocations, which never fail
  bool fired = false;
  std::uint64_t countdown = 0;
  std::uint64_t live = 0;  // blocks handed out and not yet freed
};
inline Injector g_inject;

}  // namespace tavtest

void* tavtest::Allocate(std::size_t size) noexcept {
  if (g_inject.armed && g_inject.paused == 0 && !g_inject.fired && --g_inject.countdown == 0) {
    g_inject.fired = true;
    return nullptr;
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) ++g_inject.live;
  return p;
}

void tavtest::Free(void* p) noexcept {
  if (p == nullptr) return;
  --g_inject.live;
  std::free(p);
}

namespace tavtest {

// Arms the injector for its lifetime: the n-th allocation from now fails.
class Armed {
 public:
  explicit Armed(std::uint64_t n) {
    g_inject.countdown = n;
    g_inject.fired = false;
    g_inject.armed = true;
  }
  ~Armed() { g_inject.armed = false; }
  Armed(const Armed&) = delete;
  Armed& operator=(const Armed&) = delete;
  bool Fired() const { return g_inject.fired; }
};

// No allocation fails while it lives: the test's own bookkeeping and checks.
class Paused {
 public:
  Paused() { ++g_inject.paused; }
  ~Paused() { --g_inject.paused; }
  Paused(const Paused&) = delete;
  Paused& operator=(const Paused&) = delete;
};

// Runs `op` with the n-th allocation failing; true when it failed. Any
// exception but std::bad_alloc fails the test, and so does std::bad_alloc
// without a failed allocation or a failed allocation without it (swallowed).
inline bool FailsAt(std::uint64_t n, const std::function<void()>& op) {
  bool threw = false;
  bool fired = false;
  std::string other;
  {
    Armed armed(n);
    try {
      op();
    } catch (const std::bad_alloc&) {
      threw = true;
    } catch (const std::exception& e) {
      other = e.what();
    } catch (...) {
      other = "an exception of another type";
    }
    fired = armed.Fired();
  }
  EXPECT_EQ(other, "") << "a failed allocation must reach the caller as std::bad_alloc";
  EXPECT_EQ(threw, fired) << (fired ? "the failed allocation was swallowed"
                                    : "std::bad_alloc without a failed allocation");
  return fired;
}

// The sweep: attempt(n) sets up, runs the operation through FailsAt(n, ...)
// and checks what it left; it returns whether the n-th allocation failed.
// Each attempt must leave no block behind it. With `mustAllocate`, an
// operation that allocates nothing fails the test (one that may find the
// room it needs already there need not allocate). Returns the number of
// allocations failed.
inline std::uint64_t Sweep(const std::function<bool(std::uint64_t n)>& attempt,
                           bool mustAllocate = false) {
  for (std::uint64_t n = 1;; ++n) {
    SCOPED_TRACE("allocation #" + std::to_string(n) + " fails");
    const std::uint64_t live = g_inject.live;
    const bool failed = attempt(n);
    EXPECT_EQ(g_inject.live, live) << "blocks leaked";
    if (!failed && mustAllocate) {
      EXPECT_GT(n, 1u) << "the operation allocates nothing";
    }
    if (!failed || ::testing::Test::HasFailure()) return n - 1;
  }
}

}  // namespace tavtest

#endif  // TAVTEST_ALLOC_H
