// The kernel's part of the counted values: the Rep allocator, writable
// access, SetNull and Reserve.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

#include "tavkernn.h"
#include "tavkstr.h"

namespace {

constexpr unsigned long kMaxRoom = UINT32_MAX;

// The counts of representations allocated and freed, kept per thread so that
// a count is a load, an add and a store of the thread's own words, with no
// locked instruction: a locked add is a full barrier on x86, which on some
// processors costs more than the rest of a string read. A reader sums the
// words of every thread that has counted, under the registry's lock, and the
// totals of the threads that have ended; no count is lost.
//
// A thread's words are plain thread-local data with no constructor or
// destructor, so reaching them costs no guard and no call. Only the counting
// thread writes them; they are atomics because a reader loads them while it
// counts.
struct ThreadCounts {
  std::atomic<std::uint64_t> allocated;
  std::atomic<std::uint64_t> freed;
  ThreadCounts* next;  // in the registry, under its lock
  ThreadCounts* prev;
  // The thread's own. Direct: its words are off the registry (the thread is
  // ending, or its end cannot be heard of), and each count goes to the ended
  // totals under the lock.
  enum State : std::int32_t { Unlisted, Listed, Direct } state;
};

[[gnu::tls_model("initial-exec")]] thread_local ThreadCounts t_counts;

// The registry: the threads that count, and what the ended ones counted. The
// lock is constant-initialised and trivially destroyed, so threads that end
// while the program exits still find it.
std::mutex g_lock;
ThreadCounts* g_threads = nullptr;
TavRepCounts g_ended = {0, 0};

// Takes a thread's words off the registry when the thread ends, after its
// thread-local objects are destroyed (whose destructors may still count) and
// before its thread-local storage goes.
void Unlist(void* words) {
  ThreadCounts& counts = *static_cast<ThreadCounts*>(words);
  const std::lock_guard<std::mutex> hold(g_lock);
  g_ended.allocated += counts.allocated.load(std::memory_order_relaxed);
  g_ended.freed += counts.freed.load(std::memory_order_relaxed);
  if (counts.prev != nullptr) counts.prev->next = counts.next;
  if (counts.next != nullptr) counts.next->prev = counts.prev;
  if (g_threads == &counts) g_threads = counts.next;
  counts.state = ThreadCounts::Direct;
}

// Hears of each counting thread's end through a thread-specific key rather
// than a thread_local object: registering an object's destructor allocates,
// and the C library ends the process when that fails, while setting a key's
// value allocates nothing for the first keys of a process and reports a
// failure. The library is never unloaded (-z nodelete), so the key's
// destructor stays mapped while threads hold it.
bool HearOfEnd(ThreadCounts& counts) {
  static pthread_key_t key;
  static const bool made = pthread_key_create(&key, Unlist) == 0;
  return made && pthread_setspecific(key, &counts) == 0;
}

// A thread's first count lists its words; a thread whose end cannot be heard
// of, and a count after the thread's words were unlisted (from a key's
// destructor that runs later), go straight to the ended totals.
[[gnu::cold, gnu::noinline]] void CountSlow(std::atomic<std::uint64_t> ThreadCounts::*which) {
  ThreadCounts& counts = t_counts;
  if (counts.state == ThreadCounts::Unlisted && !HearOfEnd(counts)) {
    counts.state = ThreadCounts::Direct;
  }
  const std::lock_guard<std::mutex> hold(g_lock);
  if (counts.state == ThreadCounts::Direct) {
    (which == &ThreadCounts::allocated ? g_ended.allocated : g_ended.freed) += 1;
    return;
  }
  counts.prev = nullptr;
  counts.next = g_threads;
  if (g_threads != nullptr) g_threads->prev = &counts;
  g_threads = &counts;
  counts.state = ThreadCounts::Listed;
  (counts.*which).fetch_add(1, std::memory_order_relaxed);
}

inline void Count(std::atomic<std::uint64_t> ThreadCounts::*which) {
  ThreadCounts& counts = t_counts;
  if (__builtin_expect(counts.state != ThreadCounts::Listed, 0)) return CountSlow(which);
  std::atomic<std::uint64_t>& word = counts.*which;
  word.store(word.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

}  // namespace

TavBinary::Rep* TavBinary::Rep::Allocate(unsigned long room, unsigned long len) {
  if (room > kMaxRoom || len > room) {
    throw std::length_error("TavBinary: a representation of that size passes 32 bits");
  }
  // One block: the Rep, then its bytes. The Rep is a trivial type, which the
  // storage operator new returns holds implicitly; its fields are set here.
  void* block = ::operator new(sizeof(Rep) + room);
  Rep* rep = static_cast<Rep*>(block);
  rep->_pData = reinterpret_cast<char*>(rep + 1);
  rep->_len = static_cast<std::uint32_t>(len);
  rep->_refCount = 1;
  rep->_allocLen = static_cast<std::uint32_t>(room);
  Count(&ThreadCounts::allocated);
  return rep;
}

void TavBinary::Rep::Deallocate(Rep*& rep) noexcept {
  ::operator delete(static_cast<void*>(rep));
  rep = nullptr;
  Count(&ThreadCounts::freed);
}

void* TavBinary::Data() {
  if (_pRep == nullptr) tavkRequire("!IsNull()", "tavkernn", __LINE__);
  return _pRep->_pData;
}

void TavBinary::SetNull() {
  if (_pRep == nullptr) return;
  if (--_pRep->_refCount == 0) Rep::Deallocate(_pRep);
  _pRep = nullptr;
}

void TavString::Reserve(unsigned long n) {
  if (n >= kMaxRoom) throw std::length_error("TavString: a length past 32 bits");
  Rep* old = _pRep;
  if (old != nullptr && old->_refCount == 1 && old->_allocLen > n) return;
  // Geometric growth keeps a run of appends linear; n + 1 is the least room.
  unsigned long room = n + 1;
  if (old != nullptr)
    room = std::max(room, std::min(kMaxRoom, old->_allocLen + old->_allocLen / 2UL));
  const unsigned long len = old == nullptr ? 0 : old->_len;
  Rep* fresh = Rep::Allocate(room, len);
  if (old != nullptr) {
    std::memcpy(fresh->_pData, old->_pData, len + 1);
    if (--old->_refCount == 0) Rep::Deallocate(old);
  } else {
    fresh->_pData[0] = '\0';
  }
  _pRep = fresh;
}

TavRepCounts tavkRepCounts() noexcept {
  const std::lock_guard<std::mutex> hold(g_lock);
  TavRepCounts total = g_ended;
  for (const ThreadCounts* counts = g_threads; counts != nullptr; counts = counts->next) {
    total.allocated += counts->allocated.load(std::memory_order_relaxed);
    total.freed += counts->freed.load(std::memory_order_relaxed);
  }
  return total;
}
