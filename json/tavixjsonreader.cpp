// tavixres_json: the reader, a scanner of JSON text into records over the
// description of their fields.
//
// The reader knows the record's shape, so it never builds a general value:
// it reads each key, finds it among the fields of the object it is in,
// reads the value that field takes, and refuses anything else where it
// begins. Strings are scanned eight bytes at a time for the bytes that need
// care; integers are read as their digits arrive, with a check of their
// range; lines are counted only between tokens, the one place a line end
// may be. Every message is made here, from what the reader knows.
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
#include "tavixres_json.h"
#include "tavixshow.h"

namespace tavjson {

using tavixfields::Field;
using tavixfields::FieldPath;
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
// Bytes with a zero among them cannot go in as a zero-terminated text: a text
// of their length without the zeros goes in, and the zeros are put back.
void SetBytes(TavString& s, const std::string* bytes) {
  if (bytes == nullptr) {
    s.SetNull();
  } else if (bytes->find('\0') == std::string::npos) {
    s = bytes->c_str();
  } else {
    std::string filler = *bytes;
    for (char& c : filler) c = c == '\0' ? 'x' : c;
    s = filler.c_str();
    std::memcpy(static_cast<TavBinary&>(s).Data(), bytes->data(), bytes->size());
  }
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

int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The value of a number written with a fraction or an exponent, when it is
// an integer of at most 19 digits; `integer` false when it is no integer,
// `huge` when it has more digits. Read from its digits, never as a double:
// 1e400 is an integer too large, 1e-400 no integer.
void IntegerOf(std::string_view text, bool& integer, bool& huge, std::uint64_t& value) {
  std::string digits;  // the significant digits, of the whole and the fraction
  std::int64_t exponent = 0;
  std::size_t i = text[0] == '-' ? 1 : 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) digits += text[i];
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && IsDigit(text[i]); ++i) {
      digits += text[i];
      --exponent;
    }
  }
  if (i < text.size()) {  // the exponent
    const bool negative = text[++i] == '-';
    if (text[i] == '-' || text[i] == '+') ++i;
    std::int64_t e = 0;
    for (; i < text.size(); ++i) e = e < (std::int64_t{1} << 40) ? e * 10 + (text[i] - '0') : e;
    exponent += negative ? -e : e;
  }
  const std::size_t first = digits.find_first_not_of('0');
  integer = true;
  huge = false;
  value = 0;
  if (first == std::string::npos) return;  // zero
  const std::size_t last = digits.find_last_not_of('0');
  exponent += static_cast<std::int64_t>(digits.size() - 1 - last);
  const auto length = static_cast<std::int64_t>(last + 1 - first);
  integer = exponent >= 0;
  huge = integer && length + exponent > 19;
  if (!integer || huge) return;
  for (std::size_t d = first; d <= last; ++d) value = value * 10 + (digits[d] - '0');
  for (std::int64_t e = 0; e < exponent; ++e) value *= 10;
}

// The field of a String whose value is {"hex": ...}.
constexpr Field kHexField{"hex", Form::String};

// A number as the scanner found it: its offsets in the text and, when it
// is written as an integer, its magnitude (`big` past 64 bits).
struct Number {
  std::size_t start = 0;
  std::size_t end = 0;
  bool negative = false;
  bool integral = true;
  bool big = false;
  std::uint64_t magnitude = 0;
};

// --- the scanner -------------------------------------------------------------

// Reads records from `text`; every fault is thrown as a TavJsonError.
class Scanner {
 public:
  explicit Scanner(JsonText& text) : _t(text) {}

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

  /// Refuses the byte `c` at the text's place (or the end of the text),
  /// found `context` where `expected` was.
  [[noreturn]] void Unexpected(int c, const char* context, const char* expected) {
    if (c == kEnd) {
      Throw(Kind::Syntax, _t.EndPlace(),
            std::string("the end of the text ") + context + "; expected " + expected, {});
    }
    if (c == 0) Syntax(_t.Offset(_t.pos), "a zero byte, which JSON text never holds");
    Syntax(_t.Offset(_t.pos), FoundAt(c) + " " + context + "; expected " + expected);
  }

  /// Refuses the text at `offset`, on the line being read, as no JSON.
  [[noreturn]] void Syntax(std::size_t offset, const std::string& problem) {
    Throw(Kind::Syntax, _t.Place(offset), problem, {});
  }

  /// The byte `c` at the text's place, as a message names it.
  std::string FoundAt(int c) const {
    if (IsLetter(c)) {
      // A word, for a literal misspelt: as much of it as is at hand.
      std::size_t end = _t.pos;
      while (end < _t.size && IsLetter(static_cast<unsigned char>(_t.data[end]))) ++end;
      return "'" + Clipped(std::string(_t.data + _t.pos, end - _t.pos)) + "'";
    }
    if (c >= 0x20 && c < 0x7f) return std::string("'") + static_cast<char>(c) + "'";
    const auto byte = static_cast<unsigned char>(c);
    return "the byte 0x" + tavshow::HexBytes(&byte, 1);
  }

