// The records' JSON form: tavixres_json's writer and reader beside
// protobuf's own JSON mapping (MessageToJsonString, JsonStringToMessage) on
// the same content, the message with string fields, and the reader beside
// two JSON parsers that fill the same record from the same text: simdjson's
// On-Demand interface and RapidJSON's SAX reader.
//
// Each peer reads as tavixres_json does as far as its parser lets it: UTF-8
// checked, every number an exact integer in its member's range, every key
// known and present once, strings null, text or {"hex": ...}, OIDs 32
// hexadecimal digits. The fields come from the records' description
// (tavixfields.h), which tavixres_json walks too. Before timing, each peer's
// record must be tavixres_json's own, byte for byte, and each peer must refuse
// a table of texts that tavixres_json refuses.
#include <google/protobuf/util/json_util.h>
#include <rapidjson/reader.h>
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench.h"
#include "record_proto3.pb.h"
#include "tavixfields.h"
#include "tavixres_json.h"

namespace bench {
namespace {

using tavixfields::Field;
using tavixfields::Form;

// ---- tavixres_json and protobuf -------------------------------------------

// Both write into a string kept across iterations.
void TavixresJsonWrite(benchmark::State& state, const TavXlateAssignmentData& record) {
  std::string text;
  if (!SameOnWire(TavJsonParse(TavJsonText(record)), record)) {
    state.SkipWithError("tavixres_json round trip failed");
    return;
  }
  for (auto _ : state) {
    text.clear();
    TavJsonAppend(text, record);
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}

void ProtobufJsonWrite(benchmark::State& state, const TavXlateAssignmentData& record) {
  // Converted ahead of the loop, so that only the JSON writing is timed.
  const auto message = ToProto<tavbench::XlateAssignment>(record);
  std::string text;
  for (auto _ : state) {
    text.clear();
    const bool ok = google::protobuf::util::MessageToJsonString(message, &text).ok();
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}

// The readers read the text of one record into a new record or message.
void TavixresJsonRead(benchmark::State& state, const TavXlateAssignmentData& record) {
  const std::string text = TavJsonText(record);
  for (auto _ : state) {
    TavXlateAssignmentData read = TavJsonParse(text);
    benchmark::DoNotOptimize(read);
  }
}

void ProtobufJsonRead(benchmark::State& state, const TavXlateAssignmentData& record) {
  std::string text;
  // Writing the input is untimed set-up; without a text there is nothing to read, so the benchmark
  // is skipped with an error.
  if (!google::protobuf::util::MessageToJsonString(ToProto<tavbench::XlateAssignment>(record),
                                                   &text)
           .ok()) {
    state.SkipWithError("protobuf's JSON failed");
    return;
  }
  for (auto _ : state) {
    tavbench::XlateAssignment message;
    const bool ok = google::protobuf::util::JsonStringToMessage(text, &message).ok();
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(message);
  }
}

// ---- what both peers share ---------------------------------------------------

// The object {"hex": "<digits>"} that stands for a string of bytes that are
// not UTF-8; its member named as the description names its fields.
constexpr Field kHexMembers[] = {tavixfields::detail::Named("hex", Form::String)};
constexpr Field kHexObject = tavixfields::Root<TavString>(kHexMembers);

// The members of one object seen so far. The writer puts them in the
// description's order, so the search for a key starts after the last one.
class Seen {
 public:
  Seen() = default;
  explicit Seen(const Field& object) : _object(&object) {}

  /// The member named `key`, or null when there is none or it came already.
  const Field* Take(std::string_view key) {
    for (std::size_t n = 0, i = _next; n < _object->count; ++n, ++i) {
      if (i == _object->count) i = 0;
      if (!IsKey(_object->members[i], key)) continue;
      if ((_bits & 1u << i) != 0) return nullptr;
      _bits |= 1u << i;
      _next = i + 1;
      return &_object->members[i];
    }
    return nullptr;
  }
  /// Whether every member came.
  bool Whole() const { return _bits == (1u << _object->count) - 1; }

 private:
  // Whether `key` is the member's name: its JSON key `,"name":` less the
  // four bytes around the name, which gives its length without measuring.
  static bool IsKey(const Field& member, std::string_view key) {
    if (member.keyLength != key.size() + 4) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
      if (member.key[2 + i] != key[i]) return false;
    }
    return true;
  }

  const Field* _object = nullptr;
  std::uint32_t _bits = 0;
  std::size_t _next = 0;
};

bool InRange(Form form, std::int64_t value) {
  switch (form) {
    case Form::Unsigned:
      return value >= 0 && value <= INT64_C(4294967295);
    case Form::Signed:
      return value >= INT32_MIN && value <= INT32_MAX;
    case Form::Level:
      return value >= INT16_MIN && value <= INT16_MAX;
    default:
      return false;
  }
}

bool IsNumber(Form form) {
  return form == Form::Unsigned || form == Form::Signed || form == Form::Level;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes that `digits` spell, two digits a byte, into `bytes`; false when
// a digit is not hexadecimal or the last has no pair.
bool FromHex(std::string_view digits, char* bytes) {
  if (digits.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int hi = HexDigit(digits[i]);
    const int lo = HexDigit(digits[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i / 2] = static_cast<char>(hi << 4 | lo);
  }
  return true;
}

// An OID member from its 32 digits.
bool SetOid(void* oid, std::string_view digits) {
  char bytes[tavixfields::kOidSize];
  if (digits.size() != 2 * sizeof bytes || !FromHex(digits, bytes)) return false;
  std::memcpy(oid, bytes, sizeof bytes);
  return true;
}

// Sets `s` to the `size` bytes at `bytes`, after which a zero byte must
// follow, as the JSON library sets a string.
using tavixfields::SetBytes;

// The same from bytes that no zero byte follows, through `room`.
void SetBytes(TavString& s, std::string_view bytes, std::string& room) {
  room.assign(bytes);
  SetBytes(s, room.c_str(), room.size());
}

// A string member from the digits of {"hex": ...}, through `room`.
bool SetHex(TavString& s, std::string_view digits, std::string& room) {
  room.resize(digits.size() / 2);
  if (!FromHex(digits, room.data())) return false;
  SetBytes(s, room.c_str(), room.size());
  return true;
}

// ---- simdjson On-Demand ------------------------------------------------------

namespace od = simdjson::ondemand;

// Reads one record from a padded copy of its text, kept with the parser and
// its buffers across reads.
class SimdjsonPeer {
 public:
  static constexpr bool kRefusesLowSurrogate = true;

  explicit SimdjsonPeer(const std::string& text) : _text(text) {}

  /// Fills `record`, a new one; false when the text is not a record's.
  bool Read(TavXlateAssignmentData& record) {
    od::document doc;
    od::object root;
    return !_parser.iterate(_text).get(doc) && !doc.get_object().get(root) &&
           !ReadObject(root, tavixfields::RecordField(), &record) && AtEnd(doc);
  }

 private:
  // Whether the text ends after the record (simdjson 3.0.1's documents have
  // no at_end(): a location past the end is out of bounds).
  static bool AtEnd(od::document& doc) {
    return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
  }

  simdjson::error_code ReadObject(od::object members, const Field& object, void* target) {
    Seen seen(object);
    for (auto member : members) {
      std::string_view key;
      od::value value;
      if (auto e = member.unescaped_key().get(key)) return e;
      const Field* field = seen.Take(key);
      if (field == nullptr) return simdjson::NO_SUCH_FIELD;
      if (auto e = member.value().get(value)) return e;
      if (auto e = ReadValue(value, *field, target)) return e;
    }
    return seen.Whole() ? simdjson::SUCCESS : simdjson::NO_SUCH_FIELD;
  }

  simdjson::error_code ReadValue(od::value value, const Field& field, void* object) {
    switch (field.form) {
      case Form::Unsigned:
      case Form::Signed:
      case Form::Level: {
        std::int64_t number = 0;
        if (auto e = value.get_int64().get(number)) return e;
        if (!InRange(field.form, number)) return simdjson::NUMBER_OUT_OF_RANGE;
        field.set(object, number);
        return simdjson::SUCCESS;
      }
      case Form::String:
        return ReadString(value, *static_cast<TavString*>(field.At(object)));
      case Form::Oid: {
        std::string_view digits;
        if (auto e = value.get_string().get(digits)) return e;
        return SetOid(field.At(object), digits) ? simdjson::SUCCESS : simdjson::INCORRECT_TYPE;
      }
      case Form::Object: {
        od::object members;
        if (auto e = value.get_object().get(members)) return e;
        return ReadObject(members, field, field.At(object));
      }
      case Form::Sequence: {
        od::array elements;
        if (auto e = value.get_array().get(elements)) return e;
        void* const sequence = field.At(object);
        for (auto found : elements) {
          od::object members;
          if (auto e = found.get_object().get(members)) return e;
          if (field.size(sequence) >= field.most) return simdjson::CAPACITY;
          if (auto e = ReadObject(members, field, field.append(sequence))) return e;
        }
        return simdjson::SUCCESS;
      }
    }
    return simdjson::INCORRECT_TYPE;
  }

  simdjson::error_code ReadString(od::value value, TavString& s) {
    od::json_type type;
    if (auto e = value.type().get(type)) return e;
    if (type == od::json_type::null) {
      bool null = false;
      if (auto e = value.is_null().get(null)) return e;
      if (!null) return simdjson::N_ATOM_ERROR;
      s.SetNull();
      return simdjson::SUCCESS;
    }
    if (type == od::json_type::object) {
      od::object members;
      if (auto e = value.get_object().get(members)) return e;
      Seen seen(kHexObject);
      for (auto member : members) {
        std::string_view key;
        std::string_view digits;
        if (auto e = member.unescaped_key().get(key)) return e;
        if (seen.Take(key) == nullptr) return simdjson::NO_SUCH_FIELD;
        if (auto e = member.value().get_string().get(digits)) return e;
        if (!SetHex(s, digits, _room)) return simdjson::INCORRECT_TYPE;
      }
      return seen.Whole() ? simdjson::SUCCESS : simdjson::NO_SUCH_FIELD;
    }
    std::string_view bytes;
    if (auto e = value.get_string().get(bytes)) return e;
    SetBytes(s, bytes, _room);
    return simdjson::SUCCESS;
  }

  simdjson::padded_string _text;
  od::parser _parser;
  std::string _room;  // a string's bytes with a zero after them
};

// ---- RapidJSON SAX -----------------------------------------------------------

// Reads one record with a RapidJSON reader kept across reads, whose events
// fill the record as they come. RapidJSON's string stream ends at the first
// zero byte, so the read must also have consumed the whole text.
class RapidjsonPeer {
 public:
  // RapidJSON 1.1.0 takes "\udc00" alone, and hands on its three bytes,
  // which are not UTF-8; its check of the encoding sees only the text's own.
  static constexpr bool kRefusesLowSurrogate = false;

  explicit RapidjsonPeer(const std::string& text) : _text(text) {}

  /// Fills `record`, a new one; false when the text is not a record's.
  bool Read(TavXlateAssignmentData& record) {
    Handler handler(record, _room);
    rapidjson::StringStream in(_text.c_str());
    return !_reader.Parse<rapidjson::kParseValidateEncodingFlag>(in, handler).IsError() &&
           in.Tell() == _text.size();
  }

 private:
  // Every event returns false, which stops the parse, once the text is no
  // record's.
  class Handler {
   public:
    Handler(TavXlateAssignmentData& record, std::string& room) : _record(record), _room(room) {}

    bool Null() {
      const Field* field = Take();
      if (field == nullptr || field->form != Form::String) return false;
      static_cast<TavString*>(field->At(Top().object))->SetNull();
      return true;
    }
    bool Bool(bool) { return false; }
    bool Int(int value) { return Number(value); }
    bool Uint(unsigned value) { return Number(value); }
    bool Int64(std::int64_t value) { return Number(value); }
    bool Uint64(std::uint64_t value) {
      return value <= INT64_MAX && Number(static_cast<std::int64_t>(value));
    }
    bool Double(double) { return false; }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
    // RapidJSON puts a zero byte after a string's `length` bytes.
    bool String(const char* text, rapidjson::SizeType length, bool) {
      if (_depth == 0) return false;
      Level& top = Top();
      if (top.kind == Level::Hex) {
        top.pending = nullptr;
        return SetHex(*static_cast<TavString*>(top.object), {text, length}, _room);
      }
      const Field* field = Take();
      if (field == nullptr) return false;
      if (field->form == Form::Oid) return SetOid(field->At(top.object), {text, length});
      if (field->form != Form::String) return false;
      SetBytes(*static_cast<TavString*>(field->At(top.object)), text, length);
      return true;
    }
    bool StartObject() {
      if (_depth == 0) return Push(Level::Object, tavixfields::RecordField(), &_record);
      const Level& top = Top();
      if (top.kind == Level::Elements) {
        if (top.field->size(top.object) >= top.field->most) return false;
        return Push(Level::Object, *top.field, top.field->append(top.object));
      }
      const Field* field = Take();
      if (field == nullptr) return false;
      if (field->form == Form::Object) return Push(Level::Object, *field, field->At(top.object));
      if (field->form == Form::String) return Push(Level::Hex, kHexObject, field->At(top.object));
      return false;
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
      Level& top = Top();
      top.pending = top.seen.Take({text, length});
      return top.pending != nullptr;
    }
    bool EndObject(rapidjson::SizeType) {
      if (!Top().seen.Whole()) return false;
      --_depth;
      return true;
    }
    bool StartArray() {
      if (_depth == 0) return false;
      void* const object = Top().object;
      const Field* field = Take();
      if (field == nullptr || field->form != Form::Sequence) return false;
      return Push(Level::Elements, *field, field->At(object));
    }
    bool EndArray(rapidjson::SizeType) {
      --_depth;
      return true;
    }

   private:
    // An object or array being read.
    struct Level {
      enum Kind { Object, Hex, Elements } kind = Object;
      const Field* field = nullptr;    // the object's, or the sequence's
      void* object = nullptr;          // the object; the string of a Hex, the sequence of Elements
      Seen seen;                       // of an Object or a Hex
      const Field* pending = nullptr;  // the member whose value comes next
    };

    Level& Top() { return _levels[_depth - 1]; }

    bool Push(Level::Kind kind, const Field& field, void* object) {
      if (_depth == _levels.size()) return false;
      _levels[_depth++] = Level{kind, &field, object, Seen(field)};
      return true;
    }

    // The member whose value this is, taken: null where no value may come,
    // and in {"hex": ...}, whose value only String takes.
    const Field* Take() {
      if (_depth == 0) return nullptr;
      Level& top = Top();
      const Field* field = top.pending;
      top.pending = nullptr;
      return top.kind == Level::Object ? field : nullptr;
    }

    bool Number(std::int64_t value) {
      const Field* field = Take();
      if (field == nullptr || !IsNumber(field->form) || !InRange(field->form, value)) return false;
      field->set(Top().object, value);
      return true;
    }

    TavXlateAssignmentData& _record;
    std::string& _room;
    // The record, an object in it, a path list, a path, a string's hex.
    std::array<Level, 5> _levels{};
    std::size_t _depth = 0;
  };

  std::string _text;
  rapidjson::Reader _reader;
  std::string _room;  // a string's bytes from {"hex": ...}
};

// ---- the peers' checks and benchmarks ----------------------------------------

// The strings of a record, in wire order.
std::vector<const TavString*> Strings(const TavXlateAssignmentData& record) {
  std::vector<const TavString*> strings;
  tavixfields::EachString(tavixfields::RecordField(), const_cast<TavXlateAssignmentData*>(&record),
                          [&](const TavString& s) { strings.push_back(&s); });
  return strings;
}

// Whether two records agree on the wire and in every byte of every string
// (TavString's == stops at a zero byte).
bool SameBytes(const TavXlateAssignmentData& a, const TavXlateAssignmentData& b) {
  if (!SameOnWire(a, b)) return false;
  const auto x = Strings(a);
  const auto y = Strings(b);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const TavBinary& s = *x[i];
    const TavBinary& t = *y[i];
    if (s.IsNull() != t.IsNull() || s.Length() != t.Length()) return false;
    if (!s.IsNull() && std::memcmp(s.Data(), t.Data(), s.Length()) != 0) return false;
  }
  return true;
}

// The fixture with the strings and numbers that the reader treats apart:
// escapes, a zero byte, a null string, bytes that are not UTF-8 and a
// noncharacter (both written as {"hex": ...}), numbers at their ranges' ends.
TavXlateAssignmentData Awkward(const TavXlateAssignmentData& record) {
  TavXlateAssignmentData awkward = record;
  TavResolutionData& data = awkward.resolutionData;
  data.lowerLevel = INT16_MIN;
  data.upperLevel = INT16_MAX;
  data.lowerLevelMember = UINT32_MAX;
  TavPath& first = data.paths[0];
  first.name =
      "quote \" backslash \\ tab \t control \x01 e-acute \xc3\xa9 U+1F600 \xf0\x9f\x98\x80";
  first.systemGroup = nullptr;
  first.memberID = UINT32_MAX;
  first.link = static_cast<TavLinkType::Type>(INT32_MIN);
  const char zero[] = "before\0after";
  SetBytes(data.paths[1].name, zero, sizeof zero - 1);
  data.paths[1].systemGroup = "\xff\xfe not UTF-8";
  data.paths[2].systemGroup = "noncharacter \xef\xbf\xbf";
  awkward.activityKey.fullName = "";
  awkward.activityKey.block = INT32_MAX;
  return awkward;
}

// `text` with its first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// `text` with the value of its first member `key` replaced by `value`; the
// value ends at the next comma or brace, as every value in the fixtures does.
std::string WithValue(std::string text, const std::string& key, const std::string& value) {
  const std::string name = "\"" + key + "\":";
  const std::size_t start = text.find(name) + name.size();
  text.replace(start, text.find_first_of(",}", start) - start, value);
  return text;
}

// `text` without its first member `key`, which follows a comma.
std::string Without(std::string text, const std::string& key) {
  const std::size_t start = text.find(",\"" + key + "\":");
  text.erase(start, text.find_first_of(",}", start + 1) - start);
  return text;
}

// A text that tavixres_json refuses, and what is wrong with it.
struct Refusal {
  const char* what;
  std::string text;
  bool lowSurrogate = false;  // an escaped low surrogate alone
};

// Texts that tavixres_json refuses, made from a record's text.
std::vector<Refusal> Refusals(const std::string& text) {
  const std::string oid(32, '0');
  return {
      {"an empty text", ""},
      {"null for the record", "null"},
      {"the record in an array", "[" + text + "]"},
      {"a character after the record", text + "x"},
      {"a zero byte after the record", text + std::string("\0x", 2)},
      {"a zero byte ending the text", text + std::string(" \0", 2)},
      {"a second object", text + "{}"},
      {"an unknown key", Replaced(text, "{", "{\"extra\":0,")},
      {"a key in another case", Replaced(text, "\"qType\":", "\"qtype\":")},
      {"a repeated key", Replaced(text, "\"block\":", "\"block\":0,\"block\":")},
      {"a missing key", Without(text, "upperLevelMember")},
      {"a missing last key", Without(text, "kind")},
      {"a fraction", WithValue(text, "qType", "26.0")},
      {"an exponent", WithValue(text, "qType", "2e1")},
      {"an array for a number", WithValue(text, "qType", "[26]")},
      {"a string for a number", WithValue(text, "qType", "\"26\"")},
      {"a boolean for a number", WithValue(text, "qType", "true")},
      {"an unsigned number past 32 bits", WithValue(text, "qType", "4294967296")},
      {"a number past 64 bits", WithValue(text, "qType", "18446744073709551616")},
      {"a negative unsigned number", WithValue(text, "memberID", "-1")},
      {"a signed number past 31 bits", WithValue(text, "type", "2147483648")},
      {"a signed number below 32 bits", WithValue(text, "link", "-2147483649")},
      {"a level past 15 bits", WithValue(text, "lowerLevel", "32768")},
      {"a level below 16 bits", WithValue(text, "upperLevel", "-32769")},
      {"a number for a path", Replaced(text, "\"paths\":[", "\"paths\":[1,")},
      {"an array for a path", Replaced(text, "\"paths\":[", "\"paths\":[[],")},
      {"an object for the paths", Replaced(text, "\"paths\":[", "\"paths\":{\"a\":[")},
      {"bytes that are not UTF-8", WithValue(text, "name", "\"\xc3\x28\"")},
      {"a surrogate in UTF-8", WithValue(text, "name", "\"\xed\xa0\x80\"")},
      {"a lone surrogate escaped", WithValue(text, "name", "\"\\ud800\"")},
      {"a control character in a string", WithValue(text, "name", "\"tab\tinside\"")},
      {"a zero byte in a string", WithValue(text, "name", std::string("\"zero\0inside\"", 13))},
      {"a number for a string", WithValue(text, "name", "7")},
      {"an odd count of hex digits", WithValue(text, "name", "{\"hex\":\"abc\"}")},
      {"a hex digit that is none", WithValue(text, "name", "{\"hex\":\"zz\"}")},
      {"null for the hex digits", WithValue(text, "name", "{\"hex\":null}")},
      {"an object without hex", WithValue(text, "name", "{}")},
      {"hex twice", WithValue(text, "name", "{\"hex\":\"ab\",\"hex\":\"ab\"}")},
      {"a key beside hex", WithValue(text, "name", "{\"hex\":\"ab\",\"x\":1}")},
      {"an OID of 31 digits", WithValue(text, "oid", "\"" + oid.substr(1) + "\"")},
      {"an OID of 33 digits", WithValue(text, "oid", "\"" + oid + "0\"")},
      {"an OID with a digit that is none", WithValue(text, "oid", "\"" + oid.substr(1) + "g\"")},
      {"null for an OID", WithValue(text, "oid", "null")},
      {"a lone low surrogate escaped", WithValue(text, "name", "\"\\udc00\""), true},
      {"a reversed pair", WithValue(text, "name", "\"\\udc00\\ud800\"")},
  };
}

// Why the peer cannot stand beside tavixres_json, or empty: its records of
// the record's text and of the awkward record's must be tavixres_json's, and
// it must refuse every text of Refusals.
template <class Peer>
std::string PeerFault(const char* name, const TavXlateAssignmentData& record) {
  const TavXlateAssignmentData awkward = Awkward(record);
  for (const TavXlateAssignmentData* which : {&record, &awkward}) {
    const std::string text = TavJsonText(*which);
    const char* what = which == &record ? "the record" : "the awkward record";
    TavXlateAssignmentData read;
    if (!Peer(text).Read(read)) return std::string(name) + " refuses " + what;
    if (!SameBytes(read, TavJsonParse(text)))
      return std::string(name) + "'s reading of " + what + " differs from tavixres_json's";
  }
  for (const Refusal& r : Refusals(TavJsonText(awkward))) {
    bool refused = false;
    try {
      TavJsonParse(r.text);
    } catch (const TavJsonError&) {
      refused = true;
    }
    if (!refused) return std::string("tavixres_json accepts ") + r.what;
    TavXlateAssignmentData read;
    const bool takes = Peer(r.text).Read(read);
    if (r.lowSurrogate && !Peer::kRefusesLowSurrogate) {
      if (!takes) return std::string(name) + " refuses " + r.what + " now";
    } else if (takes) {
      return std::string(name) + " accepts " + r.what;
    }
  }
  return {};
}

// A peer reads the text of one record into a new record, with its parser and
// its copy of the text kept.
template <class Peer>
void PeerJsonRead(benchmark::State& state, const char* name, const TavXlateAssignmentData& record) {
  const std::string fault = PeerFault<Peer>(name, record);
  if (!fault.empty()) {
    state.SkipWithError(fault.c_str());
    return;
  }
  Peer peer(TavJsonText(record));
  for (auto _ : state) {
    TavXlateAssignmentData read;
    const bool ok = peer.Read(read);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(read);
  }
}

void SimdjsonJsonRead(benchmark::State& state, const TavXlateAssignmentData& record) {
  PeerJsonRead<SimdjsonPeer>(state, "simdjson", record);
}

void RapidjsonJsonRead(benchmark::State& state, const TavXlateAssignmentData& record) {
  PeerJsonRead<RapidjsonPeer>(state, "RapidJSON", record);
}

const bool kRegistered = [] {
  for (const char* fixture : {"S", "M"}) {
    const std::string which = fixture;
    auto add = [&](const char* name, void (*op)(benchmark::State&, const TavXlateAssignmentData&)) {
      benchmark::RegisterBenchmark(
          (std::string(name) + "/" + fixture).c_str(),
          [which, op](benchmark::State& state) { op(state, Fixture(which)); });
    };
    add("tavixres/json_write", TavixresJsonWrite);
    add("protobuf/json_write", ProtobufJsonWrite);
    add("tavixres/json_read", TavixresJsonRead);
    add("protobuf/json_read", ProtobufJsonRead);
    add("simdjson/json_read", SimdjsonJsonRead);
    add("rapidjson/json_read", RapidjsonJsonRead);
  }
  return true;
}();

}  // namespace
}  // namespace bench
