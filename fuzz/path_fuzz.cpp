// Extraction of organisation paths from arbitrary bytes, one after another
// into a growing path list.
//
// Each path read whole writes exactly the bytes it came from, and reads back
// to the same bytes and dump. A path whose read failed keeps the fields read
// before the failure and is still a valid value.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const unsigned long others = tavfuzz::Sink().others;
  TavStream in(data, size);
  TavPathList list;
  while (in.NextKind() != TavStream::Kind::End) {
    const std::size_t start = in.Tell();
    TavPath path;
    try {
      in >> path;
    } catch (const TavStreamError& e) {
      tavfuzz::Check(e.Offset() >= start && e.Offset() <= size, "the error names no offset read");
      (void)tavfuzz::Dump(path);
      break;
    }
    tavfuzz::CheckSameBytes(path, data + start, in.Tell() - start);
    tavfuzz::CheckRoundTrip(path);
    list.push_back(path);
    list.push_back(list.front());  // an element of the list appended to it
  }
  for (std::size_t i = 0; i < list.size(); i += 2) {
    tavfuzz::Check(tavfuzz::Wire(list[i + 1]) == tavfuzz::Wire(list[0]),
                   "a list's own element was appended wrongly");
  }
  tavfuzz::CheckNoContractReports(others);
  return 0;
}
