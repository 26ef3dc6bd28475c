// tavixcli: the JSON form of a record, written from a capture's items and
// read, record by record, into the records encode writes.
//
// A record is an object with the members of TavXlateAssignmentData in
// declaration order (its `strings` never travel and have no field):
//
//   {"resolutionData": {"qType": 26, "paths": [{"name": "dept", "systemGroup": "sys1",
//     "type": 10, "link": 2, "closureType": 1, "memberID": 7}], "lowerLevel": -1,
//     "upperLevel": -1, "lowerLevelMember": 0, "upperLevelMember": 0},
//    "activityKey": {"fullName": "approve", "atid": {"oid": "<32 hex digits>", "number": 0},
//     "block": 0, "biid": {"oid1": "<32 hex digits>", "oid2": "<32 hex digits>"}, "kind": 1}}
//
// A string is JSON null for the null string, a JSON string when its bytes are
// valid UTF-8, and otherwise {"hex": "<two hexadecimal digits per byte>"}.
// Every field must be present; unknown fields, duplicate fields and values
// out of their member's range are errors.
//
// The text is read through the JSON library's event (SAX) interface, never
// held as one value: each record is filled as its events arrive and written
// when its object closes, so memory follows the largest record, and nesting
// the description does not allow is refused where it begins.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <streambuf>

#include <nlohmann/json.hpp>

#include "tavixcapture.h"
#include "tavixcli.h"

namespace tavixcli {

using Json = nlohmann::ordered_json;

namespace {

// Writes `n` bytes of well-formed UTF-8 as a JSON string, escaped as the
// JSON library escapes: the quote, the backslash and the bytes below 0x20
// (a zero byte is \u0000), everything else as it is.
void WriteJsonString(const char* p, std::size_t n, Output& out) {
  static const char kHex[] = "0123456789abcdef";
  out.Put('"');
  const char* const end = p + n;
  while (p != end) {
    const char* plain = p;
    while (p != end && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\') ++p;
    out.Write(plain, static_cast<std::size_t>(p - plain));
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p++);
    // The characters with a short escape, and the letter of each.
    static const char kShort[] = "\"\\\b\f\n\r\t";
    static const char kLetter[] = "\"\\bfnrt";
    const char* const at = c == 0 ? nullptr : std::strchr(kShort, c);
    if (at != nullptr) {
      const char escape[] = {'\\', kLetter[at - kShort]};
      out.Write(escape, sizeof escape);
    } else {
      const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
      out.Write(escape, sizeof escape);
    }
  }
  out.Put('"');
}

// --- from the items ----------------------------------------------------------

// Writes the JSON form of a record as the walk meets its items.
class JsonWriter : public RecordVisitor {
 public:
  explicit JsonWriter(Output& out) : _out(out) {}

  void Open(const Field& field) override {
    Name(field);
    _out.Put(field.form == Form::Sequence ? '[' : '{');
    _first = true;
  }
  void Element(bool begins) override {
    if (begins) {
      if (!_first) _out.Put(',');
      _out.Put('{');
      _first = true;
    } else {
      _out.Put('}');
      _first = false;
    }
  }
  void Close(const Field& field) override {
    _out.Put(field.form == Form::Sequence ? ']' : '}');
    _first = false;
  }
  void Leaf(const Field& field, std::size_t, const TavItem& item, const FieldPath&) override {
    if (field.form == Form::Sequence) return;  // the count is the array's length
    Name(field);
    switch (field.form) {
      case Form::Unsigned:
        Number(item.word);
        break;
      case Form::String:
        String(item);
        break;
      case Form::Oid: {
        char hex[2 * kOidSize + 2] = {'"'};
        HexDigits(item.payload, kOidSize, hex + 1);
        hex[sizeof hex - 1] = '"';
        _out.Write(hex, sizeof hex);
        break;
      }
      default:
        Number(static_cast<std::int32_t>(item.word));
        break;
    }
    _first = false;
  }

 private:
  void Name(const Field& field) {
    if (!_first) _out.Put(',');
    if (*field.name == '\0') return;
    _out.Put('"');
    _out.Write(field.name, std::strlen(field.name));
    _out.Write("\":", 2);
  }

  template <class T>
  void Number(T value) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    _out.Write(digits, static_cast<std::size_t>(result.ptr - digits));
  }

