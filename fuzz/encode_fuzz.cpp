// `tavix encode` on arbitrary text, through the entry point the tool shares.
//
// Encode returns 0 or 1 and never throws. On 1 it writes exactly one message,
// naming the document, and leaves the capture as it was. On 0 the capture
// decodes, and the JSON it decodes to encodes to the same capture.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tavixcli.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const unsigned long others = tavfuzz::Sink().others;
  const std::string json(reinterpret_cast<const char*>(data), size);
  const std::vector<unsigned char> sentinel{'s', 'e', 'n', 't'};
  std::vector<unsigned char> capture = sentinel;
  std::ostringstream err;
  const int status = tavixcli::Encode("fuzz.json", json, capture, err);
  tavfuzz::Check(status == 0 || status == 1, "encode returned neither 0 nor 1");
  if (status == 1) {
    tavfuzz::CheckOneMessage(err.str(), "fuzz.json");
    tavfuzz::Check(capture == sentinel, "a failed encode changed the capture");
  } else {
    tavfuzz::Check(err.str().empty(), "encode succeeded with a message", err.str());
    std::ostringstream decoded, decodeErr;
    tavfuzz::Check(tavixcli::Decode("fuzz.tav", capture, true, decoded, decodeErr) == 0,
                   "an encoded capture does not decode", decodeErr.str());
    std::vector<unsigned char> again;
    std::ostringstream err2;
    tavfuzz::Check(tavixcli::Encode("fuzz.json", decoded.str(), again, err2) == 0,
                   "decoded JSON does not encode", err2.str());
    tavfuzz::Check(again == capture, "decode and encode again give another capture");
  }
  tavfuzz::CheckNoContractReports(others);
  return 0;
}
