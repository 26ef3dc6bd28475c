// tavixres_json: the translate-assignment record's JSON form, written from a
// record and read, record by record, into records.
//
// The text is read through the JSON library's event (SAX) interface, never
// held as one value: each record is filled as its events arrive and handed
// out when its object closes, so memory follows the largest record, and
// nesting the description does not allow is refused where it begins. Each
// record (and each step between the records of an array) is one parse of its
// own, so that the reader hands records out one at a time.
#include "tavixres_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <istream>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavixfields.h"
#include "tavixfieldtext.h"
#include "tavixshow.h"
#include "tavkstrm.h"

namespace tavjson {

using Json = nlohmann::ordered_json;
// The description of the records' fields and the texts messages make of
// them; how bytes are shown.
using tavixfields::Field;
using tavixfields::FieldPath;
using tavixfields::Form;
using tavixfields::kOidSize;
using tavixfields::RecordField;
using tavixfields::TooLong;
using tavixfields::TooMany;
using tavixfields::TooWide;
using tavshow::Clipped;
using tavshow::HexDigits;

namespace {

// --- the text being read -----------------------------------------------------

// Whether `c` is one of the characters of `set`; a zero byte is none of them.
bool IsOneOf(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

// A place in the text, counted from 1.
struct TextPlace {
  std::size_t line;
  std::size_t column;
};

// The JSON text, read from its input in pieces. It keeps the piece being
// read and the one before, and knows the line and the column of their bytes.
// A parse may read a prefix of its own before the text (Prefix), which is
// no part of the text and moves no place in it. Of a run of blanks outside
// the strings, the JSON library is given the first kBlankRun bytes only
// (Dropped); the reader's own reads between the parses (Skip) take every
// byte, since a line end there ends a record's line.
class JsonText : public std::streambuf {
 public:
  /// Reads `in`, never null, in pieces of at most `piece` bytes.
  JsonText(std::streambuf* in, std::size_t piece)
      : _in(in),
        _piece(piece),
        _room(new char[2 * piece]()),
        _pieces{_room.get(), _room.get() + piece} {
    setg(Piece(), Piece(), Piece());
  }

  /// The offset of the next byte to be read.
  std::size_t Offset() const { return _start + static_cast<std::size_t>(Next() - Begin()); }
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

  /// A parse begins: the next bytes read are `prefix`, which stays alive
  /// until they are read, then the text where it is.
  void Prefix(const char* prefix) {
    _parsing = true;
    _next = gptr();
    _end = egptr();
    _prefixed = true;
    char* p = const_cast<char*>(prefix);  // only read
    setg(p, p, p + std::strlen(prefix));
    _dropped = 0;
  }

  /// The parse has ended: the reader reads on, every byte.
  void Parsed() { _parsing = false; }

  /// The bytes of the text taken since the last Prefix that were never
  /// read: those of runs of blanks past their first kBlankRun. The JSON
  /// library would hold them all in its last token, and its message would
  /// spell each control character in 8 bytes.
  std::size_t Dropped() const { return _dropped; }
  /// The most bytes of a run of blanks that are read.
  static constexpr std::size_t kBlankRun = 4096;

  /// Whether the text stopped at a zero byte, which is then at Offset().
  bool Zero() const { return _zero; }
  /// Whether the text stopped in a number longer than any a record holds,
  /// which begins at LongNumber().
  bool Long() const { return _long; }
  std::size_t LongNumber() const { return _longStart; }
  /// The most characters a number is read with; a field's value takes 11.
  static constexpr std::size_t kLongest = 4096;

  /// The line and the column of the byte at `offset`, counted from 1; the
  /// end of the text is the place just after its last byte that is not
  /// blank. An offset outside the bytes kept is taken as the nearest byte
  /// kept.
  TextPlace Place(std::size_t offset) {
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
    return TextPlace{spot.line, spot.offset - spot.lineStart + 1};
  }

 protected:
  // A zero byte is never JSON text, and the JSON library would take it for
  // the end: the text is made to end there, and the zero is remembered.
  int_type underflow() override {
    if (_prefixed) {
      // The prefix is read: the text goes on where it was.
      _prefixed = false;
      setg(Piece(), _next, _end);
    }
    for (;;) {
      if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
      if (_dropping && Drop(!_parsing)) continue;
      if (_zero || _long || !Read()) return traits_type::eof();
    }
  }

 private:
  // A place in the text and the line it is on, from a count of every byte
  // before it.
  struct Spot {
    std::size_t offset = 0;
    std::size_t line = 1;
    std::size_t lineStart = 0;  // the offset where the line begins
  };

  // Reads what the input has ready, into the room left in the current
  // piece or, once it is full, into the other one; false at the end of the
  // input.
  bool Read() {
    const std::size_t end = End();
    const bool full = _length == _piece;
    char* const into = full ? _pieces[1 - _current] : Piece() + _length;
    const std::size_t got = Take(into, _piece - (full ? 0 : _length));
    if (got == 0) return false;  // the last piece stays, for Place
    if (full) {
      // The piece read last becomes the one before; its bytes are counted.
      Advance(_cursor, end);
      _previous = _mark;
      _mark = _cursor;
      _current = 1 - _current;
      _start = end;
      _length = 0;
    }
    const std::size_t from = _length;
    const auto* zero = static_cast<const char*>(std::memchr(into, '\0', got));
    _length += zero != nullptr ? static_cast<std::size_t>(zero - into) : got;
    setg(Piece(), Piece() + from, Piece() + Scan(Piece(), from, _length));
    _zero = !_long && zero != nullptr;
    return true;
  }

  // At most `room` bytes of the input into `into`: those its buffer has
  // ready, or, when it has none, what one underflow brings, which waits for
  // the input only until something arrives. Never a fixed amount: a
  // standard file buffer's sgetn would wait until it had all of it, and a
  // record that has arrived would not be handed out. 0 at the end.
  std::size_t Take(char* into, std::size_t room) {
    std::streamsize ready = _in->in_avail();
    if (ready < 0) return 0;  // the buffer knows that nothing comes
    if (ready == 0) {
      if (traits_type::eq_int_type(_in->sgetc(), traits_type::eof())) return 0;
      ready = std::max<std::streamsize>(_in->in_avail(), 1);  // 1: a buffer of no room
    }
    const std::streamsize got =
        _in->sgetn(into, std::min(ready, static_cast<std::streamsize>(room)));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }

  // Takes the blanks of the run being dropped, within the current piece,
  // or with `keep` makes them readable; true when a byte is then there to
  // read: the one after them, or the first kept.
  bool Drop(bool keep) {
    char* const begin = Piece();
    char* const end = begin + _length;
    char* const from = gptr();
    char* at = from;
    while (at < end && IsBlank(*at)) ++at;
    if (!keep) _dropped += static_cast<std::size_t>(at - from);
    char* const next = keep ? from : at;
    if (at == end) {
      setg(begin, next, end);
      return next != end;
    }
    _dropping = false;
    _blanks = 0;
    setg(begin, next, begin + Scan(begin, static_cast<std::size_t>(at - begin), _length));
    return true;
  }

  static bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

  // The bytes of the text, from `from` of a piece of `n` bytes at `p`,
  // that are read next: up to the end of the piece, where a number passes
  // kLongest characters (Long), or where a run of blanks passes kBlankRun
  // bytes (dropping). The JSON library would hold the whole number, twice,
  // and its message of it. Strings are followed through their escapes, so
  // that digits and blanks in them are neither.
  std::size_t Scan(const char* p, std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < n; ++i) {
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
        _blanks = 0;  // it ends a run of blanks, in whichever read it arrives
        if (_run++ == 0) _runStart = _start + i;
        if (_run > kLongest) {
          _long = true;
          _longStart = _runStart;
          return i;
        }
        continue;
      }
      _run = 0;
      if (IsBlank(c)) {
        if (++_blanks > kBlankRun) {
          _dropping = true;
          return i;
        }
        continue;
      }
      _blanks = 0;
      _inString = c == '"';
    }
    return n;
  }

