// The twins of TavResolutionData::Reset, with and without its frame, built
// as the library is from the library's own objects (reset_twins.cpp).
#ifndef TAVIX_BENCH_RESET_TWINS_H
#define TAVIX_BENCH_RESET_TWINS_H

#include "tavpresd.h"

#define TAVIX_BENCH_TWINS_API __attribute__((visibility("default")))

namespace bench {

/// TavResolutionData::Reset built as the library builds it, frame and all.
TAVIX_BENCH_TWINS_API void ResetFramed(TavResolutionData& data);
/// The same operation built without its frame: Reset's four partial resets.
TAVIX_BENCH_TWINS_API void ResetUnframed(TavResolutionData& data);

}  // namespace bench

#endif  // TAVIX_BENCH_RESET_TWINS_H
