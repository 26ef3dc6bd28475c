// tavixres_json: the reader, a scanner of JSON text into records over the
// description of their fields.
//
// The reader knows the record's shape, so it never builds a general value:
// it reads each key, finds it among the fields of the object it is in,
// reads the value that field takes, and refuses anything else where it
// begins. Strings are scanned sixteen bytes at a time with SSE2 (else
// eight) for the bytes that need care (tavshow::PlainRun); integers are
// read as their digits arrive, with a check of their range; lines are
// counted only between tokens, the one place a line end may be. Every
// message is made here, from what the reader knows.
#include <cstdint>
#include <cstring>
#include <exception>
#include <istream>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tavixfields.h"
#include "tavixfieldtext.h"
#include "tavixjsontext.h"
#include "tavixjsontokens.h"
#include "tavixres_json.h"
#include "tavixshow.h"

namespace tavjson {

using tavixfields::Field;
using tavixfields::FieldPath;
using tavixfields::FitsCount;
using tavixfields::FitsString;
using tavixfields::Form;
using tavixfields::kOidSize;
using tavixfields::RecordField;
using tavixfields::TooLong;
using tavixfields::TooMany;
using tavshow::Clipped;
using Kind = TavJsonErrorKind;

namespace {

// --- values into the record --------------------------------------------------

// Sets `s` to exactly `bytes`, zero bytes included; null makes it null.
void SetBytes(TavString& s, const std::string* bytes) {
  if (bytes == nullptr)
    s.SetNull();
  else
    tavixfields::SetBytes(s, bytes->c_str(), bytes->size());
}

// A key or a string value, at most 64 characters of it, quoted as every
// message quotes bytes, so that a message stays on one line.
std::string QuotedClip(const std::string& text) {
  const std::string clipped = Clipped(text);
  if (clipped.size() == text.size()) return tavshow::Quoted(text);
  const std::size_t ellipsis = clipped.rfind("\xe2\x80\xa6");
  return tavshow::Quoted(clipped.substr(0, ellipsis)) + clipped.substr(ellipsis);
}

// A field name for a message: as it is when it looks like a member name,
// else quoted.
std::string KeyText(std::string_view key) {
  bool plain = !key.empty();
  for (const char c : key) {
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_');
  }
  return plain ? Clipped(std::string(key)) : QuotedClip(std::string(key));
}

// The bytes of `digits`, two hexadecimal digits a byte (a last odd digit is
// not read). False at the first bad digit, with its index in `bad`.
bool HexToBytes(const std::string& digits, std::string& bytes, std::size_t& bad) {
  bytes.clear();
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    const int hi = HexDigit(static_cast<unsigned char>(digits[i]));
    const int lo = HexDigit(static_cast<unsigned char>(digits[i + 1]));
    if (hi < 0 || lo < 0) {
      bad = hi < 0 ? i : i + 1;
      return false;
    }
    bytes += static_cast<char>(hi << 4 | lo);
  }
  return true;
}

// The range of a number field's values.
void Range(Form form, std::int64_t& lo, std::int64_t& hi) {
  switch (form) {
    case Form::Unsigned:
      lo = 0;
      hi = std::numeric_limits<std::uint32_t>::max();
      break;
    case Form::Level:
      lo = std::numeric_limits<std::int16_t>::min();
      hi = std::numeric_limits<std::int16_t>::max();
      break;
    default:
      lo = std::numeric_limits<std::int32_t>::min();
      hi = std::numeric_limits<std::int32_t>::max();
      break;
  }
}

// The field of a String whose value is {"hex": ...}.
constexpr Field kHexField{"hex", Form::String};

// --- the scanner -------------------------------------------------------------

// Reads records from `text`, over the description of their fields; every
// fault is thrown as a TavJsonError.
class Scanner : public JsonTokens {
 public:
  explicit Scanner(JsonText& text) : JsonTokens(text) {}

