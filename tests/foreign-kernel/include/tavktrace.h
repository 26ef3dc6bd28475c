// The trace settings, the trace call and the control-flow guard.
#ifndef FOREIGN_TAVKTRACE_H
#define FOREIGN_TAVKTRACE_H

// The trace call takes a std::ostrstream, whose header is deprecated.
#pragma push_macro("__DEPRECATED")
#undef __DEPRECATED
#include <strstream>
#pragma pop_macro("__DEPRECATED")

#include "tavixres_export.h"
#include "tavkernn.h"

class TavTrace {
 public:
  /// All off until a program sets them.
  FOREIGN_KERNEL_API static bool _On;
  FOREIGN_KERNEL_API static unsigned long _Level;
  FOREIGN_KERNEL_API static unsigned long _Categories;
  FOREIGN_KERNEL_API static unsigned long _Components;

  TAVIXRES_API static bool On();
  TAVIXRES_API static unsigned long Level();
  TAVIXRES_API static unsigned long Categories();
  TAVIXRES_API static unsigned long Components();

  /// Writes one line to stderr.
  FOREIGN_KERNEL_API static void Trace(const char* file, unsigned long line, const char* function,
                                       unsigned long level, int category, int component,
                                       std::ostrstream& message);

  class TavCtrFlow {
   public:
    TAVIXRES_API TavCtrFlow(const char* file, unsigned long line, const char* function,
                            unsigned long level, int component);
    /// Writes the exit to stderr while tracing is on.
    FOREIGN_KERNEL_API ~TavCtrFlow();
    TavCtrFlow(const TavCtrFlow&) = delete;
    TavCtrFlow& operator=(const TavCtrFlow&) = delete;

    const char* _file;
    unsigned long _line;
    const char* _function;
    unsigned long _level;
    int _component;
  };
};

#endif
