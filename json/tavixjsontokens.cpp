// tavixres_json: the tokens of the JSON text and the faults of text that is
// not JSON.
#include "tavixjsontokens.h"

#include <cstring>
#include <limits>
#include <utility>

#include "tavixshow.h"

namespace tavjson {

using Kind = TavJsonErrorKind;
using tavshow::Clipped;

// Refuses the byte `c` at the text's place (or the end of the text),
// found `context` where `expected` was.
void JsonTokens::Unexpected(int c, const char* context, const char* expected) {
  if (c == kEnd) {
    Throw(Kind::Syntax, _t.EndPlace(),
          std::string("the end of the text ") + context + "; expected " + expected, {});
  }
  const std::size_t offset = _t.Offset(_t.pos);
  if (c == 0) Syntax(offset, "a zero byte, which JSON text never holds");
  Syntax(offset, FoundAt(c) + " " + context + "; expected " + expected);
}

// Refuses the text at `offset`, on the line being read, as no JSON.
void JsonTokens::Syntax(std::size_t offset, const std::string& problem) {
  Throw(Kind::Syntax, _t.Place(offset), problem, {});
}

// The byte `c` at the text's place, as a message names it.
std::string JsonTokens::FoundAt(int c) {
  if (IsLetter(c)) {
    // A word, a literal misspelt or a key unquoted: all of it, however a
    // stream's pieces fall, read on to its end. The letters past those a
    // message shows are counted, not kept; the text is not read after.
    std::string word;
    std::size_t letters = 0;
    for (int l = c; IsLetter(l); l = _t.Peek()) {
      if (letters++ <= tavshow::kClippedShown) word += static_cast<char>(l);
      _t.keep = ++_t.pos;
    }
    return "'" + Clipped(word, letters) + "'";
  }
  if (c >= 0x20 && c < 0x7f) return std::string("'") + static_cast<char>(c) + "'";
  const auto byte = static_cast<unsigned char>(c);
  return "the byte 0x" + tavshow::HexBytes(&byte, 1);
}

void JsonTokens::Throw(Kind kind, TextPlace place, std::string problem, std::string field) {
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

// The key at '"': in the text when it needs no care, which holds until
// the text is read on, else decoded.
std::string_view JsonTokens::ReadKey() {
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

std::string JsonTokens::NumberText(const Number& n) const {
  return Clipped(std::string(_t.data + (n.start - _t.base), n.end - n.start));
}

void JsonTokens::Literal(const char* word) {
  const std::size_t n = std::strlen(word);
  _t.keep = _t.pos;
  if (!_t.Need(n) || std::memcmp(_t.data + _t.pos, word, n) != 0)
    Unexpected(_t.Peek(), "where a value begins", "a JSON value");
  _t.pos += n;
}

// The number at the text's place, '-' or a digit: its syntax checked, its
// magnitude read when it is written as an integer.
Number JsonTokens::ScanNumber() {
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
    Digits("in an exponent");
  }
  n.end = _t.Offset(_t.pos);
  return n;
}

// One digit or more; the byte after them.
int JsonTokens::Digits(const char* context) {
  int c = _t.Peek();
  if (!IsDigit(c)) Unexpected(c, context, "a digit");
  while (IsDigit(c)) {
    ++_t.pos;
    c = _t.Peek();
  }
  return c;
}

// The string at '"', decoded into `out`.
void JsonTokens::ReadString(std::string& out) {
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
void JsonTokens::Character(std::string& out) {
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
void JsonTokens::Escape(std::string& out) {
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
std::uint32_t JsonTokens::Hex4(std::size_t at) {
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
std::string JsonTokens::EscapeText(std::size_t n) const {
  std::size_t end = _t.pos + 1;
  while (end < _t.size && end < _t.pos + n && _t.data[end] != '"') ++end;
  return "\\" + tavshow::Shown(std::string_view(_t.data + _t.pos + 1, end - _t.pos - 1));
}

void JsonTokens::AppendUtf8(std::string& out, std::uint32_t code) {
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

}  // namespace tavjson