  /// Reads the value where a record goes, at `c`, its first byte, into
  /// `record`.
  void ReadRecord(int c, TavXlateAssignmentData& record) {
    ++_record;
    _recordLine = _t.line;
    // Every other member is read; the paths' room stays.
    record.resolutionData.paths.clear();
    record.strings.clear();
    if (c != '{') Mismatch("an object");
    _open = true;
    ReadObject(RecordField().members, RecordField().count, &record);
    _open = false;
  }

 private:
  // Refuses the record: `problem` at the field being read (with `key`, an
  // unknown or repeated one, after the path of its object), at `offset`.
  [[noreturn]] void Fault(Kind kind, std::size_t offset, const std::string& problem,
                          const std::string* key = nullptr) {
    Throw(kind, _t.Place(offset), problem, _path.Text(key));
  }

  // --- objects and their members

  // The object at '{' of `count` `members`, into `object`.
  void ReadObject(const Field* members, std::size_t count, void* object) {
    ++_t.pos;
    std::uint32_t seen = 0;
    std::size_t next = 0;  // the member expected next, in order
    int c = _t.SkipBlanks();
    if (c != '}') {
      for (;;) {
        if (c != '"') Unexpected(c, "where a key begins", "'\"'");
        const std::size_t keyAt = _t.Offset(_t.pos);
        const std::string_view key = ReadKey();
        std::size_t i = next < count && key == members[next].name ? next : count;
        for (std::size_t m = 0; i == count && m < count; ++m) i = key == members[m].name ? m : i;
        if (i == count) Unknown(members, count, key, keyAt);
        if ((seen >> i & 1u) != 0) {
          const std::string text = KeyText(key);
          Fault(Kind::Duplicate, keyAt, "duplicate field", &text);
        }
        seen |= 1u << i;
        next = i + 1;
        c = _t.SkipBlanks();
        if (c != ':') Unexpected(c, "after a key", "':'");
        ++_t.pos;
        _path.Push(members[i]);
        ReadMember(members[i], _t.SkipBlanks(), object);
        _path.Pop();
        c = _t.SkipBlanks();
        if (c == ',') {
          ++_t.pos;
          c = _t.SkipBlanks();
          continue;
        }
        if (c == '}') break;
        Unexpected(c, "after a member", "',' or '}'");
      }
    }
    if (seen != (std::uint32_t{1} << count) - 1) {
      std::size_t missing = 0;
      while ((seen >> missing & 1u) != 0) ++missing;
      _path.Push(members[missing]);
      Fault(Kind::Missing, _t.Offset(_t.pos), "missing field");
    }
    ++_t.pos;
  }

  [[noreturn]] void Unknown(const Field* members, std::size_t count, std::string_view key,
                            std::size_t at) {
    std::string list;
    for (std::size_t i = 0; i < count; ++i)
      list += std::string(i == 0 ? "" : ", ") + members[i].name;
    const std::string text = KeyText(key);
    Fault(Kind::Unknown, at, "unknown field (expected " + list + ")", &text);
  }

  // The value of `member` of `object`, whose first byte is `c`.
  void ReadMember(const Field& member, int c, void* object) {
    switch (member.form) {
      case Form::Unsigned:
      case Form::Signed:
      case Form::Level:
        return ReadInteger(member, c, object);
      case Form::String:
        if (&member == &kHexField) return ReadHexDigits(c);
        return ReadStringField(member, c, object);
      case Form::Oid:
        return ReadOid(c, member.At(object));
      case Form::Object:
        if (c != '{') Mismatch("an object");
        return ReadObject(member.members, member.count, member.At(object));
      case Form::Sequence:
        if (c != '[') Mismatch("an array");
        return ReadElements(member, member.At(object));
    }
  }

