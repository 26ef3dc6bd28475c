// tavixres_json: the writer, a record's JSON text from the record or from
// its items on the wire, each string as text when it is UTF-8 that I-JSON
// takes and as hexadecimal otherwise.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>

#include "tavixfields.h"
#include "tavixfieldtext.h"
#include "tavixjsontext.h"
#include "tavixres_json.h"
#include "tavixshow.h"
#include "tavkstrm.h"

namespace tavjson {

using tavixfields::Field;
using tavixfields::FieldPath;
using tavixfields::FitsLevel;
using tavixfields::Form;
using tavixfields::kOidSize;
using tavixfields::RecordField;
using tavixfields::TooWide;
using tavshow::HexDigits;

}  // namespace tavjson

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
  if (!FitsLevel(item)) {
    path.Push(level);
    throw std::out_of_range(path.Text() + ": " + TooWide(item));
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
  const std::size_t size = text.size();
  try {
    tavjson::StringSink out(text);
    tavjson::PutRecord(out, record);
  } catch (...) {
    text.resize(size);  // shrinking never throws: the text is as it was
    throw;
  }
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