 private:
  [[noreturn]] void Throw(Kind kind, TextPlace place, std::string problem, std::string field) {
    TavJsonFault fault;
    fault.kind = kind;
    fault.problem = std::move(problem);
    fault.line = place.line;
    fault.column = place.column;
    fault.field = std::move(field);
    fault.record = kind != Kind::Syntax || _open ? _record : 0;
    fault.recordLine = _recordLine;
    throw TavJsonError(fault);
  }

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

  // The key at '"': in the text when it needs no care, which holds until
  // the text is read on, else decoded.
  std::string_view ReadKey() {
    const auto* const p = reinterpret_cast<const unsigned char*>(_t.data) + _t.pos + 1;
    const auto* const end = reinterpret_cast<const unsigned char*>(_t.data) + _t.size;
    const unsigned char* const q = PlainRun(p, end);
    if (q != end && *q == '"') {
      _t.pos = static_cast<std::size_t>(q + 1 - reinterpret_cast<const unsigned char*>(_t.data));
      return std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
    }
    ReadString(_key);
    return _key;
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
      if (i + 1 > field.most) Fault(Kind::Limit, _t.Offset(_t.pos), TooMany(field, i + 1));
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
      const std::int64_t value = n.negative ? -static_cast<std::int64_t>(n.magnitude)
                                            : static_cast<std::int64_t>(n.magnitude);
      const bool fits = n.negative ? n.magnitude <= static_cast<std::uint64_t>(-lo)
                                   : n.magnitude <= static_cast<std::uint64_t>(hi);
      if (fits) return field.set(object, value);
    }
    RefuseNumber(n, lo, hi);
  }

  // A number no field value: out of range when it is an integer, however
  // written, else of the wrong kind; at its first column, echoed as typed.
  [[noreturn]] void RefuseNumber(const Number& n, std::int64_t lo, std::int64_t hi) {
    const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
    const std::string text = NumberText(n);
    bool outside = n.integral;
    if (!n.integral) {
      bool integer = false;
      bool huge = false;
      std::uint64_t value = 0;
      IntegerOf(std::string_view(_t.data + (n.start - _t.base), n.end - n.start), integer, huge,
                value);
      outside = integer && (huge || (n.negative ? value > static_cast<std::uint64_t>(-lo)
                                                : value > static_cast<std::uint64_t>(hi)));
    }
    if (outside) Fault(Kind::Range, n.start, text + " is out of range (" + range + ")");
    Fault(Kind::Type, n.start, "expected an integer from " + range + ", found the number " + text);
  }

  std::string NumberText(const Number& n) const {
    return Clipped(std::string(_t.data + (n.start - _t.base), n.end - n.start));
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
    if (bytes != nullptr) {
      const std::string tooLong = TooLong(bytes->size());
      if (!tooLong.empty()) Fault(Kind::Limit, at, tooLong);
    }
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
        ReadString(_scratch);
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

  void Literal(const char* word) {
    const std::size_t n = std::strlen(word);
    _t.keep = _t.pos;
    if (!_t.Need(n) || std::memcmp(_t.data + _t.pos, word, n) != 0)
      Unexpected(_t.Peek(), "where a value begins", "a JSON value");
    _t.pos += n;
  }

  // --- numbers and strings

  // The number at the text's place, '-' or a digit: its syntax checked, its
  // magnitude read when it is written as an integer.
  Number ScanNumber() {
    Number n;
    n.start = _t.Offset(_t.pos);
    _t.keep = _t.pos;  // the number stays at hand, to be echoed
    int c = _t.Peek();
    if (c == '-') {
      n.negative = true;
      ++_t.pos;
      c = _t.Peek();
    }
    if (c == '0') {
      ++_t.pos;
      c = _t.Peek();
      if (IsDigit(c)) Unexpected(c, "after a leading zero", "'.', 'e' or the number's end");
    } else if (IsDigit(c)) {
      for (; IsDigit(c); ++_t.pos, c = _t.Peek()) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        n.big = n.big || n.magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10;
        n.magnitude = n.magnitude * 10 + digit;
      }
    } else {
      Unexpected(c, "in a number", "a digit");
    }
    if (c == '.') {
      n.integral = false;
      ++_t.pos;
      c = Digits("after a decimal point");
    }
    if (c == 'e' || c == 'E') {
      n.integral = false;
      ++_t.pos;
      c = _t.Peek();
      if (c == '+' || c == '-') ++_t.pos;
      c = Digits("in an exponent");
    }
    n.end = _t.Offset(_t.pos);
    return n;
  }

  // One digit or more; the byte after them.
  int Digits(const char* context) {
    int c = _t.Peek();
    if (!IsDigit(c)) Unexpected(c, context, "a digit");
    while (IsDigit(c)) {
      ++_t.pos;
      c = _t.Peek();
    }
    return c;
  }

  // The string at '"', decoded into `out`.
  void ReadString(std::string& out) {
    ++_t.pos;
    out.clear();
    for (;;) {
      const auto* const p = reinterpret_cast<const unsigned char*>(_t.data) + _t.pos;
      const auto* const end = reinterpret_cast<const unsigned char*>(_t.data) + _t.size;
      const unsigned char* const q = PlainRun(p, end);
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
      _t.pos += static_cast<std::size_t>(q - p);
      _t.keep = _t.pos;  // what is taken is in `out`
      if (q == end) {
        if (!_t.Read()) Syntax(_t.Offset(_t.pos), "the end of the text in a string; expected '\"'");
        continue;
      }
      if (*q == '"') {
        ++_t.pos;
        return;
      }
      if (*q == '\\') {
        Escape(out);
      } else if (*q < 0x20) {
        if (*q == 0) Syntax(_t.Offset(_t.pos), "a zero byte, which JSON text never holds");
        Syntax(_t.Offset(_t.pos), "the control character 0x" + tavshow::HexBytes(q, 1) +
                                      " in a string; expected it escaped");
      } else {
        Character(out);
      }
    }
  }

  // A character of more than one byte, well-formed UTF-8.
  void Character(std::string& out) {
    const auto lead = static_cast<unsigned char>(_t.data[_t.pos]);
    const std::size_t length = lead < 0xc2 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    _t.Need(length);
    const auto* const p = reinterpret_cast<const unsigned char*>(_t.data) + _t.pos;
    const std::size_t n =
        tavshow::Utf8Length(p, reinterpret_cast<const unsigned char*>(_t.data) + _t.size);
    if (n == 0) {
      Syntax(_t.Offset(_t.pos),
             "the byte 0x" + tavshow::HexBytes(p, 1) + " in a string begins no UTF-8 character");
    }
    out.append(reinterpret_cast<const char*>(p), n);
    _t.pos += n;
  }

  // An escape at '\\', decoded onto `out`.
  void Escape(std::string& out) {
    const std::size_t at = _t.Offset(_t.pos);
    if (!_t.Need(2)) Syntax(_t.Offset(_t.size), "the end of the text in a string; expected '\"'");
    const char c = _t.data[_t.pos + 1];
    static const char kFrom[] = "\"\\/bfnrt";
    static const char kTo[] = "\"\\/\b\f\n\r\t";
    const char* const simple = c == '\0' ? nullptr : std::strchr(kFrom, c);
    if (simple != nullptr) {
      out += kTo[simple - kFrom];
      _t.pos += 2;
      return;
    }
    if (c != 'u') {
      Syntax(at, "the escape " + EscapeText(2) +
                     " in a string; expected one of \\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u");
    }
    std::uint32_t code = Hex4(at);
    if (code >= 0xdc00 && code <= 0xdfff) {
      Syntax(at, "the lone surrogate " + EscapeText(6) + " in a string; expected a high one first");
    }
    if (code >= 0xd800 && code <= 0xdbff) {
      const std::string high = EscapeText(6);
      _t.pos += 6;
      const bool low = _t.Need(6) && _t.data[_t.pos] == '\\' && _t.data[_t.pos + 1] == 'u';
      const std::uint32_t next = low ? Hex4(_t.Offset(_t.pos)) : 0;
      if (next < 0xdc00 || next > 0xdfff) {
        Syntax(at,
               "the lone surrogate " + high + " in a string; expected \\udc00 to \\udfff after it");
      }
      code = 0x10000 + ((code - 0xd800) << 10) + (next - 0xdc00);
    }
    _t.pos += 6;
    AppendUtf8(out, code);
  }

  // The four hexadecimal digits after the "\u" at pos.
  std::uint32_t Hex4(std::size_t at) {
    std::uint32_t code = 0;
    const bool whole = _t.Need(6);
    for (std::size_t i = 2; i < 6; ++i) {
      const int d = whole ? HexDigit(static_cast<unsigned char>(_t.data[_t.pos + i])) : -1;
      if (d < 0) {
        Syntax(at, "the escape " + EscapeText(6) +
                       " in a string; expected four hexadecimal digits after \\u");
      }
      code = code << 4 | static_cast<std::uint32_t>(d);
    }
    return code;
  }

  // The escape at pos as typed, `n` bytes of it at most (up to a quote):
  // its backslash once, the rest as bytes are shown.
  std::string EscapeText(std::size_t n) const {
    std::size_t end = _t.pos + 1;
    while (end < _t.size && end < _t.pos + n && _t.data[end] != '"') ++end;
    return "\\" + tavshow::Shown(std::string_view(_t.data + _t.pos + 1, end - _t.pos - 1));
  }

  static void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xc0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xe0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3f));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    }
  }

  JsonText& _t;
  FieldPath _path;              // the field being read
  std::size_t _record = 0;      // the record being read, counted from 1
  std::size_t _recordLine = 0;  // the line it begins on
  bool _open = false;           // inside the record's object
  std::string _key;             // a key that needs decoding
  std::string _scratch;         // a string's bytes
  std::string _hexBytes;        // the bytes of {"hex": ...} or of an OID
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
    _scan.Syntax(_text.Offset(_text.pos), (c == 0 ? std::string("a zero byte") : _scan.FoundAt(c)) +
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
