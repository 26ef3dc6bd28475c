// tavixres_json and tavix: the description of a record's fields, and the
// texts messages make of them.
#include "tavjfield.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>

namespace tavjson {

namespace {

// An OID is exactly its 16 bytes, copied as they are.
static_assert(sizeof(TavOID) == kOidSize && std::is_trivially_copyable<TavOID>::value,
              "an OID is its bytes");
void SetOid(TavOID& oid, const std::string* bytes) { std::memcpy(&oid, bytes->data(), kOidSize); }

std::int32_t Signed(const Value& v) { return static_cast<std::int32_t>(v.number); }
std::uint32_t Unsigned(const Value& v) { return static_cast<std::uint32_t>(v.number); }
std::int16_t Level(const Value& v) { return static_cast<std::int16_t>(v.number); }

const Field kPathFields[] = {
    {"name", Form::String, nullptr, 0,
     [](RecordBuild& b, const Value& v) { SetBytes(b.name, v.bytes); }},
    {"systemGroup", Form::String, nullptr, 0,
     [](RecordBuild& b, const Value& v) { SetBytes(b.systemGroup, v.bytes); }},
    {"type", Form::Signed, nullptr, 0, [](RecordBuild& b, const Value& v) { b.type = Signed(v); }},
    {"link", Form::Signed, nullptr, 0, [](RecordBuild& b, const Value& v) { b.link = Signed(v); }},
    {"closureType", Form::Signed, nullptr, 0,
     [](RecordBuild& b, const Value& v) { b.closureType = Signed(v); }},
    {"memberID", Form::Unsigned, nullptr, 0,
     [](RecordBuild& b, const Value& v) { b.memberID = Unsigned(v); }},
};

void AppendPath(RecordBuild& b, const Value&) {
  b.record->resolutionData.AddPath(
      TavPath(b.name, b.systemGroup, static_cast<TavEntityType::Type>(b.type),
              static_cast<TavLinkType::Type>(b.link), static_cast<TavClosure::Type>(b.closureType),
              b.memberID));
}

const Field kResolutionData[] = {
    {"qType", Form::Unsigned, nullptr, 0,
     [](RecordBuild& b, const Value& v) { b.record->resolutionData.qType = Unsigned(v); }},
    {"paths", Form::Sequence, kPathFields, std::size(kPathFields), AppendPath},
    {"lowerLevel", Form::Level, nullptr, 0,
     [](RecordBuild& b, const Value& v) { b.record->resolutionData.lowerLevel = Level(v); }},
    {"upperLevel", Form::Level, nullptr, 0,
     [](RecordBuild& b, const Value& v) { b.record->resolutionData.upperLevel = Level(v); }},
    {"lowerLevelMember", Form::Unsigned, nullptr, 0,
     [](RecordBuild& b, const Value& v) {
       b.record->resolutionData.lowerLevelMember = Unsigned(v);
     }},
    {"upperLevelMember", Form::Unsigned, nullptr, 0,
     [](RecordBuild& b, const Value& v) {
       b.record->resolutionData.upperLevelMember = Unsigned(v);
     }},
};

const Field kAtid[] = {
    {"oid", Form::Oid, nullptr, 0,
     [](RecordBuild& b, const Value& v) { SetOid(b.record->activityKey.atid.oid, v.bytes); }},
    {"number", Form::Signed, nullptr, 0,
     [](RecordBuild& b, const Value& v) { b.record->activityKey.atid.number = Signed(v); }},
};

const Field kBiid[] = {
    {"oid1", Form::Oid, nullptr, 0,
     [](RecordBuild& b, const Value& v) { SetOid(b.record->activityKey.biid.oid1, v.bytes); }},
    {"oid2", Form::Oid, nullptr, 0,
     [](RecordBuild& b, const Value& v) { SetOid(b.record->activityKey.biid.oid2, v.bytes); }},
};

const Field kActivityKey[] = {
    {"fullName", Form::String, nullptr, 0,
     [](RecordBuild& b, const Value& v) { SetBytes(b.record->activityKey.fullName, v.bytes); }},
    {"atid", Form::Object, kAtid, std::size(kAtid)},
    {"block", Form::Signed, nullptr, 0,
     [](RecordBuild& b, const Value& v) { b.record->activityKey.block = Signed(v); }},
    {"biid", Form::Object, kBiid, std::size(kBiid)},
    {"kind", Form::Signed, nullptr, 0,
     [](RecordBuild& b, const Value& v) {
       b.record->activityKey.kind = static_cast<TavActImplKind::Type>(Signed(v));
     }},
};

// The record's `strings` never travel, so they have no field.
const Field kRecordMembers[] = {
    {"resolutionData", Form::Object, kResolutionData, std::size(kResolutionData)},
    {"activityKey", Form::Object, kActivityKey, std::size(kActivityKey)},
};

const Field kRecord{"", Form::Object, kRecordMembers, std::size(kRecordMembers)};

constexpr std::size_t kShown = 64;

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

}  // namespace

const Field& RecordField() { return kRecord; }

// Bytes with a zero among them cannot go in as a zero-terminated text: a text
// of their length without the zeros goes in, and the zeros are put back.
void SetBytes(TavString& s, const std::string* bytes) {
  if (bytes == nullptr) {
    s.SetNull();
  } else if (bytes->find('\0') == std::string::npos) {
    s = bytes->c_str();
  } else {
    std::string filler = *bytes;
    std::replace(filler.begin(), filler.end(), '\0', 'x');
    s = filler.c_str();
    std::memcpy(static_cast<TavBinary&>(s).Data(), bytes->data(), bytes->size());
  }
}

std::string TooMany(const Field& sequence, std::uint64_t count) {
  // The one sequence that travels is the path list.
  if (&sequence != &kResolutionData[1] || count <= TavPathList::max_size()) return {};
  return "more than " + std::to_string(TavPathList::max_size()) + " " + sequence.name;
}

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
    if (characters == kShown) cut = i;
    ++characters;
  }
  if (characters <= kShown) return text;
  return text.substr(0, cut) + "\xe2\x80\xa6 (" + std::to_string(characters) + " characters)";
}

}  // namespace tavjson
