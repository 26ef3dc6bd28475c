// The kernel's trace settings, trace call and control-flow guard.
//
// This is the one header that brings in <strstream>: the kernel's trace call
// takes its message as a std::ostrstream.
#ifndef TAVKTRACE_H
#define TAVKTRACE_H

#include <cstdint>

// <strstream> is deprecated; the warning it raises is silenced here and only
// here. GCC cannot silence a #warning by pragma, so the macro that switches it
// on is set aside for the one include.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-W#warnings"
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
#endif
#if defined(__DEPRECATED)
#define TAVKTRACE_DEPRECATED
#undef __DEPRECATED
#endif
#include <strstream>
#if defined(TAVKTRACE_DEPRECATED)
#define __DEPRECATED 1
#undef TAVKTRACE_DEPRECATED
#endif
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#include "tavixres_export.h"
#include "tavkexport.h"

/// Trace settings and services of the kernel.
///
/// The settings start off and are read once from the environment variable
/// TAVK_TRACE when the kernel loads (docs/tracing.md). Traced operations read
/// them afresh at every gate; the library never writes them. A value that is
/// not understood is echoed in one warning line on stderr by the kernel's own
/// rule, ASCII only: every byte outside printable ASCII as "\xNN", a
/// backslash as "\\". The kernel is a library of its own, and does not share
/// the rule by which tavixres's tool and JSON library show bytes (printable
/// UTF-8 as it is), so a non-ASCII letter in TAVK_TRACE is echoed in hex.
class TavTrace {
 public:
  TAVKERNN_API static bool _On;                   ///< tracing switched on at all
  TAVKERNN_API static std::uint32_t _Level;       ///< compared as signed 32-bit
  TAVKERNN_API static std::uint32_t _Categories;  ///< 0x01 entries, 0x40 details
  TAVKERNN_API static std::uint32_t _Components;  ///< 0x40: this library

  TAVIXRES_API static bool On();
  TAVIXRES_API static unsigned long Level();
  TAVIXRES_API static unsigned long Categories();
  TAVIXRES_API static unsigned long Components();

  /// Hands one trace record to the sink. The caller owns `message` and
  /// destroys it afterwards; its text must end with a zero character.
  TAVKERNN_API static void Trace(const char* file, unsigned long line, const char* function,
                                 unsigned long level, int category, int component,
                                 std::ostrstream& message);

  /// The control-flow guard of a traced operation: built first, destroyed on
  /// every way out. Its destructor (the kernel's) is the exit of the frame.
  class TavCtrFlow {
   public:
    /// Stores its arguments and does nothing else.
    TAVIXRES_API TavCtrFlow(const char* file, unsigned long line, const char* function,
                            unsigned long level, int component);
    TAVKERNN_API ~TavCtrFlow();
    TavCtrFlow(const TavCtrFlow&) = delete;
    TavCtrFlow& operator=(const TavCtrFlow&) = delete;

    const char* _file;
    unsigned long _line;
    const char* _function;
    unsigned long _level;
    int _component;
  };
};

#endif  // TAVKTRACE_H
