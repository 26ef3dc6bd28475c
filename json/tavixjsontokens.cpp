// tavixres_json: the tokens of the JSON text and the faults of text that is
// not JSON.
#include "tavixjsontokens.h"

#include <algorithm>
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
      if (letters++ < tavshow::kClippedShown) word += static_cast<char>(l);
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
  const std::size_t length = n.end - n.start;  // of bytes, each a character
  if (n.start < _t.base) return Clipped(_numberHead, length);
  const std::size_t held = std::min(length, tavshow::kClippedShown);
  return Clipped(std::string(_t.data + (n.start - _t.base), held), length);
}

void JsonTokens::Literal(const char* word) {
  const std::size_t n = std::strlen(word);
  _t.keep = _t.pos;
  if (!_t.Need(n) || std::memcmp(_t.data + _t.pos, word, n) != 0)
    Unexpected(_t.Peek(), "where a value begins", "a JSON value");
  _t.pos += n;
}

namespace {

// The significant digits of a number as they arrive: from the first that
// is not zero to the last that is not, their value while they are at most
// 19, and the zeros after them.
struct Significant {
  static constexpr std::size_t kHeld = 19;  // the most digits that 64 bits always hold

  std::size_t length = 0;
  std::uint64_t value = 0;  // of the `length` digits, when they are at most kHeld
  std::size_t zeros = 0;

  // Those of the digits of `n`, written without leading zeros.
  static Significant Of(std::uint64_t n) {
    Significant s;
    for (; n != 0 && n % 10 == 0; n /= 10) ++s.zeros;
    s.value = n;
    for (; n != 0; n /= 10) ++s.length;
    return s;
  }

  void Add(std::uint64_t digit) {
    if (digit == 0) {
      ++zeros;
      return;
    }
    if (length == 0) zeros = 0;  // leading zeros are not significant
    length += zeros + 1;
    if (length <= kHeld) {
      for (; zeros != 0; --zeros) value *= 10;
      value = value * 10 + digit;
    }
    zeros = 0;
  }
};

}  // namespace

// The byte at the text's place in the number that begins at `start`, read
// on when none is at hand. Before the text is read on, a number longer than
// a message echoes is let go of but for its echo, so that it holds no more
// of the text than a piece, however long it is.
int JsonTokens::NumberPeek(std::size_t start) {
  if (_t.pos == _t.size && _t.Offset(_t.pos) - start > tavshow::kClippedShown) {
    if (start >= _t.base) _numberHead.assign(_t.data + (start - _t.base), tavshow::kClippedShown);
    _t.keep = _t.pos;
  }
  return _t.Peek();
}

// One digit or more of the number that begins at `start`, each given to
// `take`; the byte after them.
template <typename Take>
int JsonTokens::Digits(std::size_t start, const char* context, Take take) {
  int c = NumberPeek(start);
  if (!IsDigit(c)) Unexpected(c, context, "a digit");
  for (; IsDigit(c); ++_t.pos, c = NumberPeek(start)) take(static_cast<std::uint64_t>(c - '0'));
  return c;
}

// The number at the text's place, '-' or a digit: its syntax checked, its
// value read as its digits arrive. Written with a fraction or an exponent,
// it is read from its digits, never as a double: 1e400 is an integer too
// large, 1e-400 no integer.
Number JsonTokens::ScanNumber() {
  Number n;
  n.start = _t.Offset(_t.pos);
  _t.keep = _t.pos;  // the number stays at hand while it is no longer than its echo
  int c = _t.Peek();
  if (c == '-') {
    n.negative = true;
    ++_t.pos;
    c = NumberPeek(n.start);
  }
  Significant digits;  // once the magnitude no longer holds the value
  if (c == '0') {
    ++_t.pos;
    c = NumberPeek(n.start);
    if (IsDigit(c)) Unexpected(c, "after a leading zero", "'.', 'e' or the number's end");
  } else if (IsDigit(c)) {
    for (; IsDigit(c); ++_t.pos, c = NumberPeek(n.start)) {
      const auto digit = static_cast<std::uint64_t>(c - '0');
      if (n.big) {
        digits.Add(digit);
      } else if (n.magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        n.big = true;
        digits = Significant::Of(n.magnitude);
        digits.Add(digit);
      } else {
        n.magnitude = n.magnitude * 10 + digit;
      }
    }
  } else {
    Unexpected(c, "in a number", "a digit");
  }
  if (c != '.' && c != 'e' && c != 'E') {
    n.end = _t.Offset(_t.pos);
    return n;
  }
  n.integral = false;
  if (!n.big) digits = Significant::Of(n.magnitude);
  std::int64_t exponent = 0;  // the power of ten of the last digit
  if (c == '.') {
    ++_t.pos;
    c = Digits(n.start, "after a decimal point", [&](std::uint64_t digit) {
      digits.Add(digit);
      --exponent;
    });
  }
  if (c == 'e' || c == 'E') {
    ++_t.pos;
    c = NumberPeek(n.start);
    const bool negative = c == '-';
    if (c == '+' || c == '-') ++_t.pos;
    std::int64_t e = 0;  // held below 2^44: past what any value needs
    Digits(n.start, "in an exponent", [&](std::uint64_t digit) {
      e = e < (std::int64_t{1} << 40) ? e * 10 + static_cast<std::int64_t>(digit) : e;
    });
    exponent += negative ? -e : e;
  }
  n.end = _t.Offset(_t.pos);
  n.big = false;
  n.magnitude = 0;
  if (digits.length == 0) return n;  // zero
  exponent += static_cast<std::int64_t>(digits.zeros);
  n.integer = exponent >= 0;
  n.big = n.integer && static_cast<std::int64_t>(digits.length) + exponent >
                           static_cast<std::int64_t>(Significant::kHeld);
  if (!n.integer || n.big) return n;
  n.magnitude = digits.value;
  for (std::int64_t i = 0; i < exponent; ++i) n.magnitude *= 10;
  return n;
}

// The string at '"', decoded into `out`, or only taken.
void JsonTokens::ReadString(std::string& out, bool whole) {
  ++_t.pos;
  out.clear();
  for (;;) {
    if (!whole) out.clear();  // of an escape or a character taken
    const auto* const p = reinterpret_cast<const unsigned char*>(_t.data) + _t.pos;
    const auto* const end = reinterpret_cast<const unsigned char*>(_t.data) + _t.size;
    const unsigned char* const q = PlainRun(p, end);
    if (whole) out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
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
