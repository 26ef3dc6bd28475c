// tavixres_json's reader on arbitrary text.
//
// The reader hands out records or throws one TavJsonError, whose message is
// one line and whose place lies within the text; it never throws anything
// else. Every record it hands out is written again, and that text reads back
// to the same record and the same text.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "tavixres_json.h"

namespace {

// The round-trip oracle of one record read from hostile text.
void CheckRecord(const TavXlateAssignmentData& record) {
  const std::string text = TavJsonText(record);
  TavXlateAssignmentData again;
  try {
    again = TavJsonRecord(text);
  } catch (const TavJsonError& e) {
    tavfuzz::Fail("the JSON written for a record does not read back", e.what() + ("\n" + text));
  }
  tavfuzz::Check(tavfuzz::Wire(again) == tavfuzz::Wire(record),
                 "the record read back differs from the one written", text);
  tavfuzz::Check(TavJsonText(again) == text, "the record read back writes another text", text);
}

void CheckError(const TavJsonError& e, std::size_t lines) {
  const std::string what = e.what();
  tavfuzz::Check(what.find('\n') == std::string::npos, "an error of more than one line", what);
  tavfuzz::Check(e.Line() >= 1 && e.Line() <= lines && e.Column() >= 1,
                 "an error placed outside the text", what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const unsigned long others = tavfuzz::Sink().others;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  std::istringstream in(text);
  TavJsonReader reader(in);
  TavXlateAssignmentData record;
  try {
    while (reader.Next(record)) CheckRecord(record);
  } catch (const TavJsonError& e) {
    CheckError(e, lines);
  }
  // One object alone reads as the reader reads it.
  try {
    CheckRecord(TavJsonRecord(text));
  } catch (const TavJsonError& e) {
    CheckError(e, lines);
  }
  tavfuzz::CheckNoContractReports(others);
  return 0;
}