  // The elements of `sequence`, at '['; each an object, appended as it
  // begins.
  void ReadElements(const Field& field, void* sequence) {
    ++_t.pos;
    int c = _t.SkipBlanks();
    if (c == ']') {
      ++_t.pos;
      return;
    }
    for (std::size_t i = 0;; ++i) {
      _path.SetElement(i);
      if (c != '{') Mismatch("an object");
      if (!FitsCount(field, i + 1)) Fault(Kind::Limit, _t.Offset(_t.pos), TooMany(field, i + 1));
      ReadObject(field.members, field.count, field.append(sequence));
      c = _t.SkipBlanks();
      if (c == ',') {
        ++_t.pos;
        c = _t.SkipBlanks();
        continue;
      }
      if (c == ']') break;
      Unexpected(c, "after an element", "',' or ']'");
    }
    ++_t.pos;
  }

  // --- leaves

  void ReadInteger(const Field& field, int c, void* object) {
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    Range(field.form, lo, hi);
    if (c != '-' && !IsDigit(c)) {
      Mismatch(("an integer from " + std::to_string(lo) + " to " + std::to_string(hi)).c_str());
    }
    const Number n = ScanNumber();
    if (n.integral && !n.big) {
      // The value only once it fits: a magnitude of 2^63 has no negation.
      const bool fits = n.negative ? n.magnitude <= static_cast<std::uint64_t>(-lo)
                                   : n.magnitude <= static_cast<std::uint64_t>(hi);
      if (fits) {
        const auto magnitude = static_cast<std::int64_t>(n.magnitude);
        return field.set(object, n.negative ? -magnitude : magnitude);
      }
    }
    RefuseNumber(n, lo, hi);
  }

  // A number no field value: out of range when it is an integer, however
  // written, else of the wrong kind; at its first column, echoed as typed.
  [[noreturn]] void RefuseNumber(const Number& n, std::int64_t lo, std::int64_t hi) {
    const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
    const std::string text = NumberText(n);
    const bool outside =
        n.integer && (n.big || (n.negative ? n.magnitude > static_cast<std::uint64_t>(-lo)
                                           : n.magnitude > static_cast<std::uint64_t>(hi)));
    if (outside) Fault(Kind::Range, n.start, text + " is out of range (" + range + ")");
    Fault(Kind::Type, n.start, "expected an integer from " + range + ", found the number " + text);
  }

  void ReadStringField(const Field& field, int c, void* object) {
    const std::string* bytes = nullptr;  // null: the null string
    if (c == '"') {
      ReadString(_scratch);
      bytes = &_scratch;
    } else if (c == 'n') {
      Literal("null");
    } else if (c == '{') {
      ReadObject(&kHexField, 1, nullptr);
      bytes = &_hexBytes;
    } else {
      Mismatch("a string, null or {\"hex\": ...}");
    }
    const std::size_t at = _t.Offset(_t.pos);
    if (bytes != nullptr && !FitsString(bytes->size()))
      Fault(Kind::Limit, at, TooLong(bytes->size()));
    try {
      SetBytes(*static_cast<TavString*>(field.At(object)), bytes);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      Fault(Kind::Limit, at, tavshow::Shown(e.what()));  // a kernel's refusal, placed at the field
    }
  }

  // The digits of {"hex": ...}, into _hexBytes.
  void ReadHexDigits(int c) {
    if (c != '"') Mismatch("a string of hexadecimal digits");
    const std::size_t at = _t.Offset(_t.pos);
    ReadString(_scratch);
    if (_scratch.size() % 2 != 0) {
      Fault(Kind::Type, at,
            "expected two hexadecimal digits per byte, found an odd number of digits");
    }
    std::size_t bad = 0;
    if (!HexToBytes(_scratch, _hexBytes, bad)) {
      Fault(Kind::Type, at,
            "expected hexadecimal digits, found a character other than 0-9, a-f, A-F at digit " +
                std::to_string(bad + 1));
    }
  }

