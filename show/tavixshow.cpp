// tavixshow: the rule by which bytes are shown, and its UTF-8 decoder.
#include "tavixshow.h"

#include <cstdint>
#include <cstring>

namespace tavshow {

namespace {

// --- the decoder --------------------------------------------------------------

// The bytes a character that begins with `lead` takes, when it takes more
// than one; 0 for ASCII and for a byte that begins none.
std::size_t MultiLength(unsigned char lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

// Whether `c` may be the byte at `index` (from 1) of a character that begins
// with `lead`: the second byte's range keeps out the overlong forms (e0,
// f0), the surrogates (ed) and what lies past U+10FFFF (f4).
bool Continues(unsigned char lead, std::size_t index, unsigned char c) {
  unsigned char lo = 0x80;
  unsigned char hi = 0xbf;
  if (index == 1) {
    if (lead == 0xe0) lo = 0xa0;
    if (lead == 0xed) hi = 0x9f;
    if (lead == 0xf0) lo = 0x90;
    if (lead == 0xf4) hi = 0x8f;
  }
  return c >= lo && c <= hi;
}

// How many bytes from `p`, before `end`, agree with a well-formed character
// that begins with *p, at most the `length` it takes (0: *p begins none).
std::size_t Agreeing(const unsigned char* p, const unsigned char* end, std::size_t& length) {
  length = MultiLength(*p);
  if (length == 0) return 0;
  std::size_t k = 1;
  while (k < length && p + k != end && Continues(*p, k, p[k])) ++k;
  return k;
}

// --- the rule -----------------------------------------------------------------

void AppendHex(unsigned char c, std::string& to) {
  char escape[] = {'\\', 'x', '0', '0'};
  HexDigits(&c, 1, escape + 2);
  to.append(escape, sizeof escape);
}

// An ASCII byte that PlainRun stopped at.
void AppendAscii(unsigned char c, std::string& to) {
  if (c == '\\' || c == '"') {
    to += '\\';
    to += static_cast<char>(c);
  } else {
    AppendHex(c, to);
  }
}

// The `n` bytes of a well-formed character of more than one byte at `p`:
// U+0080 to U+009F are the C1 controls, CSI among them.
void AppendCharacter(const unsigned char* p, std::size_t n, std::string& to) {
  if (p[0] == 0xc2 && p[1] < 0xa0) {
    AppendHex(p[0], to);
    AppendHex(p[1], to);
  } else {
    to.append(reinterpret_cast<const char*>(p), n);
  }
}

}  // namespace

std::size_t Utf8Length(const unsigned char* p, const unsigned char* end) {
  if (*p < 0x80) return 1;
  std::size_t length = 0;
  const std::size_t agreeing = Agreeing(p, end, length);
  return agreeing == length ? length : 0;
}

void Shower::Add(const char* bytes, std::size_t n, std::string& to) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  if (_quoted) {
    Show<true>(p, p + n, to);
  } else {
    Show<false>(p, p + n, to);
  }
}

template <bool kQuoted>
void Shower::Show(const unsigned char* p, const unsigned char* end, std::string& to) {
  if (_count != 0) {
    // The character held from the piece before.
    // _length is at most sizeof _held; the second bound says so to the
    // compiler, whose -O3 sees only the member.
    while (_count < _length && _count < sizeof _held && p != end && Continues(_held[0], _count, *p))
      _held[_count++] = *p++;
    if (_count == _length) {
      AppendCharacter(_held, _count, to);
      _count = 0;
    } else if (p == end) {
      return;
    } else {
      End(to);  // and *p begins anew
    }
  }
  while (p != end) {
    const unsigned char* const plain = p;
    p = PlainRun<kQuoted, true>(p, end);
    to.append(reinterpret_cast<const char*>(plain), static_cast<std::size_t>(p - plain));
    if (p == end) break;
    if (*p < 0x80) {
      AppendAscii(*p++, to);
      continue;
    }
    std::size_t length = 0;
    const std::size_t agreeing = Agreeing(p, end, length);
    if (length != 0 && agreeing == length) {
      AppendCharacter(p, length, to);
      p += length;
    } else if (length != 0 && p + agreeing == end) {
      std::memcpy(_held, p, agreeing);
      _count = agreeing;
      _length = length;
      p = end;
    } else {
      AppendHex(*p++, to);  // its continuation bytes, if any, begin none
    }
  }
}

void Shower::End(std::string& to) {
  for (std::size_t i = 0; i < _count; ++i) AppendHex(_held[i], to);
  _count = 0;
}

void AppendShown(std::string_view bytes, std::string& to) {
  Shower shower;
  shower.Add(bytes.data(), bytes.size(), to);
  shower.End(to);
}

std::string Shown(std::string_view bytes) {
  std::string text;
  AppendShown(bytes, text);
  return text;
}

std::string Quoted(std::string_view bytes) {
  std::string text = "\"";
  Shower shower(true);
  shower.Add(bytes.data(), bytes.size(), text);
  shower.End(text);
  return text += '"';
}

// --- a message's echo, and hexadecimal ---------------------------------------

std::string Clipped(const std::string& text, std::size_t characters) {
  if (characters <= kClippedShown) return text;
  auto continues = [](char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; };
  std::size_t shown = 0;
  std::size_t cut = 0;
  for (; cut < text.size(); ++cut) {
    if (!continues(text[cut]) && shown++ == kClippedShown) break;
  }
  return text.substr(0, cut) + "\xe2\x80\xa6 (" + std::to_string(characters) + " characters)";
}

std::string Clipped(const std::string& text) {
  std::size_t characters = 0;
  for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xc0) != 0x80 ? 1 : 0;
  return Clipped(text, characters);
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

}  // namespace tavshow
