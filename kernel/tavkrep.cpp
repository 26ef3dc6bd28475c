// The kernel's part of the counted values: the Rep allocator, writable
// access, SetNull and Reserve.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "tavkernn.h"
#include "tavkstr.h"

namespace {

constexpr unsigned long kMaxRoom = UINT32_MAX;

// The counts that tavkRepCounts() reads, kept only in a build for the tests
// (TAVKERNN_REP_COUNTS). Relaxed atomics: each count is exact, and a reader in
// another thread sees them once it has joined the threads that count.
#ifdef TAVKERNN_REP_COUNTS
std::atomic<std::uint64_t> g_allocated{0};
std::atomic<std::uint64_t> g_freed{0};

inline void CountAllocated() noexcept { g_allocated.fetch_add(1, std::memory_order_relaxed); }
inline void CountFreed() noexcept { g_freed.fetch_add(1, std::memory_order_relaxed); }
#else
inline void CountAllocated() noexcept {}
inline void CountFreed() noexcept {}
#endif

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
  CountAllocated();
  return rep;
}

void TavBinary::Rep::Deallocate(Rep*& rep) noexcept {
  ::operator delete(static_cast<void*>(rep));
  rep = nullptr;
  CountFreed();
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

#ifdef TAVKERNN_REP_COUNTS
TavRepCounts tavkRepCounts() noexcept {
  return {g_allocated.load(std::memory_order_relaxed), g_freed.load(std::memory_order_relaxed)};
}
#endif
