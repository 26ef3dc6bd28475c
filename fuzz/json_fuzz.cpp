// tavixres_json's reader on arbitrary text.
//
// The reader hands out records or throws one TavJsonError, whose message is
// one line and whose place lies within the text; it never throws anything
// else. Every record it hands out is written again, and that text reads back
// to the same record and the same text. The reader over the text in memory
// reads what it reads over a stream, records and error alike, whether the
// stream's buffer gives the whole text at once or a few bytes at a time. A
// text read whole reads the same with runs of blanks put between its tokens,
// runs around the reader's 64 KiB pieces among them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tavixres_json.h"
#include "tavtest_pieces.h"

namespace {

// The round-trip oracle of one record read from hostile text.
void CheckRecord(const TavXlateAssignmentData& record) {
  const std::string text = TavJsonText(record);
  TavXlateAssignmentData again;
  try {
    again = TavJsonParse(text);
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

// The records of `text` through `reader`, each as its wire bytes; false
// when the text is refused, with the error's message in `error`.
bool ReadAll(TavJsonReader& reader, std::vector<std::vector<unsigned char>>& records,
             std::string* error = nullptr) {
  TavXlateAssignmentData record;
  try {
    while (reader.Next(record)) records.push_back(tavfuzz::Wire(record));
  } catch (const TavJsonError& e) {
    if (error != nullptr) *error = e.what();
    return false;
  }
  return true;
}

bool ReadAll(const std::string& text, std::vector<std::vector<unsigned char>>& records,
             std::string* error = nullptr) {
  std::istringstream in(text);
  TavJsonReader reader(in);
  return ReadAll(reader, records, error);
}

// The reader over memory reads what it reads over a stream, records and
// the whole message alike: through a std::istringstream, whose buffer hands
// over the whole text at once (the reader then takes it in its own 64 KiB
// pieces), and through pieces of 1 to 7 bytes, the size chosen by the text's
// bytes.
void CheckMemoryReadsAsAStream(const std::string& text) {
  std::vector<std::vector<unsigned char>> memory;
  std::string memoryError;
  TavJsonReader reader{std::string_view(text)};
  const bool memoryRead = ReadAll(reader, memory, &memoryError);
  std::vector<std::vector<unsigned char>> stream;
  std::string streamError;
  const bool streamRead = ReadAll(text, stream, &streamError);
  tavfuzz::Check(streamRead == memoryRead && stream == memory && streamError == memoryError,
                 "the reader over memory reads otherwise than over a stream",
                 streamError + "\n" + memoryError);
  std::size_t hash = 0;
  for (const char c : text) hash = hash * 31 + static_cast<unsigned char>(c);
  tavtest::PieceBuffer pieces(text, 1 + hash % 7);
  std::istream in(&pieces);
  TavJsonReader piecesReader(in);
  std::vector<std::vector<unsigned char>> piece;
  std::string pieceError;
  const bool pieceRead = ReadAll(piecesReader, piece, &pieceError);
  tavfuzz::Check(
      pieceRead == memoryRead && piece == memory && pieceError == memoryError,
      "the reader over memory reads otherwise than over a stream of small pieces",
      std::to_string(1 + hash % 7) + " bytes a piece\n" + pieceError + "\n" + memoryError);
}

// `text`, read whole, with runs of blanks between its tokens: just before
// or after each of {}[]:, and before the first line end, outside a string,
// the places and the runs chosen by the text's own bytes.
std::string Spread(const std::string& text) {
  static const std::size_t kLengths[] = {1, 3, 4095, 4096, 4097, 65535, 65537};
  std::size_t hash = 0;
  for (const char c : text) hash = hash * 31 + static_cast<unsigned char>(c);
  int longRuns = 0;
  // Now and then a run, two of the long ones at most, so that a text stays
  // small.
  auto blanks = [&](std::string& spread) {
    hash = hash * 5 + 3;
    if (hash % 3 != 0) return;
    std::size_t n = kLengths[hash / 3 % (sizeof kLengths / sizeof kLengths[0])];
    if (n > 3 && ++longRuns > 2) n = 2;
    for (std::size_t i = 0; i < n; ++i) spread += " \t\r\n"[(hash + i * i) % 4];
  };
  std::string spread;
  bool string = false;
  bool escaped = false;
  bool lineEnd = false;
  for (const char c : text) {
    const bool token = !string && c != '\0' && std::strchr("{}[]:,", c) != nullptr;
    if (!string && c == '\n' && !lineEnd) {
      // The first line end: a run of 4096 or 4097 blanks before it.
      lineEnd = true;
      spread.append(4096 + hash % 2, hash / 2 % 2 == 0 ? ' ' : '\t');
    }
    if (token) blanks(spread);
    spread += c;
    if (string) {
      string = escaped || c != '"';
      escaped = !escaped && c == '\\';
    } else {
      string = c == '"';
    }
    if (token) blanks(spread);
  }
  return spread;
}

void CheckBlanksChangeNothing(const std::string& text) {
  std::vector<std::vector<unsigned char>> records;
  if (!ReadAll(text, records)) return;
  const std::string spread = Spread(text);
  std::vector<std::vector<unsigned char>> again;
  tavfuzz::Check(ReadAll(spread, again), "blanks between the tokens make a text refused", spread);
  tavfuzz::Check(again == records, "blanks between the tokens change the records read", spread);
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
    CheckRecord(TavJsonParse(text));
  } catch (const TavJsonError& e) {
    CheckError(e, lines);
  }
  CheckMemoryReadsAsAStream(text);
  CheckBlanksChangeNothing(text);
  tavfuzz::CheckNoContractReports(others);
  return 0;
}
