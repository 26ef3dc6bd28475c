// TavSequenceStorage: the blocks that sequences hold their elements in.
#include "tavkseq.h"

#include <new>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

bool IsOverAligned(std::size_t alignment) { return alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__; }

#ifdef __linux__
constexpr std::size_t kHugePage = std::size_t{1} << 21;

// Below two huge pages a mapping of its own gains little and costs a system
// call; such blocks come from the heap like any other.
constexpr std::size_t kMappedFrom = 2 * kHugePage;

bool IsMapped(std::size_t bytes, std::size_t alignment) {
  return bytes >= kMappedFrom && alignment <= kHugePage;
}

std::size_t MappedLength(std::size_t bytes) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

// Maps a little more than the block needs and trims both ends, so that the
// block starts on a huge-page boundary and every 2 MiB of it can be one page.
// The advice is a hint: refused, it changes nothing.
void* MapOnItsOwn(std::size_t bytes) {
  const std::size_t length = MappedLength(bytes);
  const std::size_t slack = kHugePage - MappedLength(1);
  if (length > SIZE_MAX - slack) throw std::bad_alloc();
  void* mapped =
      mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  char* const first = static_cast<char*>(mapped);
  const std::size_t head =
      (kHugePage - reinterpret_cast<std::uintptr_t>(first) % kHugePage) % kHugePage;
  if (head != 0) munmap(first, head);
  if (slack != head) munmap(first + head + length, slack - head);
  madvise(first + head, length, MADV_HUGEPAGE);
  return first + head;
}
#endif

}  // namespace

void* TavSequenceStorage::Allocate(std::size_t bytes, std::size_t alignment) {
#ifdef __linux__
  if (IsMapped(bytes, alignment)) return MapOnItsOwn(bytes);
#endif
  if (IsOverAligned(alignment)) return ::operator new (bytes, std::align_val_t{alignment});
  return ::operator new(bytes);
}

void TavSequenceStorage::Free(void* block, std::size_t bytes, std::size_t alignment) noexcept {
  if (block == nullptr) return;
#ifdef __linux__
  if (IsMapped(bytes, alignment)) {
    munmap(block, MappedLength(bytes));
    return;
  }
#endif
  if (IsOverAligned(alignment)) {
    ::operator delete (block, std::align_val_t{alignment});
  } else {
    ::operator delete(block);
  }
}