  char* Piece() { return _pieces[_current]; }
  // The current piece, wherever the get area is while a prefix is read.
  const char* Begin() const { return _pieces[_current]; }
  const char* Next() const { return _prefixed ? _next : gptr(); }
  const char* PieceEnd() const { return _prefixed ? _end : egptr(); }
  std::size_t End() const { return _start + static_cast<std::size_t>(PieceEnd() - Begin()); }

  // Counts on from `spot` to `offset`, within the bytes kept: the piece
  // before the current one and the current one. Never past them.
  void Advance(Spot& spot, std::size_t offset) {
    for (std::size_t at = spot.offset; at < std::min(offset, End()); ++at) {
      const char c =
          at >= _start ? Begin()[at - _start] : _pieces[1 - _current][at - _previous.offset];
      if (c == '\n') {
        ++spot.line;
        spot.lineStart = at + 1;
      } else if (&spot == &_cursor && c != ' ' && c != '\t' &&
                 c != '\r') {  // every byte: no strchr
        _lastText = Spot{at + 1, spot.line, spot.lineStart};
      }
    }
    spot.offset = std::max(spot.offset, std::min(offset, End()));
  }

  std::streambuf* _in;
  std::size_t _piece;
  std::unique_ptr<char[]> _room;  // the two pieces
  char* _pieces[2];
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
  // The blanks of the run Scan stands in, outside a string; past kBlankRun
  // of them the rest of the run is dropped.
  std::size_t _blanks = 0;
  bool _dropping = false;
  bool _parsing = false;  // the JSON library reads, from Prefix to Parsed
  std::size_t _dropped = 0;
  std::size_t _length = 0;  // the bytes of the current piece that are text
  bool _prefixed = false;   // a prefix is being read; the text is at _next to _end
  char* _next = nullptr;
  char* _end = nullptr;
};

// --- into the record ---------------------------------------------------------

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
    std::replace(filler.begin(), filler.end(), '\0', 'x');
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

// The characters of `token` that are the parse's prefix. `token` is the
// JSON library's text of what it read since its last string or number
// began, a control character spelt "<U+00XX>", and `given` bytes of the text
// were read: it began in the prefix when it holds more bytes than that, and
// what it then holds of the text is no string, so every "<U+00" in it is a
// spelling.
std::size_t PrefixIn(const std::string& token, std::size_t given) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < token.size(); ++bytes) {
    const bool spelt =
        token.compare(i, 5, "<U+00") == 0 && i + 8 <= token.size() && token[i + 7] == '>';
    i += spelt ? 8 : 1;
  }
  return bytes > given ? bytes - given : 0;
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

