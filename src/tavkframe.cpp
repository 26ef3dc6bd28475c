// Trace-setting accessors, the guard's constructor and the frame's reports.
#include <cstdint>

#include "tavkframe.h"

bool TavTrace::On() { return _On; }
unsigned long TavTrace::Level() { return _Level; }
unsigned long TavTrace::Categories() { return _Categories; }
unsigned long TavTrace::Components() { return _Components; }

TavTrace::TavCtrFlow::TavCtrFlow(const char* file, unsigned long line, const char* function,
                                 unsigned long level, int component)
    : _file(file), _line(line), _function(function), _level(level), _component(component) {}

namespace tavix {

// The level is a 32-bit setting compared as signed: all bits set is -1.
bool LevelReached() {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(TavTrace::Level())) >=
         static_cast<std::int32_t>(kTraceLevel);
}

bool GateOpen(int category) {
  return LevelReached() && (TavTrace::Components() & kTraceComponent) != 0 &&
         (TavTrace::Categories() & static_cast<unsigned long>(category)) != 0 && TavTrace::On();
}

namespace {

// Out of line so that a closed gate costs no stream set-up in the caller.
[[gnu::noinline, gnu::cold]] void ReportEntry(const TavTrace::TavCtrFlow& frame) {
  std::ostrstream message;
  // A buffer that cannot grow must not go out half-written and unterminated:
  // the failure reaches the caller instead (std::bad_alloc).
  message.exceptions(std::ios::badbit);
  message << ""
          << " >entry" << std::ends;
  TavTrace::Trace(frame._file, frame._line, frame._function, kTraceLevel, kEntryCategory,
                  kTraceComponent, message);
}

[[gnu::noinline, gnu::cold]] void ReportDetail(const char* file, unsigned long line,
                                               const char* function, const char* text,
                                               unsigned long number) {
  std::ostrstream message;
  message.exceptions(std::ios::badbit);  // as in ReportEntry
  message << text << number << std::ends;
  TavTrace::Trace(file, line, function, kTraceLevel, kDetailCategory, kTraceComponent, message);
}

// The gate's first test, the level, stays in line at every frame; the rest
// of an open gate, and the report, are cold code out of line.
[[gnu::noinline, gnu::cold]] void EnterPastLevel(const TavTrace::TavCtrFlow& frame) {
  if (GateOpen(kEntryCategory)) ReportEntry(frame);
}

[[gnu::noinline, gnu::cold]] void DetailPastLevel(const char* file, unsigned long line,
                                                  const char* function, const char* text,
                                                  unsigned long number) {
  if (GateOpen(kDetailCategory)) ReportDetail(file, line, function, text, number);
}

}  // namespace

void EnterFrame(const TavTrace::TavCtrFlow& frame) {
  if (__builtin_expect(LevelReached(), 0)) EnterPastLevel(frame);
}

void TraceDetail(const char* file, unsigned long line, const char* function, const char* text,
                 unsigned long number) {
  if (__builtin_expect(LevelReached(), 0)) DetailPastLevel(file, line, function, text, number);
}

}  // namespace tavix
