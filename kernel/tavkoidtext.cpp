// The kernel's text of an object identifier.
#include <ostream>

#include "tavkernn.h"
#include "tavkoid.h"

std::ostream& operator<<(std::ostream& os, const TavOID& oid) {
  static const char kHex[] = "0123456789abcdef";
  char text[2 * sizeof(oid._data)];
  for (std::size_t i = 0; i < sizeof(oid._data); ++i) {
    const auto byte = static_cast<unsigned char>(oid._data[i]);
    text[2 * i] = kHex[byte >> 4];
    text[2 * i + 1] = kHex[byte & 0xf];
  }
  // write() is unformatted: width, fill and flags stay as the caller set them.
  return os.write(text, sizeof(text));
}