  void String(const TavItem& item) {
    if (item.tag == TavItemReader::kNullString) return _out.Write("null", 4);
    const auto* bytes = reinterpret_cast<const char*>(item.payload);
    if (IsWellFormedUtf8(bytes, item.word)) return WriteJsonString(bytes, item.word, _out);
    // In pieces: the digits of a long string are never held whole.
    _out.Write("{\"hex\":\"", 8);
    char digits[2 * 1024];
    for (std::size_t at = 0; at < item.word; at += sizeof digits / 2) {
      const std::size_t n = std::min<std::size_t>(sizeof digits / 2, item.word - at);
      HexDigits(item.payload + at, n, digits);
      _out.Write(digits, 2 * n);
    }
    _out.Write("\"}", 2);
  }

  Output& _out;
  bool _first = true;  // nothing written yet in the innermost object or array
};

// --- the text being read -----------------------------------------------------

// Whether `c` is one of the characters of `set`; a zero byte is none of them.
bool IsOneOf(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

// The JSON text, read from its input in pieces. It keeps the piece being
// read and the one before, and knows the line and the column of their bytes.
class JsonText : public std::streambuf {
 public:
  explicit JsonText(Input& in) : _in(in) { setg(Piece(), Piece(), Piece()); }

  /// The offset of the next byte to be read.
  std::size_t Offset() const { return _start + static_cast<std::size_t>(gptr() - eback()); }
  bool Ended() { return traits_type::eq_int_type(sgetc(), traits_type::eof()); }

  /// Takes the bytes of `blanks`; returns the next byte, not taken, or eof.
  int_type Skip(const char* blanks) {
    for (;;) {
      const int_type c = sgetc();
      if (traits_type::eq_int_type(c, traits_type::eof()) ||
          !IsOneOf(blanks, traits_type::to_char_type(c)))
        return c;
      sbumpc();
    }
  }

  /// Takes a UTF-8 byte order mark at the start of the text; false when the
  /// text begins with its first byte but not with the whole mark, with the
  /// bytes that agree taken.
  bool SkipByteOrderMark() {
    static const unsigned char kMark[] = {0xef, 0xbb, 0xbf};
    for (std::size_t i = 0; i < sizeof kMark; ++i) {
      if (sgetc() != kMark[i]) return i == 0;
      sbumpc();
    }
    return true;
  }

  /// Whether the text stopped at a zero byte, which is then at Offset().
  bool Zero() const { return _zero; }
  /// Whether the text stopped in a number longer than any a record holds,
  /// which begins at LongNumber().
  bool Long() const { return _long; }
  std::size_t LongNumber() const { return _longStart; }
  /// The most characters a number is read with; a field's value takes 11.
  static constexpr std::size_t kLongest = 4096;

  /// "LINE:COLUMN" of the byte at `offset`, counted from 1; the end of the
  /// text is the place just after its last byte that is not blank. An
  /// offset outside the bytes kept is taken as the nearest byte kept.
  std::string Place(std::size_t offset) {
    const std::size_t end = End();
    Spot spot;
    if (offset >= end && Ended()) {
      Advance(_cursor, End());  // the whole text is counted now
      spot = _zero ? _cursor : _lastText;
    } else if (offset >= _cursor.offset) {
      Advance(_cursor, std::min(offset, end));
      spot = _cursor;
    } else {
      // Behind the cursor: counted again from the start of its piece.
      spot = offset >= _mark.offset ? _mark : _previous;
      Advance(spot, offset);
    }
    return std::to_string(spot.line) + ":" + std::to_string(spot.offset - spot.lineStart + 1);
  }

 protected:
  // A zero byte is never JSON text, and the JSON library would take it for
  // the end: the text is made to end there, and the zero is remembered.
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (_zero || _long) return traits_type::eof();
    const std::size_t end = End();
    // The piece read last becomes the one before; its bytes are counted.
    char* const next = _pieces[1 - _current];
    const std::size_t got = _in.Read(reinterpret_cast<unsigned char*>(next), kPiece);
    if (got == 0) return traits_type::eof();  // the last piece stays, for Place
    Advance(_cursor, end);
    _previous = _mark;
    _mark = _cursor;
    _current = 1 - _current;
    _start = end;
    const auto* zero = static_cast<const char*>(std::memchr(next, '\0', got));
    const std::size_t text = zero != nullptr ? static_cast<std::size_t>(zero - next) : got;
    const std::size_t length = Scan(next, text);
    _zero = !_long && zero != nullptr;
    setg(next, next, next + length);
    return length == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{64} * 1024;

  // A place in the text and the line it is on, from a count of every byte
  // before it.
  struct Spot {
    std::size_t offset = 0;
    std::size_t line = 1;
    std::size_t lineStart = 0;  // the offset where the line begins
  };

  // The bytes of the text a piece of `n` bytes at `p` gives: all of them,
  // or those before a number passes kLongest characters. The JSON library
  // would hold the whole number, twice, and its message of it. Strings are
  // followed through their escapes, so that digits in them are not a number.
  std::size_t Scan(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const char c = p[i];
      if (_inString) {
        if (_escaped) {
          _escaped = false;
        } else if (c == '\\') {
          _escaped = true;
        } else if (c == '"') {
          _inString = false;
        }
        continue;
      }
      if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E') {
        if (_run++ == 0) _runStart = _start + i;
        if (_run > kLongest) {
          _long = true;
          _longStart = _runStart;
          return i;
        }
        continue;
      }
      _run = 0;
      _inString = c == '"';
    }
    return n;
  }

