// The kernel's text of an object identifier.
#include <array>
#include <cstring>
#include <ostream>

#include "tavkernn.h"
#include "tavkoid.h"

namespace {

// The two lower-case hexadecimal digits of every byte value, looked up at once.
constexpr std::array<char, 512> HexPairs() {
  constexpr char kHex[] = "0123456789abcdef";
  std::array<char, 512> pairs{};
  for (std::size_t b = 0; b < 256; ++b) {
    pairs[2 * b] = kHex[b >> 4];
    pairs[2 * b + 1] = kHex[b & 0xf];
  }
  return pairs;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const TavOID& oid) {
  static constexpr std::array<char, 512> kDigits = HexPairs();
  char text[2 * sizeof(oid._data)];
  for (std::size_t i = 0; i < sizeof(oid._data); ++i) {
    const std::size_t byte = static_cast<unsigned char>(oid._data[i]);
    std::memcpy(text + 2 * i, kDigits.data() + 2 * byte, 2);
  }
  // write() is unformatted: width, fill and flags stay as the caller set them.
  return os.write(text, sizeof(text));
}
