// The shape of every contract check in the library.
#ifndef TAVKCHECK_H
#define TAVKCHECK_H

#include "tavkernn.h"

/// Tests `condition` and, only when it fails, hands its own text, `file` and
/// the line of the check to `reporter` (tavkRequire, tavkAssert or
/// tavkInvariant). The condition's text is its source, so the two cannot drift.
#define TAVK_CHECK(reporter, file, condition) \
  ((condition) ? static_cast<void>(0) : reporter(#condition, file, __LINE__))

#endif  // TAVKCHECK_H