  char* Piece() { return _pieces[_current]; }
  std::size_t End() const { return _start + static_cast<std::size_t>(egptr() - eback()); }

  // Counts on from `spot` to `offset`, within the bytes kept: the piece
  // before the current one and the current one. Never past them.
  void Advance(Spot& spot, std::size_t offset) {
    for (std::size_t at = spot.offset; at < std::min(offset, End()); ++at) {
      const char c =
          at >= _start ? Piece()[at - _start] : _pieces[1 - _current][at - _previous.offset];
      if (c == '\n') {
        ++spot.line;
        spot.lineStart = at + 1;
      } else if (&spot == &_cursor && !IsOneOf(" \t\r", c)) {
        _lastText = Spot{at + 1, spot.line, spot.lineStart};
      }
    }
    spot.offset = std::max(spot.offset, std::min(offset, End()));
  }

  Input& _in;
  char _pieces[2][kPiece] = {};
  int _current = 0;        // the piece being read
  std::size_t _start = 0;  // the offset of its first byte
  Spot _previous;          // the count at the start of the piece before it
  Spot _mark;              // the count at the start of the current piece
  Spot _cursor;            // the count as far as it has gone, never behind _mark
  Spot _lastText;          // just after the last byte counted that is not blank
  bool _zero = false;      // the piece ends at a zero byte
  bool _long = false;      // the piece ends inside a number of more than kLongest characters
  std::size_t _longStart = 0;
  // Where Scan stands: in a string (after a backslash), or in a run of the
  // characters of a number, since _runStart.
  bool _inString = false;
  bool _escaped = false;
  std::size_t _run = 0;
  std::size_t _runStart = 0;
};

// --- into the record ---------------------------------------------------------

// A JSON string as JSON writes it, with everything but printable ASCII
// escaped, so that a message stays on one line.
std::string Quoted(const std::string& text) {
  return Json(text).dump(-1, ' ', true, Json::error_handler_t::replace);
}

// A key or a string value, at most 64 characters of it, quoted.
std::string QuotedClip(const std::string& text) {
  const std::string clipped = Clipped(text);
  if (clipped.size() == text.size()) return Quoted(text);
  const std::size_t ellipsis = clipped.rfind("\xe2\x80\xa6");
  return Quoted(clipped.substr(0, ellipsis)) + clipped.substr(ellipsis);
}

// A field name for a message: as it is when it looks like a member name,
// else quoted.
std::string KeyText(const std::string& key) {
  bool plain = !key.empty();
  for (const char c : key) {
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_');
  }
  return plain ? Clipped(key) : QuotedClip(key);
}