// A value read for a field, already checked against its form.
struct Value {
  std::int64_t number = 0;             // of a number field
  const std::string* bytes = nullptr;  // of a string (null: the null string) or an OID field
};

// Reads a record from the JSON library's events, into the record given to
// StartParse. A SAX handler of the JSON library: every event returns false
// once the text is refused, with the error kept.
class RecordReader {
 public:
  explicit RecordReader(JsonText& text) : _text(text) {}

  /// The error of the parse that returned false.
  const TavJsonError& Error() const { return *_error; }
  /// A parse into `record` begins at the text's offset now, with the
  /// `prefix` bytes of its own before the text's.
  void StartParse(TavXlateAssignmentData* record, std::size_t prefix) {
    _target = record;
    _parseStart = _text.Offset();
    _prefix = prefix;
  }
  /// The records begun so far.
  std::size_t Records() const { return _record; }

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
        return Push(Level::Object, &RecordField(), _target);
      case Want::Element: {
        // The element is appended as it begins, and filled as its members
        // arrive.
        const Frame& elements = _levels.back();
        const Field& sequence = *elements.field;
        const std::string tooMany = TooMany(sequence, sequence.size(elements.object) + 1);
        if (!tooMany.empty()) return Fail(Where(), tooMany);
        return Push(Level::Element, &sequence, sequence.append(elements.object));
      }
      default:
        break;
    }
    // Every other value where a field's value goes: a String's {"hex": ...},
    // or a value of another kind than the field's.
    const Field& member = Member();
    void* const object = _levels.back().object;
    if (member.form == Form::Object) return Push(Level::Object, &member, member.At(object));
    if (member.form == Form::String && _levels.back().kind != Level::Hex)
      return Push(Level::Hex, &member, object);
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
    if (done.kind == Level::Hex) {
      Value value;
      value.bytes = &_hexBytes;
      if (!Set(*done.field, done.object, value)) return false;
    }
    return Done();
  }
  bool start_array(std::size_t) {
    const Want want = Wanted();
    if (want == Want::Member && Member().form == Form::Sequence)
      return Push(Level::Elements, &Member(), Member().At(_levels.back().object));
    return Scalar(Event{Event::Array});
  }
  bool end_array() {
    _levels.pop_back();
    return Done();
  }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& e) {
    // The library counts the bytes it has read, the one it stopped at too,
    // and the prefix before the text's; it stops after every run of blanks
    // it was not given.
    const std::size_t read = position == 0 ? 0 : position - 1;
    const std::size_t at = _parseStart + (read < _prefix ? 0 : read - _prefix) + _text.Dropped();
    std::string what = e.what();
    const std::size_t head = what.find("] ");
    if (head != std::string::npos) what.erase(0, head + 2);
    const std::size_t column = what.find(", column ");
    const std::size_t colon = what.find(": ", column == std::string::npos ? 0 : column);
    if (what.rfind("parse error", 0) == 0 && colon != std::string::npos) what.erase(0, colon + 2);
    if (_text.Zero() && at >= _text.Offset()) return RefuseZero();
    const std::size_t quoted = token.empty() ? std::string::npos : what.find("'" + token + "'");
    if (quoted != std::string::npos) {
      const std::size_t given = _text.Offset() - _parseStart - _text.Dropped();
      what.replace(quoted + 1, token.size(), Clipped(token.substr(PrefixIn(token, given))));
    }
    return Malformed(at, tavshow::Shown(what));
  }

  /// Refuses the number too long for any field that the text stopped in.
  bool RefuseLongNumber() {
    return Malformed(_text.LongNumber(), "a number of more than " +
                                             std::to_string(JsonText::kLongest) +
                                             " characters, longer than any field's value");
  }

  /// Refuses the zero byte the text stopped at.
  bool RefuseZero() {
    return Malformed(_text.Offset(), "a zero byte, which JSON text never holds");
  }

  /// Refuses the byte at the text's offset, `byte`, as `why` says.
  bool RefuseByte(int byte, const char* why) {
    const auto c = static_cast<unsigned char>(byte);
    char hex[2];
    HexDigits(&c, 1, hex);
    const std::string text = JsonText::traits_type::eq_int_type(byte, JsonText::traits_type::eof())
                                 ? "the end of the text"
                             : c >= 0x20 && c < 0x7f ? std::string("'") + static_cast<char>(c) + "'"
                                                     : "the byte 0x" + std::string(hex, 2);
    return Malformed(_text.Offset(), text + why);
  }

  /// Refuses the text at `offset` as no JSON, for the reason `what`; the
  /// fault is in the record whose object is open, if any.
  bool Malformed(std::size_t offset, const std::string& what) {
    const TextPlace place = _text.Place(offset);
    _error.emplace(std::to_string(place.line) + ":" + std::to_string(place.column) +
                       ": malformed JSON: " + what,
                   place.line, place.column, std::string(), _levels.empty() ? 0 : _record, true);
    return false;
  }

 private:
  static constexpr std::size_t kKeptRoom = std::size_t{64} * 1024;
  enum class Want { Record, Element, Member };
  enum class Level { Object, Elements, Element, Hex };
  struct Frame {
    Level kind;
    const Field* field;       // the Object, Sequence or String field the level is the value of
    void* object;             // of Object and Element: the object whose members come; of
                              // Elements: the sequence; of Hex: the object the String is in
    std::uint32_t seen = 0;   // the members met, a bit each
    std::size_t pending = 0;  // the member whose value comes next
    std::size_t element = 0;  // of Elements: the index of the next element
  };

  static const Field* Members(const Frame& f) {
    return f.kind == Level::Hex ? &kHexField : f.field->members;
  }
  static std::size_t Count(const Frame& f) { return f.kind == Level::Hex ? 1 : f.field->count; }

  Want Wanted() const {
    if (_levels.empty()) return Want::Record;
    return _levels.back().kind == Level::Elements ? Want::Element : Want::Member;
  }
  const Field& Member() const { return Members(_levels.back())[_levels.back().pending]; }

  bool Push(Level kind, const Field* field, void* object) {
    _levels.push_back(Frame{kind, field, object});
    return true;
  }

  void BeginRecord() {
    ++_record;
    _recordLine = _text.Place(_text.Offset() == 0 ? 0 : _text.Offset() - 1).line;
    *_target = TavXlateAssignmentData();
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
    if (_levels.back().kind != Level::Hex && !Set(field, _levels.back().object, value))
      return false;
    return Done();
  }

  // Gives `field`, a member of `object`, its value; false when a string is
  // longer than a string can be, as decode refuses it.
  bool Set(const Field& field, void* object, const Value& value) {
    if (field.form == Form::String && value.bytes != nullptr) {
      const std::string tooLong = TooLong(value.bytes->size());
      if (!tooLong.empty()) return Fail(Where(), tooLong);
    }
    void* const member = field.At(object);
    try {
      if (field.form == Form::String) {
        SetBytes(*static_cast<TavString*>(member), value.bytes);
      } else if (field.form == Form::Oid) {
        // An OID is its bytes, which Oid has read (always 16).
        if (value.bytes != nullptr) std::memcpy(member, value.bytes->data(), kOidSize);
      } else {
        field.set(object, value.number);
      }
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      return Fail(Where(), tavshow::Shown(e.what()));  // a kernel's refusal, placed at the field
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
      return Fail(
          Where(),
          "expected hexadecimal digits, found a character other than 0-9, a-f, A-F at digit " +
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
      if (f.field == &RecordField()) {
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

  // Refuses the record being read: `problem` at `field`, at the last byte
  // the events have taken.
  bool Fail(const std::string& field, const std::string& problem) {
    const TextPlace place = _text.Place(_text.Offset() == 0 ? 0 : _text.Offset() - 1);
    _error.emplace("record #" + std::to_string(_record) + " (line " + std::to_string(_recordLine) +
                       "): " + (field.empty() ? "" : field + ": ") + problem,
                   place.line, place.column, field, _record, false);
    return false;
  }

  JsonText& _text;
  std::optional<TavJsonError> _error;
  std::size_t _parseStart = 0;
  std::size_t _prefix = 0;
  std::vector<Frame> _levels;  // as deep as the description, no deeper
  std::size_t _record = 0;     // the record being read, counted from 1
  std::size_t _recordLine = 0;
  TavXlateAssignmentData* _target = nullptr;  // the record being filled
  std::string _hexBytes;
};

// --- the text between parses ---------------------------------------------------

// Takes every event, and keeps the error of a parse that only looks at the
// text between records: a parse of a placeholder and what follows it there.
class Placeholder {
 public:
  explicit Placeholder(RecordReader& reader) : _reader(reader) {}
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(std::int64_t) { return true; }
  bool number_unsigned(std::uint64_t) { return true; }
  bool number_float(double, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(std::string&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& e) {
    return _reader.parse_error(position, token, e);
  }

 private:
  RecordReader& _reader;
};

constexpr char kBlanks[] = " \t\r\n";

// Whether `c`, from a streambuf, is its end.
bool IsEnd(std::streambuf::int_type c) {
  return std::streambuf::traits_type::eq_int_type(c, std::streambuf::traits_type::eof());
}

// --- the reader ----------------------------------------------------------------

// Records one at a time from JSON Lines or an array, or one record alone.
class Reader {
 public:
  /// Reads `in` in pieces of at most `piece` bytes; sets the eofbit of
  /// `stream`, when there is one, at the end of the text.
  Reader(std::streambuf* in, std::size_t piece, std::istream* stream = nullptr)
      : _text(in, piece), _reader(_text), _stream(stream) {}

  bool Next(TavXlateAssignmentData& record) {
    if (_failure) std::rethrow_exception(_failure);
    try {
      const bool more = _state == State::Start ? Begin(record) : Continue(record);
      if (more) ++_count;
      return more;
    } catch (...) {
      // The text's fault, the buffer's exception or an allocation's: the
      // bytes the buffer had given and the events half taken went with the
      // parse, so the text cannot go on.
      _failure = std::current_exception();
      throw;
    }
  }

  /// Exactly one object, and nothing after it.
  void One(TavXlateAssignmentData& record) {
    SkipByteOrderMark();
    Parse(record, " ", true, _reader);
    if (_text.Zero()) Refuse(_reader.RefuseZero());
  }

  std::size_t Count() const { return _count; }

 private:
  enum class State { Start, Lines, FirstElement, Elements, Ended };

  bool Begin(TavXlateAssignmentData& record) {
    SkipByteOrderMark();
    if (_text.Skip(kBlanks) != '[') {
      _state = State::Lines;
      return Continue(record);
    }
    _text.sbumpc();
    _state =
        IsEnd(_text.Skip(kBlanks)) || _text.sgetc() != ']' ? State::FirstElement : State::Elements;
    return Continue(record);
  }

  bool Continue(TavXlateAssignmentData& record) {
    switch (_state) {
      case State::Lines:
        return Line(record);
      case State::FirstElement:
        _state = State::Elements;
        return Element(record);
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
      const auto after = _text.Skip(" \t\r");
      if (!IsEnd(after) && after != '\n')
        Refuse(_reader.RefuseByte(after, " after the record; expected the end of the line"));
    }
    const auto next = _text.Skip(kBlanks);
    if (IsEnd(next)) return End();
    // The JSON library would take a mark at the start of every parse.
    if (next == 0xef) {
      Refuse(_reader.RefuseByte(
          next, " where a record begins; a byte order mark may only begin the text"));
    }
    Parse(record, " ", false, _reader);
    return true;
  }

  // An array's element: a record. Its end is checked with the JSON library's
  // words.
  bool Element(TavXlateAssignmentData& record) {
    Parse(record, " ", false, _reader);
    return true;
  }

  bool AfterElement(TavXlateAssignmentData& record) {
    const auto next = _text.Skip(kBlanks);
    if (next == ',') {
      _text.sbumpc();
      return Element(record);
    }
    if (next == ']') {
      _text.sbumpc();
      // Nothing after the array: the library's parse of a placeholder value
      // and the rest, to its end, names what there is.
      if (!IsEnd(_text.Skip(kBlanks))) Placehold("0 ", true);
      return End();
    }
    // Neither a comma nor the array's end: the library names what is there.
    Placehold("[0 ", false);
    return End();
  }

  bool End() {
    if (_text.Zero()) Refuse(_reader.RefuseZero());
    _state = State::Ended;
    if (_stream != nullptr) _stream->setstate(std::ios_base::eofbit);
    return false;
  }

  // One parse through `sax` from here, with `prefix` in front.
  template <class Sax>
  void Parse(TavXlateAssignmentData& record, const char* prefix, bool strict, Sax& sax) {
    _reader.StartParse(&record, std::strlen(prefix));
    _text.Prefix(prefix);
    const bool parsed = Json::sax_parse(_is, &sax, Json::input_format_t::json, strict);
    _text.Parsed();
    if (parsed) return;
    // The parser stopped where the text was made to end: the reason is that.
    if (_text.Long()) _reader.RefuseLongNumber();
    Throw();
  }

  void Placehold(const char* prefix, bool strict) {
    TavXlateAssignmentData unused;
    Placeholder placeholder(_reader);
    Parse(unused, prefix, strict, placeholder);
    if (_text.Zero()) Refuse(_reader.RefuseZero());
  }

  // A byte order mark is taken at the start of the text, whatever form
  // follows, and nowhere else.
  void SkipByteOrderMark() {
    if (!_text.SkipByteOrderMark())
      Refuse(_reader.RefuseByte(_text.sgetc(), " inside a byte order mark; expected ef bb bf"));
  }

  [[noreturn]] void Refuse(bool) { Throw(); }
  [[noreturn]] void Throw() { throw TavJsonError(_reader.Error()); }

  JsonText _text;
  std::istream _is{&_text};  // what the JSON library reads, over _text
  RecordReader _reader;
  State _state = State::Start;
  std::istream* _stream;  // whose eofbit the end of the text sets
  std::size_t _count = 0;
  std::exception_ptr _failure;  // what Next threw, thrown again by every later call
};

}  // namespace

}  // namespace tavjson

class TavJsonReader::Impl : public tavjson::Reader {
 public:
  using Reader::Reader;
};

namespace {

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

// A piece is read at a time: the JSON library reads a byte at a time.
TavJsonReader::TavJsonReader(std::istream& in)
    : _impl(std::make_unique<Impl>(Good(in).rdbuf(), std::size_t{64} * 1024, &in)) {}
TavJsonReader::~TavJsonReader() = default;
bool TavJsonReader::Next(TavXlateAssignmentData& record) { return _impl->Next(record); }
std::size_t TavJsonReader::Count() const noexcept { return _impl->Count(); }

namespace tavjson {
namespace {

// The bytes of a string, read in place.
class StringBuffer : public std::streambuf {
 public:
  explicit StringBuffer(const std::string& text) {
    char* p = const_cast<char*>(text.data());  // only read
    setg(p, p, p + text.size());
  }
};

}  // namespace
}  // namespace tavjson

TavXlateAssignmentData TavJsonRecord(const std::string& text) {
  tavjson::StringBuffer in(text);
  // Room for the whole text, or a piece of it.
  tavjson::Reader reader(&in, std::min(text.size() + 1, std::size_t{64} * 1024));
  TavXlateAssignmentData record;
  reader.One(record);
  return record;
}

// --- errors --------------------------------------------------------------------

static_assert(std::is_nothrow_copy_constructible<TavJsonError>::value,
              "an error is copied as it is thrown");

TavJsonError::TavJsonError(const std::string& what, std::size_t line, std::size_t column,
                           std::string field, std::size_t record, bool syntax)
    : std::runtime_error(what),
      _line(line),
      _column(column),
      _field(std::make_shared<const std::string>(std::move(field))),
      _record(record),
      _syntax(syntax) {}

TavJsonError::~TavJsonError() = default;

std::string TavJsonError::Message(const std::string& name) const {
  return name + (_syntax ? ":" : ": ") + what();
}

// --- the writer ----------------------------------------------------------------

namespace tavjson {

namespace {

// Where the writer puts the text: a string, whole.
class StringSink {
 public:
  explicit StringSink(std::string& text) : _text(text) {}
  void Put(char c) { _text += c; }
  void Put(const char* p, std::size_t n) { _text.append(p, n); }
  void Put(const char* literal) { _text += literal; }

 private:
  std::string& _text;
};

// Or a stream, in pieces of a few KiB gathered in `room`: a long string is
// never held whole. What is gathered is sent by Flush, never by the
// destructor, which a failure to write passes through.
class StreamSink {
 public:
  StreamSink(std::ostream& out, std::string& room) : _out(out), _room(room) { _room.clear(); }

  void Put(char c) {
    _room += c;
    if (_room.size() >= kPiece) Flush();
  }
  void Put(const char* p, std::size_t n) {
    if (n >= kPiece) {
      Flush();
      _out.write(p, static_cast<std::streamsize>(n));
      return;
    }
    _room.append(p, n);
    if (_room.size() >= kPiece) Flush();
  }
  void Put(const char* literal) { Put(literal, std::strlen(literal)); }
  void Flush() {
    _out.write(_room.data(), static_cast<std::streamsize>(_room.size()));
    _room.clear();
  }

 private:
  static constexpr std::size_t kPiece = 4096;
  std::ostream& _out;
  std::string& _room;
};

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHigh = 0x8080808080808080u;

// Whether any of the eight bytes of `x` is below 0x20, a quote, a
// backslash, or not ASCII: the bytes a JSON string does not take as they are.
bool NeedsCare(std::uint64_t x) {
  const std::uint64_t below = (x - 0x20 * kOnes) & ~x;
  const std::uint64_t quote = x ^ (0x22 * kOnes);
  const std::uint64_t slash = x ^ (0x5c * kOnes);
  return ((x | below | ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash)) & kHigh) != 0;
}

// The end of the run from `p` of bytes that a JSON string takes as they are.
const unsigned char* PlainRun(const unsigned char* p, const unsigned char* end) {
  for (std::uint64_t x; end - p >= 8 && (std::memcpy(&x, p, 8), !NeedsCare(x));) p += 8;
  while (p != end && *p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\') ++p;
  return p;
}

// Whether the well-formed UTF-8 sequence of `n` bytes at `p` is a
// noncharacter: U+FDD0 to U+FDEF, or the last two code points of a plane
// (U+FFFE, U+FFFF, U+1FFFE, ... U+10FFFF).
bool IsNoncharacter(const unsigned char* p, std::size_t n) {
  if (n == 3) {
    const unsigned c = (p[0] & 0x0fu) << 12 | (p[1] & 0x3fu) << 6 | (p[2] & 0x3fu);
    return (c >= 0xfdd0 && c <= 0xfdef) || (c & 0xfffeu) == 0xfffe;
  }
  if (n == 4) {
    const unsigned c = (p[1] & 0x3fu) << 12 | (p[2] & 0x3fu) << 6 | (p[3] & 0x3fu);
    return (c & 0xfffeu) == 0xfffe;  // the plane's bits do not matter
  }
  return false;
}

// Whether the bytes are what a JSON string carries of them as it is:
// well-formed UTF-8 holding no noncharacter, so that the text is I-JSON
// (RFC 7493), which leaves noncharacters out.
bool IsText(const unsigned char* p, const unsigned char* end) {
  while (p != end) {
    p = PlainRun(p, end);
    if (p == end) return true;
    const std::size_t n = tavshow::Utf8Length(p, end);
    if (n == 0 || IsNoncharacter(p, n)) return false;
    p += n;
  }
  return true;
}

// `c`, a byte below 0x20, a quote or a backslash, as JSON escapes it.
template <class Sink>
void PutEscape(Sink& out, unsigned char c) {
  switch (c) {
    case '"':
      return out.Put("\\\"");
    case '\\':
      return out.Put("\\\\");
    case '\b':
      return out.Put("\\b");
    case '\f':
      return out.Put("\\f");
    case '\n':
      return out.Put("\\n");
    case '\r':
      return out.Put("\\r");
    case '\t':
      return out.Put("\\t");
    default: {
      char escape[] = {'\\', 'u', '0', '0', '0', '0'};
      HexDigits(&c, 1, escape + 4);
      out.Put(escape, sizeof escape);
    }
  }
}

// Well-formed UTF-8 from `p` to `end` as a JSON string, escaped as the JSON
// library escapes it: the quote, the backslash and the bytes below 0x20.
template <class Sink>
void PutText(Sink& out, const unsigned char* p, const unsigned char* end) {
  out.Put('"');
  while (p != end) {
    const unsigned char* plain = p;
    p = PlainRun(p, end);
    out.Put(reinterpret_cast<const char*>(plain), static_cast<std::size_t>(p - plain));
    if (p == end) break;
    if (*p < 0x80) {
      PutEscape(out, *p++);
      continue;
    }
    const std::size_t n = tavshow::Utf8Length(p, end);  // the caller has checked it
    out.Put(reinterpret_cast<const char*>(p), n);
    p += n;
  }
  out.Put('"');
}

// `n` bytes as hexadecimal digits, in pieces.
template <class Sink>
void PutHex(Sink& out, const void* bytes, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  char digits[2 * 512];
  for (std::size_t at = 0; at < n; at += sizeof digits / 2) {
    const std::size_t piece = std::min(sizeof digits / 2, n - at);
    HexDigits(p + at, piece, digits);
    out.Put(digits, 2 * piece);
  }
}

// A string: null, its text, or {"hex": ...} when its bytes are not UTF-8
// or hold a noncharacter.
template <class Sink>
void PutString(Sink& out, const TavString& s) {
  if (s.IsNull()) return out.Put("null");
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.C_str());
  const unsigned char* const end = bytes + s.Length();
  if (IsText(bytes, end)) return PutText(out, bytes, end);
  out.Put("{\"hex\":\"");
  PutHex(out, bytes, static_cast<std::size_t>(end - bytes));
  out.Put("\"}");
}

template <class Sink, class T>
void PutNumber(Sink& out, T value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.Put(digits, static_cast<std::size_t>(result.ptr - digits));
}

template <class Sink>
void PutOid(Sink& out, const TavOID& oid) {
  out.Put('"');
  PutHex(out, &oid, kOidSize);  // an OID is its bytes
  out.Put('"');
}

// `"name":`, the key of `field`, after a comma unless it is the `first`
// member.
template <class Sink>
void PutKey(Sink& out, const Field& field, bool first) {
  out.Put(field.key + (first ? 1 : 0), field.keyLength - (first ? 1 : 0));
}

template <class Sink>
void PutObject(Sink& out, const Field& object, const void* value);

// The value of `field`, a member of `object`.
template <class Sink>
void PutValue(Sink& out, const Field& field, const void* object) {
  switch (field.form) {
    case Form::String:
      return PutString(out, *static_cast<const TavString*>(field.At(object)));
    case Form::Oid:
      return PutOid(out, *static_cast<const TavOID*>(field.At(object)));
    case Form::Object:
      return PutObject(out, field, field.At(object));
    case Form::Sequence: {
      out.Put('[');
      auto* const sequence = const_cast<void*>(field.At(object));  // only read
      for (std::size_t i = 0, n = field.size(sequence); i < n; ++i) {
        if (i != 0) out.Put(',');
        PutObject(out, field, field.element(sequence, i));
      }
      return out.Put(']');
    }
    case Form::Unsigned:
      return PutNumber(out, static_cast<std::uint32_t>(field.get(object)));
    default:  // a 32-bit signed number or a level
      return PutNumber(out, static_cast<std::int32_t>(field.get(object)));
  }
}

// An object of `object`'s members, in their order.
template <class Sink>
void PutObject(Sink& out, const Field& object, const void* value) {
  out.Put('{');
  for (std::size_t i = 0; i < object.count; ++i) {
    const Field& member = object.members[i];
    PutKey(out, member, i == 0);
    PutValue(out, member, value);
  }
  out.Put('}');
}

template <class Sink>
void PutRecord(Sink& out, const TavXlateAssignmentData& record) {
  PutObject(out, RecordField(), &record);
}

// A Level member of `object` read from `wire` as the item it travels in,
// which is refused when it is outside the member's 16 bits, rather than cut
// to them as the member's own extraction would cut it.
void ReadLevel(TavStream& wire, const Field& level, void* object, FieldPath& path) {
  long item = 0;
  wire >> item;
  const std::string tooWide = TooWide(item);
  if (!tooWide.empty()) {
    path.Push(level);
    throw std::out_of_range(path.Text() + ": " + tooWide);
  }
  level.set(object, item);
}

// The object of `object`'s members read from `wire` into `value`, each
// written as it is read: a member whose type has its own extraction is read
// by it whole, a Sequence element by element, each element read into the
// same room. `path` is the object's place in the record.
template <class Sink>
void PutObjectRead(Sink& out, TavStream& wire, const Field& object, void* value, FieldPath& path) {
  out.Put('{');
  for (std::size_t i = 0; i < object.count; ++i) {
    const Field& member = object.members[i];
    PutKey(out, member, i == 0);
    void* const m = member.At(value);
    if (member.form == Form::Level) {
      ReadLevel(wire, member, value, path);
      PutValue(out, member, value);
    } else if (member.form == Form::Sequence) {
      unsigned long count = 0;
      wire >> count;
      out.Put('[');
      void* room = nullptr;  // the one element, made when the first is read
      for (unsigned long e = 0; e < count; ++e) {
        if (e != 0) out.Put(',');
        if (room == nullptr) room = member.append(m);
        if (member.extract != nullptr) {
          member.extract(wire, room);
          PutObject(out, member, room);
        } else {
          path.Push(member);
          path.SetElement(e);
          PutObjectRead(out, wire, member, room, path);
          path.Pop();
        }
      }
      out.Put(']');
    } else if (member.extract != nullptr) {
      member.extract(wire, m);
      PutValue(out, member, value);
    } else {
      path.Push(member);
      PutObjectRead(out, wire, member, m, path);
      path.Pop();
    }
  }
  out.Put('}');
}

}  // namespace

}  // namespace tavjson

void TavJsonAppend(std::string& text, const TavXlateAssignmentData& record) {
  tavjson::StringSink out(text);
  tavjson::PutRecord(out, record);
}

std::string TavJsonText(const TavXlateAssignmentData& record) {
  std::string text;
  TavJsonAppend(text, record);
  return text;
}

void TavJsonWriter::Write(const TavXlateAssignmentData& record) {
  tavjson::StreamSink out(_out, _room);
  tavjson::PutRecord(out, record);
  out.Put('\n');
  out.Flush();
}

// The record's extraction as the description gives it, with each path
// written as it is read and then forgotten.
void TavJsonWriter::Write(TavStream& wire) {
  tavjson::StreamSink out(_out, _room);
  TavXlateAssignmentData record;  // its scalars, and room for one path
  tavjson::FieldPath path;
  tavjson::PutObjectRead(out, wire, tavjson::RecordField(), &record, path);
  out.Put('\n');
  out.Flush();
}
