// The trace frame in which the whole-record operations run.
#ifndef TAVKFRAME_H
#define TAVKFRAME_H

#include "tavktrace.h"

namespace tavix {

inline constexpr unsigned long kTraceLevel = 3;
inline constexpr int kTraceComponent = 0x40;
inline constexpr int kEntryCategory = 0x01;
inline constexpr int kDetailCategory = 0x40;

/// The gate's first test: the level (as signed 32-bit) at least 3. While it
/// fails, no frame reports anything.
bool LevelReached();

/// The gate: level (as signed 32-bit) at least 3, component bit 0x40,
/// `category`, and tracing on, tested in that order on the current settings.
bool GateOpen(int category);

/// Reports the entry of `frame` when the entry gate is open.
void EnterFrame(const TavTrace::TavCtrFlow& frame);

/// Reports `text` followed by `number` in decimal as a detail record of
/// `function` at `file`:`line`, when the detail gate is open.
void TraceDetail(const char* file, unsigned long line, const char* function, const char* text,
                 unsigned long number);

}  // namespace tavix

/// Opens the frame of a traced operation: the guard lives until the enclosing
/// block is left, by return or by exception.
#define TAVIX_TRACE_FRAME(file, function)                                             \
  const TavTrace::TavCtrFlow tavixFrame(file, __LINE__, function, tavix::kTraceLevel, \
                                        tavix::kTraceComponent);                      \
  tavix::EnterFrame(tavixFrame)

/// A detail report of the enclosing frame, with the line of this statement.
#define TAVIX_TRACE_DETAIL(text, number) \
  tavix::TraceDetail(tavixFrame._file, __LINE__, tavixFrame._function, text, number)

#endif  // TAVKFRAME_H