  void ReadOid(int c, void* oid) {
    if (c != '"') Mismatch("32 hexadecimal digits");
    const std::size_t at = _t.Offset(_t.pos);
    ReadString(_scratch);
    std::size_t bad = 0;
    if (_scratch.size() != 2 * kOidSize || !HexToBytes(_scratch, _hexBytes, bad))
      Fault(Kind::Type, at, "expected 32 hexadecimal digits, found " + QuotedClip(_scratch));
    std::memcpy(oid, _hexBytes.data(), kOidSize);  // an OID is its bytes
  }

  // Refuses the value at the text's place, of another kind than `expected`:
  // read first, so that malformed JSON is refused as that.
  [[noreturn]] void Mismatch(const char* expected) {
    const std::size_t at = _t.Offset(_t.pos);
    const std::string found = SkipValue();
    Fault(Kind::Type, at, std::string("expected ") + expected + ", found " + found);
  }

  // Takes a scalar value, or the first byte of an object or an array; what
  // it is, as a message names it.
  std::string SkipValue() {
    const int c = _t.Peek();
    switch (c) {
      case '"':
        ReadString(_scratch, false);  // a message names no more than its kind
        return "a string";
      case 't':
        Literal("true");
        return "a boolean";
      case 'f':
        Literal("false");
        return "a boolean";
      case 'n':
        Literal("null");
        return "null";
      case '{':
        return "an object";
      case '[':
        return "an array";
      default:
        break;
    }
    if (c != '-' && !IsDigit(c)) Unexpected(c, "where a value begins", "a JSON value");
    return "the number " + NumberText(ScanNumber());
  }

  // --- numbers and strings

  FieldPath _path;        // the field being read
  std::string _scratch;   // a string's bytes
  std::string _hexBytes;  // the bytes of {"hex": ...} or of an OID
};

// --- the reader ----------------------------------------------------------------

// Records one at a time from JSON Lines or an array, or one record alone.
class Reader {
 public:
  Reader(std::streambuf* in, std::istream* stream) : _text(in, stream) {}
  explicit Reader(std::string_view text) : _text(text) {}

  bool Next(TavXlateAssignmentData& record) {
    if (_failure) std::rethrow_exception(_failure);
    try {
      const bool more = _state == State::Start ? Begin(record) : Continue(record);
      if (more) ++_count;
      return more;
    } catch (...) {
      // The text's fault, the buffer's exception or an allocation's: the
      // bytes the buffer had given and the record half read went with it,
      // so the text cannot go on.
      _failure = std::current_exception();
      throw;
    }
  }

  /// Exactly one object, and nothing after it.
  void One(TavXlateAssignmentData& record) {
    SkipByteOrderMark();
    const int c = _text.SkipBlanks();
    if (c == kEnd) _scan.Unexpected(c, "where a record begins", "an object");
    _scan.ReadRecord(c, record);
    const int after = _text.SkipBlanks();
    if (after != kEnd) _scan.Unexpected(after, "after the record", "the end of the text");
  }

  std::size_t Count() const { return _count; }

 private:
  enum class State { Start, Lines, Elements, Ended };

  bool Begin(TavXlateAssignmentData& record) {
    SkipByteOrderMark();
    if (_text.SkipBlanks() != '[') {
      _state = State::Lines;
      return Line(record);
    }
    ++_text.pos;
    _state = State::Elements;
    if (_text.SkipBlanks() == ']') return AfterElement(record);
    return Element(record, "after '['");
  }

  bool Continue(TavXlateAssignmentData& record) {
    switch (_state) {
      case State::Lines:
        return Line(record);
      case State::Elements:
        return AfterElement(record);
      default:
        return false;
    }
  }

