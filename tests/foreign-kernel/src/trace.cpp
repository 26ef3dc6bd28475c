// Trace settings and output, the guard's exit and the contract reporters.
#include <cstdio>
#include <stdexcept>

#include "tavktrace.h"

// Holds the process-wide trace settings and sends trace lines and contract failures to stderr.
// Trace itself tests no setting, so filtering is up to its caller; the guard's destructor does
// look at _On. Of the three reporters only tavkRequire throws; the other two print and return.
bool TavTrace::_On = false;
unsigned long TavTrace::_Level = 0;
unsigned long TavTrace::_Categories = 0;
unsigned long TavTrace::_Components = 0;

void TavTrace::Trace(const char* file, unsigned long line, const char* function,
                     unsigned long level, int category, int component, std::ostrstream& message) {
  // str() freezes the stream's buffer and adds no terminator, so the caller must have ended the
  // message with a zero byte for %s to stop at.
  const char* text = message.str();
  std::fprintf(stderr, "kernel trace %s(%lu) %s level %lu category %d component %d: %s\n", file,
               line, function, level, category, component, text);
  message.freeze(false);  // the caller's stream frees its buffer again
}

TavTrace::TavCtrFlow::~TavCtrFlow() {
  // Reads _On at exit, so a guard created before tracing was switched on still reports leaving.
  if (TavTrace::_On) std::fprintf(stderr, "kernel trace %s: leaving\n", _function);
}

void tavkRequire(const char* condition, const char* file, unsigned long line) {
  char text[256];
  // Text beyond 255 characters is cut; the exception keeps its own copy, so the local array may
  // go.
  std::snprintf(text, sizeof(text), "%s, line %lu: requires %s", file, line, condition);
  throw std::invalid_argument(text);
}

void tavkAssert(const char* condition, const char* file, unsigned long line) {
  std::fprintf(stderr, "kernel: data check \"%s\" failed in %s, line %lu\n", condition, file, line);
}

void tavkInvariant(const char* condition, const char* file, unsigned long line) {
  std::fprintf(stderr, "kernel: invariant \"%s\" broken in %s, line %lu\n", condition, file, line);
}
