// Extraction of an activity key from arbitrary bytes.
//
// A key read without a report writes exactly the bytes it came from; any key
// read whole reads back to the same bytes and dump.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavfuzz::QuietSink& sink = tavfuzz::Sink();
  const unsigned long others = sink.others;
  const unsigned long asserts = sink.asserts;
  TavStream in(data, size);
  TavActivityKey key;
  try {
    in >> key;
  } catch (const TavStreamError&) {
    (void)tavfuzz::Dump(key);
    (void)key.IsNull();
    tavfuzz::CheckNoContractReports(others);
    return 0;
  }
  if (sink.asserts == asserts) tavfuzz::CheckSameBytes(key, data, in.Tell());
  tavfuzz::CheckRoundTrip(key);
  key.Reset();
  tavfuzz::Check(key.IsNull(), "a reset key is not null");
  tavfuzz::CheckNoContractReports(others);
  return 0;
}
