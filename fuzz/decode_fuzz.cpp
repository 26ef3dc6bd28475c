// `tavix decode` on arbitrary bytes, through the entry point the tool shares.
//
// Decode returns 0 or 1 and never throws. On 1 it writes exactly one message,
// naming the capture. On 0 the JSON it writes encodes to a capture that
// decodes to the same JSON and the same text dumps. The raw form is the
// library's dump of each record, the text form that dump shown as every byte
// is (but where a zero byte cuts a string), and items agrees with decode on
// the status and the message.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tavixcli.h"
#include "tavixfields.h"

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

// Whether a string of `record` holds a zero byte, where the library's dump
// stops and the text form goes on.
bool HoldsAZero(TavXlateAssignmentData& record) {
  bool any = false;
  tavixfields::EachString(tavixfields::RecordField(), &record, [&any](const TavString& s) {
    any = any || (!s.IsNull() && std::memchr(s.C_str(), '\0', s.Length()) != nullptr);
  });
  return any;
}

// The raw form is the library's dump of each record decoded, one a line; the
// text form each dump shown, but where a zero byte cuts a string.
void CheckTheDumps(const std::vector<unsigned char>& capture, const std::string& raw,
                   const std::string& text) {
  const std::size_t records = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  TavStream stream(capture.data(), capture.size());
  std::string dumps;
  std::size_t line = 0;
  for (std::size_t i = 0; i < records; ++i) {
    TavXlateAssignmentData record;
    stream >> record;
    std::ostringstream dump;
    dump << record;
    dumps += dump.str() + "\n";
    const std::size_t end = text.find('\n', line);
    if (!HoldsAZero(record)) {
      tavfuzz::Check(text.compare(line, end - line, tavixcli::Shown(dump.str())) == 0,
                     "the text form is not the raw dump shown", dump.str() + text);
    }
    line = end + 1;
  }
  tavfuzz::Check(raw == dumps, "the raw form is not the library's dump", raw + dumps);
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
  CheckTheDumps(capture, raw, text);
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
