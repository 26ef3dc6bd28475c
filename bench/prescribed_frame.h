// The frame of a traced operation as the prescribed floors open it: the
// kernel's control-flow guard, then the entry gate, which tests the level,
// the component, the category and the switch, in that order.
//
// This is the bench's own copy of the frame that libtavixres puts around
// each of its traced operations, written from the kernel's public interface
// (tavktrace.h) alone, and kept to what every frame must do: the guard's
// stores, the level's test in line, the rest of the gate and the report out
// of line, the guard's destructor. A floor that included the library's own
// frame would move with it, and a dearer frame would then raise the floor
// and the library's operation alike and hide in their ratio; this copy stays
// what the rules require. It is built into the twins' library, with the
// library's flags and link-time optimisation (bench/CMakeLists.txt), so it
// is compiled as the library's frame is. scripts/bench-count shows whether
// the two still agree: today the prescribed floors run the instructions they
// ran on the library's own frame.
#ifndef TAVIX_BENCH_PRESCRIBED_FRAME_H
#define TAVIX_BENCH_PRESCRIBED_FRAME_H

#include <cstdint>

#include "tavktrace.h"

namespace bench {
namespace frame {

// The gate of this library's traced operations (docs/tracing.md).
inline constexpr unsigned long kLevel = 3;
inline constexpr int kComponent = 0x40;
inline constexpr int kEntryCategory = 0x01;
inline constexpr int kDetailCategory = 0x40;

/// The gate's first test: the level, a 32-bit setting compared as signed.
inline bool LevelReached() {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(TavTrace::Level())) >=
         static_cast<std::int32_t>(kLevel);
}

/// The whole gate for `category`.
inline bool GateOpen(int category) {
  return LevelReached() && (TavTrace::Components() & kComponent) != 0 &&
         (TavTrace::Categories() & static_cast<unsigned long>(category)) != 0 && TavTrace::On();
}

/// Past the level: the rest of the gate and the entry report, out of line.
[[gnu::noinline, gnu::cold]] inline void EnterPastLevel(const TavTrace::TavCtrFlow& guard) {
  if (!GateOpen(kEntryCategory)) return;
  std::ostrstream message;
  message.exceptions(std::ios::badbit);
  message << " >entry" << std::ends;
  TavTrace::Trace(guard._file, guard._line, guard._function, kLevel, kEntryCategory, kComponent,
                  message);
}

/// Past the level: the rest of the gate and a detail report, out of line.
[[gnu::noinline, gnu::cold]] inline void DetailPastLevel(const char* file, unsigned long line,
                                                         const char* function, const char* text,
                                                         unsigned long number) {
  if (!GateOpen(kDetailCategory)) return;
  std::ostrstream message;
  message.exceptions(std::ios::badbit);
  message << text << number << std::ends;
  TavTrace::Trace(file, line, function, kLevel, kDetailCategory, kComponent, message);
}

inline void Enter(const TavTrace::TavCtrFlow& guard) {
  if (__builtin_expect(LevelReached(), 0)) EnterPastLevel(guard);
}

inline void Detail(const char* file, unsigned long line, const char* function, const char* text,
                   unsigned long number) {
  if (__builtin_expect(LevelReached(), 0)) DetailPastLevel(file, line, function, text, number);
}

}  // namespace frame
}  // namespace bench

/// Opens a frame that lives until the enclosing block is left.
#define BENCH_FRAME(file, function)                                                     \
  const TavTrace::TavCtrFlow benchFrame(file, __LINE__, function, bench::frame::kLevel, \
                                        bench::frame::kComponent);                      \
  bench::frame::Enter(benchFrame)

/// A detail report of the enclosing frame.
#define BENCH_FRAME_DETAIL(text, number) \
  bench::frame::Detail(benchFrame._file, __LINE__, benchFrame._function, text, number)

#endif  // TAVIX_BENCH_PRESCRIBED_FRAME_H