int HexDigit(char c) {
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
    const int hi = HexDigit(digits[i]);
    const int lo = HexDigit(digits[i + 1]);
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

bool IsNumber(Form form) {
  return form == Form::Unsigned || form == Form::Signed || form == Form::Level;
}

// A JSON value as the events give it, for the checks of a field.
struct Event {
  enum Kind { Null, Boolean, Integer, Unsigned, Float, String, Object, Array } kind;
  std::int64_t integer = 0;
  std::uint64_t natural = 0;
  double real = 0;
  std::string* text = nullptr;

  std::string Found() const {
    switch (kind) {
      case Null:
        return "null";
      case Boolean:
        return "a boolean";
      case String:
        return "a string";
      case Object:
        return "an object";
      case Array:
        return "an array";
      default:
        return "the number " + NumberText();
    }
  }
  std::string NumberText() const {
    return kind == Integer    ? std::to_string(integer)
           : kind == Unsigned ? std::to_string(natural)
                              : Clipped(Json(real).dump());
  }
};

// The field of a String whose value is {"hex": ...}.
const Field kHexField{"hex", Form::String};

// Reads records from the JSON library's events; writes each to `out` as
// its object closes. A SAX handler of the JSON library: every event returns
// false once the text is refused, with the message kept.
class RecordReader {
 public:
  RecordReader(JsonText& text, Output& out, const std::string& name)
      : _text(text), _out(out), _name(name) {}

  const std::string& Message() const { return _message; }
  /// A parse begins at the text's offset now.
  void StartParse() { _parseStart = _text.Offset(); }

  // The events.
  bool null() { return Scalar(Event{Event::Null}); }
  bool boolean(bool) { return Scalar(Event{Event::Boolean}); }
  bool number_integer(std::int64_t v) { return Scalar(Event{Event::Integer, v}); }
  bool number_unsigned(std::uint64_t v) { return Scalar(Event{Event::Unsigned, 0, v}); }
  bool number_float(double v, const std::string&) { return Scalar(Event{Event::Float, 0, 0, v}); }
  bool string(std::string& v) {
    const bool taken = Scalar(Event{Event::String, 0, 0, 0, &v});
    // The field holds its copy: the JSON library's room for a long string
    // goes now, not when the parse ends.
    if (v.capacity() > kKeptRoom) std::string().swap(v);
    return taken;
  }
  bool binary(Json::binary_t&) { return Fail(Where(), "a binary value"); }  // not in JSON text
  bool start_object(std::size_t) {
    switch (Wanted()) {
      case Want::Record:
        BeginRecord();
        return Push(Level::Object, &RecordField());
      case Want::Element: {
        const std::string tooMany =
            TooMany(*_levels.back().field, _build.record.resolutionData.paths.size() + 1);
        if (!tooMany.empty()) return Fail(Where(), tooMany);
      }
        return Push(Level::Element, _levels.back().field);
      default:
        break;
    }
    // Every other value where a field's value goes: a String's {"hex": ...},
    // or a value of another kind than the field's.
    const Field& member = Member();
    if (member.form == Form::Object) return Push(Level::Object, &member);
    if (member.form == Form::String && _levels.back().kind != Level::Hex)
      return Push(Level::Hex, &member);
    return Scalar(Event{Event::Object});
  }
  bool key(std::string& name) {
    Frame& top = _levels.back();
    const std::size_t count = Count(top);
    for (std::size_t i = 0; i < count; ++i) {
      if (name != Members(top)[i].name) continue;
      if ((top.seen >> i & 1u) != 0) {
        const std::string key = KeyText(name);
        return Fail(Where(&key), "duplicate field");
      }
      top.seen |= 1u << i;
      top.pending = i;
      return true;
    }
    std::string list;
    for (std::size_t i = 0; i < count; ++i)
      list += std::string(list.empty() ? "" : ", ") + Members(top)[i].name;
    const std::string key = KeyText(name);
    return Fail(Where(&key), "unknown field (expected " + list + ")");
  }
  bool end_object() {
    Frame& top = _levels.back();
    for (std::size_t i = 0; i < Count(top); ++i) {
      if ((top.seen >> i & 1u) != 0) continue;
      top.pending = i;
      return Fail(Where(), "missing field");
    }
    const Frame done = top;
    _levels.pop_back();
    if (done.kind == Level::Element) {
      done.field->set(_build, Value{});
    } else if (done.kind == Level::Hex) {
      Value value;
      value.bytes = &_hexBytes;
      if (!Set(*done.field, value)) return false;
    } else if (done.field == &RecordField()) {
      WriteRecord();
    }
    return Done();
  }
  bool start_array(std::size_t) {
    if (_levels.empty() && _arrayForm && !_arrayOpen) {
      _arrayOpen = true;
      return Push(Level::Document, nullptr);
    }
    const Want want = Wanted();
    if (want == Want::Member && Member().form == Form::Sequence)
      return Push(Level::Elements, &Member());
    return Scalar(Event{Event::Array});
  }
  bool end_array() {
    const bool document = _levels.back().kind == Level::Document;
    _levels.pop_back();
    return document || Done();
  }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& e) {
    // The library counts the bytes it has read, the one it stopped at too.
    const std::size_t at = _parseStart + (position == 0 ? 0 : position - 1);
    std::string what = e.what();
    const std::size_t head = what.find("] ");
    if (head != std::string::npos) what.erase(0, head + 2);
    const std::size_t column = what.find(", column ");
    const std::size_t colon = what.find(": ", column == std::string::npos ? 0 : column);
    if (what.rfind("parse error", 0) == 0 && colon != std::string::npos) what.erase(0, colon + 2);
    if (_text.Zero() && at >= _text.Offset()) return RefuseZero();
    const std::size_t quoted = token.empty() ? std::string::npos : what.find("'" + token + "'");
    if (quoted != std::string::npos) what.replace(quoted + 1, token.size(), Clipped(token));
    _message = "tavix: " + _name + ":" + _text.Place(at) + ": malformed JSON: " + Shown(what);
    return false;
  }

  /// Refuses the number too long for any field that the text stopped in.
  bool RefuseLongNumber() {
    _message = "tavix: " + _name + ":" + _text.Place(_text.LongNumber()) +
               ": malformed JSON: a number of more than " + std::to_string(JsonText::kLongest) +
               " characters, longer than any field's value";
    return false;
  }

  /// Refuses the zero byte the text stopped at.
  bool RefuseZero() {
    _message = "tavix: " + _name + ":" + _text.Place(_text.Offset()) +
               ": malformed JSON: a zero byte, which JSON text never holds";
    return false;
  }

  /// The document is an array of records.
  void SetArrayForm() { _arrayForm = true; }
  /// Refuses the byte at the text's offset, `byte`, as `why` says.
  bool RefuseByte(int byte, const char* why) {
    const auto c = static_cast<unsigned char>(byte);
    const std::string text = JsonText::traits_type::eq_int_type(byte, JsonText::traits_type::eof())
                                 ? "the end of the text"
                             : c >= 0x20 && c < 0x7f ? std::string("'") + static_cast<char>(c) + "'"
                                                     : "the byte 0x" + HexBytes(&c, 1);
    _message =
        "tavix: " + _name + ":" + _text.Place(_text.Offset()) + ": malformed JSON: " + text + why;
    return false;
  }

 private:
  static constexpr std::size_t kKeptRoom = std::size_t{64} * 1024;
  enum class Want { Record, Element, Member };
  enum class Level { Document, Object, Elements, Element, Hex };
  struct Frame {
    Level kind;
    const Field* field;       // the Object, Sequence or String field the level is the value of
    std::uint32_t seen = 0;   // the members met, a bit each
    std::size_t pending = 0;  // the member whose value comes next
    std::size_t element = 0;  // of Elements: the index of the next element
  };

  static const Field* Members(const Frame& f) {
    return f.kind == Level::Hex ? &kHexField : f.field->members;
  }
  static std::size_t Count(const Frame& f) { return f.kind == Level::Hex ? 1 : f.field->count; }

  Want Wanted() const {
    if (_levels.empty() || _levels.back().kind == Level::Document) return Want::Record;
    return _levels.back().kind == Level::Elements ? Want::Element : Want::Member;
  }
  const Field& Member() const { return Members(_levels.back())[_levels.back().pending]; }

  bool Push(Level kind, const Field* field) {
    _levels.push_back(Frame{kind, field});
    return true;
  }

  void BeginRecord() {
    ++_record;
    _recordLine = _text.Place(_text.Offset() == 0 ? 0 : _text.Offset() - 1);
    _recordLine.erase(_recordLine.find(':'));
    _build.record = TavXlateAssignmentData();
  }

  // A value is complete: the next comes after it.
  bool Done() {
    if (!_levels.empty() && _levels.back().kind == Level::Elements) ++_levels.back().element;
    return true;
  }

  bool Scalar(const Event& e) {
    const Want want = Wanted();
    if (want != Want::Member) {
      if (want == Want::Record) BeginRecord();
      return Fail(Where(), "expected an object, found " + e.Found());
    }
    const Field& field = Member();
    Value value;
    if (_levels.back().kind == Level::Hex) {
      if (!Hex(e)) return false;
    } else if (IsNumber(field.form)) {
      if (!Number(field, e, value)) return false;
    } else if (field.form == Form::String) {
      if (e.kind != Event::Null && e.kind != Event::String) return Mismatch(field, e);
      value.bytes = e.text;
    } else if (field.form == Form::Oid) {
      if (!Oid(e, value)) return false;
    } else {
      return Mismatch(field, e);
    }
    if (_levels.back().kind != Level::Hex && !Set(field, value)) return false;
    return Done();
  }

  // Gives `field` its value; false when a string is longer than a string
  // can be, as decode refuses it.
  bool Set(const Field& field, const Value& value) {
    if (field.form == Form::String && value.bytes != nullptr) {
      const std::string tooLong = TooLong(value.bytes->size());
      if (!tooLong.empty()) return Fail(Where(), tooLong);
    }
    try {
      field.set(_build, value);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      return Fail(Where(), Shown(e.what()));  // a kernel's refusal, placed at the field
    }
    return true;
  }

  bool Number(const Field& field, const Event& e, Value& value) {
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    Range(field.form, lo, hi);
    if (e.kind == Event::Unsigned && e.natural <= static_cast<std::uint64_t>(hi)) {
      value.number = static_cast<std::int64_t>(e.natural);
      return true;
    }
    if (e.kind == Event::Integer && e.integer >= lo && e.integer <= hi) {
      value.number = e.integer;
      return true;
    }
    const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
    const bool outside =
        e.kind == Event::Unsigned || e.kind == Event::Integer ||
        (e.kind == Event::Float && std::isfinite(e.real) && std::floor(e.real) == e.real &&
         (e.real < static_cast<double>(lo) || e.real > static_cast<double>(hi)));
    if (outside) return Fail(Where(), e.NumberText() + " is out of range (" + range + ")");
    return Fail(Where(), "expected an integer from " + range + ", found " + e.Found());
  }

  bool Oid(const Event& e, Value& value) {
    if (e.kind != Event::String)
      return Fail(Where(), "expected 32 hexadecimal digits, found " + e.Found());
    std::size_t bad = 0;
    if (e.text->size() != 2 * kOidSize || !HexToBytes(*e.text, _hexBytes, bad))
      return Fail(Where(), "expected 32 hexadecimal digits, found " + QuotedClip(*e.text));
    value.bytes = &_hexBytes;
    return true;
  }

  // The bytes of {"hex": ...} go to _hexBytes; the field takes them when the
  // object ends.
  bool Hex(const Event& e) {
    if (e.kind != Event::String)
      return Fail(Where(), "expected a string of hexadecimal digits, found " + e.Found());
    if (e.text->size() % 2 != 0)
      return Fail(Where(),
                  "expected two hexadecimal digits per byte, found an odd number of digits");
    std::size_t bad = 0;
    if (!HexToBytes(*e.text, _hexBytes, bad)) {
      return Fail(Where(),
                  "expected hexadecimal digits, found a character other than 0-9, a-f at digit " +
                      std::to_string(bad + 1));
    }
    return true;
  }

  // A value of another kind than a String, Object or Sequence field's.
  bool Mismatch(const Field& field, const Event& e) {
    const char* expected = field.form == Form::String   ? "a string, null or {\"hex\": ...}"
                           : field.form == Form::Object ? "an object"
                                                        : "an array";
    return Fail(Where(), std::string("expected ") + expected + ", found " + e.Found());
  }

  // The field the events are at, with `key` (an unknown or repeated one)
  // after the innermost object's path.
  std::string Where(const std::string* key = nullptr) const {
    FieldPath path;
    for (std::size_t i = 0; i < _levels.size(); ++i) {
      const Frame& f = _levels[i];
      if (f.kind == Level::Document || f.field == &RecordField()) {
        // no name of its own
      } else if (f.kind == Level::Elements) {
        path.Push(*f.field);
        path.SetElement(f.element);
      } else if (f.kind != Level::Element) {
        path.Push(*f.field);
      }
      const bool member =
          f.kind == Level::Object || f.kind == Level::Element || f.kind == Level::Hex;
      if (member && key == nullptr && i + 1 == _levels.size()) path.Push(Members(f)[f.pending]);
    }
    return path.Text(key);
  }

  bool Fail(const std::string& field, const std::string& problem) {
    _message = "tavix: " + _name + ": record #" + std::to_string(_record) + " (line " +
               _recordLine + "): " + (field.empty() ? "" : field + ": ") + problem;
    return false;
  }

  void WriteRecord() {
    _stream.Clear();
    _stream << _build.record;
    _out.Write(reinterpret_cast<const char*>(_stream.Data()), _stream.Size());
    _out.EndRecord();
  }

  JsonText& _text;
  Output& _out;
  const std::string& _name;
  std::string _message;
  std::size_t _parseStart = 0;
  bool _arrayForm = false;
  bool _arrayOpen = false;
  std::vector<Frame> _levels;  // as deep as the description, no deeper
  std::size_t _record = 0;     // the record being read, counted from 1
  std::string _recordLine;
  RecordBuild _build;
  std::string _hexBytes;
  TavStream _stream;
};

}  // namespace

