// The start every fuzz target shares: the quiet sink installed and tracing on,
// before the first input.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tavfuzz::Sink();
  tavfuzz::TraceEverything();
  return 0;
}
