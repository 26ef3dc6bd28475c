// Extraction of the identifiers from arbitrary bytes: the first byte picks
// TavOID, TavBTID, TavBIID or TavATID, the rest is the stream.
//
// A block of any length but 16 is reported through tavkAssert and consumed
// whole; an identifier read without a report writes exactly the bytes it came
// from, and every identifier read whole reads back to the same bytes and text.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

namespace {

template <class T>
void ReadOne(const std::uint8_t* data, std::size_t size) {
  tavfuzz::QuietSink& sink = tavfuzz::Sink();
  TavStream in(data, size);
  while (in.NextKind() != TavStream::Kind::End) {
    const std::size_t start = in.Tell();
    const unsigned long asserts = sink.asserts;
    T id;
    try {
      in >> id;
    } catch (const TavStreamError&) {
      (void)tavfuzz::Dump(id);
      return;
    }
    if (sink.asserts == asserts) tavfuzz::CheckSameBytes(id, data + start, in.Tell() - start);
    tavfuzz::CheckRoundTrip(id);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned long others = tavfuzz::Sink().others;
  switch (data[0] % 4) {
    case 0:
      ReadOne<TavOID>(data + 1, size - 1);
      break;
    case 1:
      ReadOne<TavBTID>(data + 1, size - 1);
      break;
    case 2:
      ReadOne<TavBIID>(data + 1, size - 1);
      break;
    default:
      ReadOne<TavATID>(data + 1, size - 1);
      break;
  }
  tavfuzz::CheckNoContractReports(others);
  return 0;
}