bool IsUtf8(const std::string& bytes) { return IsWellFormedUtf8(bytes.data(), bytes.size()); }

void WriteJson(CaptureReader& reader, std::size_t start, Output& out) {
  JsonWriter writer(out);
  std::size_t end = 0;
  Fault fault;
  if (!WalkRecord(reader, start, end, fault, &writer))
    throw Failure{"a record that was read whole could not be read again: " + fault.problem};
}

std::string RecordJson(const TavXlateAssignmentData& record) {
  TavStream stream;
  stream << record;
  MemoryInput in("record", stream.Data(), stream.Size());
  CaptureReader reader(in);
  std::string text;
  StringOutput out(text);
  WriteJson(reader, 0, out);
  out.Flush();
  return text;
}

int Encode(Input& in, Output& out, std::ostream& err) {
  return Guarded(out, err, [&] {
    JsonText text(in);
    std::istream is(&text);
    RecordReader reader(text, out, in.Name());
    const char* const blanks = " \t\r\n";
    auto parse = [&](bool strict) {
      reader.StartParse();
      if (Json::sax_parse(is, &reader, Json::input_format_t::json, strict)) return true;
      // The parser stopped where the text was made to end: the reason is that.
      if (text.Long()) reader.RefuseLongNumber();
      return false;
    };
    // A byte order mark is taken at the start of the text, whatever form
    // follows, and nowhere else.
    if (!text.SkipByteOrderMark()) {
      reader.RefuseByte(text.sgetc(), " inside a byte order mark; expected ef bb bf");
      return Refuse(out, err, reader.Message());
    }
    const auto first = text.Skip(blanks);
    if (first == '[') {
      // One array of records: the whole text, and nothing after it.
      reader.SetArrayForm();
      if (!parse(true)) return Refuse(out, err, reader.Message());
    } else {
      // JSON Lines: records one after the other, each ending its line.
      for (auto next = first;
           !JsonText::traits_type::eq_int_type(next, JsonText::traits_type::eof());
           next = text.Skip(blanks)) {
        // The JSON library would take a mark at the start of every parse.
        if (next == 0xef) {
          reader.RefuseByte(next,
                            " where a record begins; a byte order mark may only begin the text");
          return Refuse(out, err, reader.Message());
        }
        if (!parse(false)) return Refuse(out, err, reader.Message());
        const auto after = text.Skip(" \t\r");
        if (!JsonText::traits_type::eq_int_type(after, JsonText::traits_type::eof()) &&
            after != '\n') {
          reader.RefuseByte(after, " after the record; expected the end of the line");
          return Refuse(out, err, reader.Message());
        }
      }
    }
    // Read to its end, or refused: the text ends only where its input does.
    if (text.Zero() && !reader.RefuseZero()) return Refuse(out, err, reader.Message());
    out.Flush();
    return static_cast<int>(kOk);
  });
}

int Encode(const std::string& name, const std::string& json, std::vector<unsigned char>& capture,
           std::ostream& err) {
  MemoryInput in(name, json.data(), json.size());
  std::string bytes;
  StringOutput out(bytes);
  const int status = Encode(in, out, err);
  if (status == kOk) capture.assign(bytes.begin(), bytes.end());
  return status;
}

}  // namespace tavixcli
