// tavixres_json and tavix: the texts messages make of a record's fields.
#include "tavjfield.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace tavjson {

namespace {

// Counted in characters, not bytes; see Clipped.
constexpr std::size_t kShown = 64;

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

}  // namespace

// Bytes with a zero among them cannot go in as a zero-terminated text: a text
// of their length without the zeros goes in, and the zeros are put back.
void SetBytes(TavString& s, const std::string* bytes) {
  // A null pointer makes the null string, while an empty one takes the next branch and becomes "",
  // so the two stay distinct.
  if (bytes == nullptr) {
    s.SetNull();
  } else if (bytes->find('\0') == std::string::npos) {
    s = bytes->c_str();
  } else {
    // For the three bytes 'a', 0, 'b' the filler is "axb": assigning it gives `s` length 3, and
    // the copy then puts the zero back over the 'x'.
    std::string filler = *bytes;
    std::replace(filler.begin(), filler.end(), '\0', 'x');
    s = filler.c_str();
    std::memcpy(static_cast<TavBinary&>(s).Data(), bytes->data(), bytes->size());
  }
}

std::string TooMany(const Field& sequence, std::uint64_t count) {
  if (sequence.form != Form::Sequence || count <= sequence.most) return {};
  return "more than " + std::to_string(sequence.most) + " " + sequence.name;
}

std::string TooLong(std::uint64_t length) {
  // A string holds its bytes and a zero after them in 32 bits of room.
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max() - 1;
  // kMost is 4294967294, which with the closing zero makes 4294967295, the largest 32-bit value.
  if (length <= kMost) return {};
  return "a string of " + std::to_string(length) + " bytes, longer than a string can be (" +
         std::to_string(kMost) + " bytes)";
}

std::string TooWide(std::int64_t level) {
  if (level >= std::numeric_limits<std::int16_t>::min() &&
      level <= std::numeric_limits<std::int16_t>::max())
    return {};
  return "the level " + std::to_string(level) + " does not fit in 16 bits";
}

// Steps resolutionData and paths with element 0, plus the key "memberID", give
// "resolutionData.paths[0].memberID". The key goes in as it is, neither escaped nor clipped.
std::string FieldPath::Text(const std::string* key) const {
  std::string text;
  for (std::size_t i = 0; i < _depth; ++i) {
    const Step& step = _steps[i];
    if (!text.empty()) text += '.';
    text += step.field->name;
    if (step.element != kNone) text += "[" + std::to_string(step.element) + "]";
    if (step.count) text += " (count)";
  }
  if (key != nullptr) {
    if (!text.empty()) text += '.';
    text += *key;
  }
  return text;
}

// `digits` needs room for 2 * n characters; no closing zero is written.
void HexDigits(const unsigned char* p, std::size_t n, char* digits) {
  static const char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < n; ++i) {
    digits[2 * i] = kHex[p[i] >> 4];
    digits[2 * i + 1] = kHex[p[i] & 0xf];
  }
}

std::string HexBytes(const unsigned char* p, std::size_t n) {
  std::string hex(2 * n, '0');
  HexDigits(p, n, &hex[0]);
  return hex;
}

// Expects UTF-8 and counts the bytes that begin a character, so a cut never splits one. Text of
// exactly 64 characters comes back unchanged.
std::string Clipped(const std::string& text) {
  std::size_t characters = 0;
  std::size_t cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsContinuation(text[i])) continue;
    // True at the 65th character, whose first byte is where the text is cut; counting goes on
    // because the message gives the full total.
    if (characters == kShown) cut = i;
    ++characters;
  }
  if (characters <= kShown) return text;
  return text.substr(0, cut) + "\xe2\x80\xa6 (" + std::to_string(characters) + " characters)";
}

}  // namespace tavjson
