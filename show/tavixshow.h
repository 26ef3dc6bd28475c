// tavixshow: how tavixres shows bytes to a person, the one rule that `tavix`
// (its text form, its list of items, every message) and the JSON library's
// messages follow, and the UTF-8 decoder that rule reads bytes by.
//
// The rule: printable UTF-8 is shown as it is; every C0 control (bytes
// below 0x20), the byte 0x7f, every C1 control (U+0080 to U+009F, the bytes
// c2 80 to c2 9f) and every byte that is not part of well-formed UTF-8 is
// shown as "\xNN" (two lower-case hexadecimal digits), and a backslash as
// "\\". Well-formed UTF-8 is the shortest form of a scalar value: no
// overlong form, no surrogate, nothing past U+10FFFF. So what is shown is
// one line of UTF-8, no escape sequence reaches a terminal, and the bytes
// can be read back from it. Between double quotes (a string in `tavix
// items`, a key or a value that a message quotes) a double quote is shown
// as "\"", so that the quotes delimit. For example:
//
//   Shown("Ren\xc3\xa9\x07")      == "René\\x07"
//   Shown("a\\b")                 == "a\\\\b"
//   Shown("\xc2\x9b" "31m")       == "\\xc2\\x9b31m"   (CSI, a C1 control)
//   Shown("\xc0\xaf")             == "\\xc0\\xaf"      (an overlong '/')
//   Shown("\xed\xa0\x80")         == "\\xed\\xa0\\x80"  (a surrogate)
//   Quoted("say \"hi\"")          == "\"say \\\"hi\\\"\""
//
// Besides the rule, the two other ways in which bytes reach a person: a
// text that a message echoes is clipped to a length (Clipped), and bytes
// that are data, not text, are shown in hexadecimal (HexBytes).
//
// A static library of hidden symbols, linked into libtavixres-json and tavix;
// never installed, and no part of either's interface.
#ifndef TAVIXSHOW_H
#define TAVIXSHOW_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavshow {

/// The decoder: the length of the well-formed UTF-8 sequence that begins at
/// `p`, before `end` (1 for an ASCII byte, 2 to 4 for the others), or 0 when
/// the bytes from `p` begin none. `p` < `end`.
std::size_t Utf8Length(const unsigned char* p, const unsigned char* end);

/// The end of the run of bytes from `p`, before `end`, that are taken as
/// they are: ASCII from 0x20 on but the backslash, the double quote when
/// `kQuote`, the byte 0x7f when `kDel`. The rule shows such bytes as they
/// are (between quotes with `kQuote`, always with `kDel`); a JSON string
/// carries them as they are (`kQuote`, not `kDel`). Sixteen bytes at a time
/// with SSE2, then eight at a time while there are, then byte by byte.
template <bool kQuote, bool kDel>
inline const unsigned char* PlainRun(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i del = _mm_set1_epi8(0x7f);
  const __m128i slash = _mm_set1_epi8('\\');
  const __m128i quote = _mm_set1_epi8('"');
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed, the bytes from 0x80 on are below 0x20 too.
    __m128i hits = _mm_or_si128(_mm_cmplt_epi8(x, space), _mm_cmpeq_epi8(x, slash));
    if (kDel) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(x, del));
    if (kQuote) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(x, quote));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  while (end - p >= 8) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    const std::uint64_t below = (x - 0x20 * kOnes) & ~x;
    const std::uint64_t slash = x ^ (0x5c * kOnes);
    std::uint64_t hits = x | below | ((slash - kOnes) & ~slash);
    if (kDel) {
      const std::uint64_t del = x ^ (0x7f * kOnes);
      hits |= (del - kOnes) & ~del;
    }
    if (kQuote) {
      const std::uint64_t quote = x ^ (0x22 * kOnes);
      hits |= (quote - kOnes) & ~quote;
    }
    if ((hits & kHigh) != 0) break;
    p += 8;
  }
  while (p != end && *p >= 0x20 && *p < 0x80 && !(kDel && *p == 0x7f) && *p != '\\' &&
         !(kQuote && *p == '"'))
    ++p;
  return p;
}

/// The streaming form: bytes that arrive in pieces, shown as one piece of
/// all of them would be. A character cut by the end of a piece is held, and
/// shown whole (or byte by byte, when the next bytes do not complete it)
/// with the next piece.
class Shower {
 public:
  /// With `quoted`, the bytes are shown between double quotes (which the
  /// caller writes): a double quote among them as "\"".
  explicit Shower(bool quoted = false) : _quoted(quoted) {}
  /// Appends the shown form of the `n` bytes at `p` to `to`.
  void Add(const char* p, std::size_t n, std::string& to);
  /// The bytes end: a character still incomplete is shown byte by byte.
  void End(std::string& to);

 private:
  template <bool kQuoted>
  void Show(const unsigned char* p, const unsigned char* end, std::string& to);

  bool _quoted;
  unsigned char _held[4] = {};  // the first bytes of a character cut by a piece's end
  std::size_t _count = 0;       // of _held
  std::size_t _length = 0;      // the bytes that character takes
};

/// The one-piece form: `bytes` as they are shown, appended to `to`.
void AppendShown(std::string_view bytes, std::string& to);

/// The one-piece form: `bytes` as they are shown.
std::string Shown(std::string_view bytes);

/// The one-piece form between double quotes: `bytes` as they are shown, a
/// double quote among them as "\"", with a double quote before and after.
std::string Quoted(std::string_view bytes);

/// The characters of a text that a message echoes before it clips it.
constexpr std::size_t kClippedShown = 64;

/// `text` as a message echoes it: at most 64 characters, then "…" and the
/// length of the whole, "… (70 characters)".
std::string Clipped(const std::string& text);
/// The same for a text of `characters` characters, of which `text` holds
/// the first (at least the 64 shown, or all).
std::string Clipped(const std::string& text, std::size_t characters);

/// `n` bytes at `p` as lower-case hexadecimal, two digits a byte.
std::string HexBytes(const unsigned char* p, std::size_t n);
/// The same, into the 2 * `n` characters at `digits`.
void HexDigits(const unsigned char* p, std::size_t n, char* digits);

}  // namespace tavshow

#endif  // TAVIXSHOW_H
