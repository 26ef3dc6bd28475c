// tavixcli: the description of a record's fields, and the texts messages
// make of them.
#include <cstring>
#include <limits>
#include <string>

#include "tavixcapture.h"

namespace tavixcli {

namespace {

// The child count of a composite field comes from std::size of its table, so a new row is counted
// without a second edit. A table has to be defined before the one that points to it.
const Field kPathFields[] = {
    {"name", Form::String, nullptr, 0},        {"systemGroup", Form::String, nullptr, 0},
    {"type", Form::Signed, nullptr, 0},        {"link", Form::Signed, nullptr, 0},
    {"closureType", Form::Signed, nullptr, 0}, {"memberID", Form::Unsigned, nullptr, 0},
};

// The path list must stay at index 1: TooMany recognises it by the address of that element, not by
// name.
const Field kResolutionData[] = {
    {"qType", Form::Unsigned, nullptr, 0},
    {"paths", Form::Sequence, kPathFields, std::size(kPathFields)},
    {"lowerLevel", Form::Level, nullptr, 0},
    {"upperLevel", Form::Level, nullptr, 0},
    {"lowerLevelMember", Form::Unsigned, nullptr, 0},
    {"upperLevelMember", Form::Unsigned, nullptr, 0},
};

const Field kAtid[] = {
    {"oid", Form::Oid, nullptr, 0},
    {"number", Form::Signed, nullptr, 0},
};

const Field kBiid[] = {
    {"oid1", Form::Oid, nullptr, 0},
    {"oid2", Form::Oid, nullptr, 0},
};

const Field kActivityKey[] = {
    {"fullName", Form::String, nullptr, 0}, {"atid", Form::Object, kAtid, std::size(kAtid)},
    {"block", Form::Signed, nullptr, 0},    {"biid", Form::Object, kBiid, std::size(kBiid)},
    {"kind", Form::Signed, nullptr, 0},
};

// The record's `strings` never travel, so they have no field.
const Field kRecordMembers[] = {
    {"resolutionData", Form::Object, kResolutionData, std::size(kResolutionData)},
    {"activityKey", Form::Object, kActivityKey, std::size(kActivityKey)},
};

const Field kRecord{"", Form::Object, kRecordMembers, std::size(kRecordMembers)};

constexpr std::size_t kShown = 64;

// Tests for the bit pattern 10xxxxxx, which marks the second and later bytes of a UTF-8 character.
// Of the ellipsis bytes e2 80 a6, the first gives false and the other two true.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

}  // namespace

const Field& RecordField() { return kRecord; }

// An empty result means the count is acceptable; a count equal to max_size() still passes.
std::string TooMany(const Field& sequence, std::uint64_t count) {
  // The one sequence that travels is the path list.
  if (&sequence != &kResolutionData[1] || count <= TavPathList::max_size()) return {};
  return "more than " + std::to_string(TavPathList::max_size()) + " " + sequence.name;
}

// Same convention as TooMany: empty means acceptable. The limit is 4294967294, so a length of
// 4294967295 is the first to be refused.
std::string TooLong(std::uint64_t length) {
  // A string holds its bytes and a zero after them in 32 bits of room.
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max() - 1;
  if (length <= kMost) return {};
  return "a string of " + std::to_string(length) + " bytes, longer than a string can be (" +
         std::to_string(kMost) + " bytes)";
}

std::string FieldPath::Text(const std::string* key) const {
  std::string text;
  for (std::size_t i = 0; i < _depth; ++i) {
    const Step& step = _steps[i];
    // The dot depends on the text so far, not on the index, so a leading step with an empty name,
    // as kRecord has, adds no stray dot. A finished path reads like resolutionData.paths[2].name.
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

// Writes exactly 2 * n characters and no terminating zero, high half of the byte first: 0xaf
// becomes "af". The caller provides the room.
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

std::string Clipped(const std::string& text) {
  std::size_t characters = 0;
  std::size_t cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsContinuation(text[i])) continue;
    // Reached only at the first byte of a character, so the cut falls before the 65th one and
    // never splits a multi-byte sequence. Counting goes on to the end because the message gives
    // the total.
    if (characters == kShown) cut = i;
    ++characters;
  }
  if (characters <= kShown) return text;
  return text.substr(0, cut) + "\xe2\x80\xa6 (" + std::to_string(characters) + " characters)";
}

}  // namespace tavixcli
