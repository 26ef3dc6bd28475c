// A thread's first counted representation, while the C library's allocator
// refuses every request but that representation's own: the kernel must count
// it without another allocation, or survive the refusal, and its counts must
// stay exact. This program replaces malloc, calloc and realloc for the whole
// process, so it is built only without a sanitizer and runs outside valgrind.
//
//   tavk_first_count MODE   MODE: plain | keys-exhausted | late-key
//
// plain: the thread is the process's first to count. keys-exhausted: every
// thread-specific key is taken first. late-key: 40 keys are taken first, past
// those a thread holds without an allocation. The counts need neither a key
// nor an allocation; the modes keep it so.
// Prints "ok" and exits 0, or says what went wrong and exits 1.
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "tavkernn.h"
#include "tavkstr.h"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
}

namespace {

// While armed, the thread's allocations succeed `t_allowed` times, then fail.
thread_local bool t_armed = false;
thread_local int t_allowed = 0;

bool Refused() { return t_armed && t_allowed-- <= 0; }

int Fail(const char* what) {
  std::printf("%s\n", what);
  return 1;
}

}  // namespace

extern "C" void* malloc(std::size_t n) { return Refused() ? nullptr : __libc_malloc(n); }
extern "C" void* calloc(std::size_t k, std::size_t n) {
  return Refused() ? nullptr : __libc_calloc(k, n);
}
extern "C" void* realloc(void* p, std::size_t n) {
  return Refused() ? nullptr : __libc_realloc(p, n);
}

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: tavk_first_count plain|keys-exhausted|late-key");
  const char* mode = argv[1];
  int keys = 0;
  if (std::strcmp(mode, "keys-exhausted") == 0) {
    keys = -1;
  } else if (std::strcmp(mode, "late-key") == 0) {
    keys = 40;
  } else if (std::strcmp(mode, "plain") != 0) {
    return Fail("no such mode");
  }
  for (int i = 0; keys < 0 || i < keys; ++i) {
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) != 0) break;
  }

  const TavRepCounts before = tavkRepCounts();
  std::thread thread([] {
    TavString s;
    t_allowed = 1;  // the representation's own block
    t_armed = true;
    s = "abc";
    t_armed = false;
  });
  thread.join();
  const TavRepCounts after = tavkRepCounts();
  if (after.allocated - before.allocated != 1 || after.freed - before.freed != 1) {
    return Fail("the thread's counts were lost");
  }
  std::printf("ok\n");
  return 0;
}
