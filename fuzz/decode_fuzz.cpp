// `tavix decode` on arbitrary bytes, through the entry point the tool shares.
//
// Decode returns 0 or 1 and never throws. On 1 it writes exactly one message,
// naming the capture. On 0 the JSON it writes encodes to a capture that
// decodes to the same JSON and the same text dumps.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tavixcli.h"

namespace {

constexpr char kName[] = "fuzz.tav";

int Decode(const std::vector<unsigned char>& capture, bool json, std::string& out,
           std::string& err) {
  std::ostringstream o, e;
  const int status = tavixcli::Decode(kName, capture, json, o, e);
  out = o.str();
  err = e.str();
  tavfuzz::Check(status == 0 || status == 1, "decode returned neither 0 nor 1");
  if (status == 0) tavfuzz::Check(err.empty(), "decode succeeded with a message", err);
  if (status == 1) tavfuzz::CheckOneMessage(err, kName);
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const unsigned long others = tavfuzz::Sink().others;
  const std::vector<unsigned char> capture(data, data + size);
  std::string text, textErr, json, jsonErr;
  const int status = Decode(capture, false, text, textErr);
  tavfuzz::Check(Decode(capture, true, json, jsonErr) == status,
                 "decode and decode --json disagree on the status");
  tavfuzz::Check(textErr == jsonErr, "decode and decode --json give different messages");
  if (status == 0) {
    std::vector<unsigned char> again;
    std::ostringstream err;
    tavfuzz::Check(tavixcli::Encode("fuzz.json", json, again, err) == 0,
                   "the JSON of a decoded capture does not encode", err.str());
    std::string text2, err2, json2;
    tavfuzz::Check(Decode(again, true, json2, err2) == 0, "the re-encoded capture does not decode");
    tavfuzz::Check(json2 == json, "the re-encoded capture decodes to other JSON", json + json2);
    tavfuzz::Check(Decode(again, false, text2, err2) == 0 && text2 == text,
                   "the re-encoded capture dumps differently", text + text2);
  }
  tavfuzz::CheckNoContractReports(others);
  return 0;
}
