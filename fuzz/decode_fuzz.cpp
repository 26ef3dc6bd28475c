// `tavix decode` on arbitrary bytes, through the entry point the tool shares.
//
// Decode returns 0 or 1 and never throws. On 1 it writes exactly one message,
// naming the capture. On 0 the JSON it writes encodes to a capture that
// decodes to the same JSON and the same text dumps. The text form is the raw
// dump with its control bytes and backslashes escaped, and items agrees with
// decode on the status and the message.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tavixcli.h"

namespace {

constexpr char kName[] = "fuzz.tav";

int Decode(const std::vector<unsigned char>& capture, tavixcli::DecodeForm form, std::string& out,
           std::string& err) {
  tavixcli::MemoryInput in(kName, capture.data(), capture.size());
  out.clear();
  tavixcli::StringOutput o(out);
  std::ostringstream e;
  const int status = tavixcli::Decode(in, form, o, e);
  err = e.str();
  tavfuzz::Check(status == 0 || status == 1, "decode returned neither 0 nor 1");
  if (status == 0) tavfuzz::Check(err.empty(), "decode succeeded with a message", err);
  if (status == 1) tavfuzz::CheckOneMessage(err, kName);
  return status;
}

int Decode(const std::vector<unsigned char>& capture, bool json, std::string& out,
           std::string& err) {
  return Decode(capture, json ? tavixcli::DecodeForm::Json : tavixcli::DecodeForm::Text, out, err);
}

// `bytes` with the text form's escapes, line ends included: the text form
// of a capture, so escaped, is the raw form escaped.
std::string Escaped(const std::string& raw) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (const char ch : raw) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      text += "\\\\";
    } else if (c < 0x20 || c == 0x7f) {
      text += {'\\', 'x', kHex[c >> 4], kHex[c & 0xf]};
    } else {
      text += ch;
    }
  }
  return text;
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
  std::string raw, rawErr;
  tavfuzz::Check(
      Decode(capture, tavixcli::DecodeForm::Raw, raw, rawErr) == status && rawErr == textErr,
      "decode and decode --raw disagree");
  std::string lines = text;  // its only line ends end records
  for (std::size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at))
    lines.replace(at, 1, "\\x0a");
  tavfuzz::Check(Escaped(raw) == lines, "the text form is not the raw dump escaped", raw + text);
  std::ostringstream items, itemsErr;
  tavfuzz::Check(tavixcli::Items(kName, capture, items, itemsErr) == status,
                 "items and decode disagree on the status");
  tavfuzz::Check(itemsErr.str() == textErr, "items and decode give different messages",
                 itemsErr.str() + textErr);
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
