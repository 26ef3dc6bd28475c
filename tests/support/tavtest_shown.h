// The oracle of how bytes are shown, shared by the tests of tavixshow and of
// tavix: it decodes each character to its scalar value and judges the value,
// where tavixshow judges the bytes. Needs no kernel and no library.
#ifndef TAVTEST_SHOWN_H
#define TAVTEST_SHOWN_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavtest {

/// The length of the well-formed UTF-8 character at `i` of `bytes` (1 to 4),
/// and its scalar value in `value`; 0 when the bytes there begin none.
inline std::size_t CharacterAt(const std::string& bytes, std::size_t i, std::uint32_t& value) {
  const auto c = static_cast<unsigned char>(bytes[i]);
  const std::size_t n = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
  if (n == 0 || i + n > bytes.size()) return 0;
  value = n == 1 ? c : n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(bytes[i + k]);
    if ((b & 0xc0) != 0x80) return 0;
    value = value << 6 | (b & 0x3f);
  }
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < least[n] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
  return n;
}

/// `bytes` as tavix and the JSON library's messages show them: a well-formed
/// character that is not a control (C0, DEL, C1) as it is, a backslash as
/// two, any other byte as "\xNN"; with `quoted` (between double quotes), a
/// double quote as "\"".
inline std::string ShownOracle(const std::string& bytes, bool quoted = false) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size();) {
    std::uint32_t cp = 0;
    std::size_t n = CharacterAt(bytes, i, cp);
    const bool printable = n != 0 && cp >= 0x20 && cp != 0x7f && (cp < 0x80 || cp > 0x9f);
    if (printable && (cp == '\\' || (quoted && cp == '"'))) {
      text += {'\\', static_cast<char>(cp)};
    } else if (printable) {
      text.append(bytes, i, n);
    } else {
      const auto c = static_cast<unsigned char>(bytes[i]);
      text += {'\\', 'x', kHex[c >> 4], kHex[c & 0xf]};
      n = 1;
    }
    i += n;
  }
  return text;
}

}  // namespace tavtest

#endif  // TAVTEST_SHOWN_H