  // JSON Lines: records one after the other, each ending its line. What
  // follows a record on its line is refused before the next is read, once
  // the record has been handed out.
  bool Line(TavXlateAssignmentData& record) {
    if (_count != 0) {
      const int after = _text.SkipSpaces();
      if (after != kEnd && after != '\n')
        _scan.Unexpected(after, "after the record", "the end of the line");
    }
    const int c = _text.SkipBlanks();
    if (c == kEnd) return End();
    if (c == 0xef) {
      _scan.Syntax(_text.Offset(_text.pos),
                   "the byte 0xef where a record begins; a byte order mark may only begin the "
                   "text");
    }
    _scan.ReadRecord(c, record);
    return true;
  }

  // An array's element, after `context`: a record.
  bool Element(TavXlateAssignmentData& record, const char* context) {
    const int c = _text.SkipBlanks();
    if (c == kEnd || c == ']' || c == ',') _scan.Unexpected(c, context, "a record");
    _scan.ReadRecord(c, record);
    return true;
  }

  bool AfterElement(TavXlateAssignmentData& record) {
    const int c = _text.SkipBlanks();
    if (c == ',') {
      ++_text.pos;
      return Element(record, "after ','");
    }
    if (c != ']') _scan.Unexpected(c, "after a record", "',' or ']'");
    ++_text.pos;
    const int after = _text.SkipBlanks();
    if (after != kEnd) _scan.Unexpected(after, "after the array", "the end of the text");
    return End();
  }

  bool End() {
    _state = State::Ended;
    _text.End();
    return false;
  }

  // A byte order mark is taken at the start of the text, whatever form
  // follows, and nowhere else.
  void SkipByteOrderMark() {
    if (_text.SkipByteOrderMark()) return;
    const int c = _text.Peek();
    if (c == kEnd) _scan.Unexpected(c, "inside a byte order mark", "ef bb bf");
    const std::size_t offset = _text.Offset(_text.pos);
    _scan.Syntax(offset, (c == 0 ? std::string("a zero byte") : _scan.FoundAt(c)) +
                             " inside a byte order mark; expected ef bb bf");
  }

  JsonText _text;
  Scanner _scan{_text};
  State _state = State::Start;
  std::size_t _count = 0;
  std::exception_ptr _failure;  // what Next threw, thrown again by every later call
};

// Why `in` is not good, in words.
std::string NotGood(const std::istream& in) {
  if (in.bad()) return "badbit: it has no buffer, or a read failed";
  if (in.fail()) return "failbit: it was never opened, or a read failed";
  return "eofbit: it is at its end";
}

// `in`, which the reader reads, once it is known to be good.
std::istream& Good(std::istream& in) {
  if (!in.good())
    throw std::invalid_argument("TavJsonReader: the stream is not good (" + NotGood(in) + ")");
  return in;
}

}  // namespace

}  // namespace tavjson

class TavJsonReader::Impl : public tavjson::Reader {
 public:
  using Reader::Reader;
};

TavJsonReader::TavJsonReader(std::istream& in)
    : _impl(std::make_unique<Impl>(tavjson::Good(in).rdbuf(), &in)) {}
TavJsonReader::TavJsonReader(std::string_view text) : _impl(std::make_unique<Impl>(text)) {}
TavJsonReader::~TavJsonReader() = default;
TavJsonReader::TavJsonReader(TavJsonReader&& other) noexcept = default;
TavJsonReader& TavJsonReader::operator=(TavJsonReader&& other) noexcept = default;

bool TavJsonReader::Next(TavXlateAssignmentData& record) {
  return _impl != nullptr && _impl->Next(record);
}
std::size_t TavJsonReader::Count() const noexcept { return _impl != nullptr ? _impl->Count() : 0; }

void TavJsonParse(std::string_view text, TavXlateAssignmentData& record) {
  tavjson::Reader reader(text);
  reader.One(record);
}

TavXlateAssignmentData TavJsonParse(std::string_view text) {
  TavXlateAssignmentData record;
  TavJsonParse(text, record);
  return record;
}

TavXlateAssignmentData TavJsonRecord(const std::string& text) { return TavJsonParse(text); }
