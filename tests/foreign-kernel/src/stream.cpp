// The stream: tagged items with big-endian payloads in a buffer that grows by
// a half and 64 bytes.
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tavkstr.h"

namespace {

// Writes tagged items to the end of a byte vector and reads them from the front through _read.
// Every Put ends in Append; every Get checks the tag and sizes first, copies the payload, and
// moves _read last, so a refused read changes nothing. Strings and blocks share one layout and
// differ only in their tag.
enum Tag : unsigned char { kNumber = 0xA1, kString = 0xA2, kNullString = 0xA3, kBlock = 0xA4 };

// Fills from the last byte backwards, so 42 is stored as 00 00 00 2A on a host of either byte
// order.
void StoreBig(unsigned char* out, std::uint32_t value) {
  for (int i = 3; i >= 0; --i, value >>= 8) out[i] = static_cast<unsigned char>(value);
}

std::uint32_t LoadBig(const unsigned char* in) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | in[i];
  return value;
}

[[noreturn]] void Refuse(const char* what, unsigned long at) {
  char text[96];
  std::snprintf(text, sizeof(text), "kernel stream: %s at byte %lu", what, at);
  throw std::range_error(text);
}

}  // namespace

TavStream::TavStream() = default;
TavStream::~TavStream() = default;

void TavStream::Append(const void* bytes, unsigned long n) {
  if (_bytes.capacity() - _bytes.size() < n) {
    // Reserving first means the insert below does not reallocate. An empty buffer taking a 5-byte
    // item asks for 0 + 5 + 0 + 64 = 69 bytes.
    _bytes.reserve(_bytes.size() + n + _bytes.capacity() / 2 + 64);
  }
  const auto* first = static_cast<const unsigned char*>(bytes);
  _bytes.insert(_bytes.end(), first, first + n);
}

// The payload of `payload` bytes after a `tag` at the read position.
const unsigned char* TavStream::Expect(unsigned char tag, unsigned long payload) const {
  // Must come first: it keeps the tag lookup in bounds and the subtraction two lines down from
  // wrapping below zero.
  if (_read >= _bytes.size()) Refuse("no item", _read);
  if (_bytes[_read] != tag) Refuse("an item of another kind", _read);
  if (_bytes.size() - _read - 1 < payload) Refuse("an item cut short", _read);
  return _bytes.data() + _read + 1;
}

// The length of a string or block at `at`, checked against what follows.
unsigned long TavStream::LengthAt(unsigned long at) const {
  const unsigned long length = LoadBig(_bytes.data() + at + 1);
  // Callers have already had Expect confirm the tag and four length bytes, so size - at - 5 cannot
  // wrap.
  if (_bytes.size() - at - 5 < length) Refuse("a length past the end", at);
  return length;
}

TavStream& TavStream::Put(long value) {
  unsigned char item[5] = {kNumber};
  // Only the low 32 bits travel; -1 goes out as FF FF FF FF.
  StoreBig(item + 1, static_cast<std::uint32_t>(value));
  Append(item, sizeof(item));
  return *this;
}

TavStream& TavStream::Put(const TavString& value) {
  // Null and empty stay distinct: null is the single tag byte, empty is a string tag with four
  // zero length bytes.
  if (value._pRep == nullptr) {
    const unsigned char tag = kNullString;
    Append(&tag, 1);
    return *this;
  }
  return PutCounted(kString, value._pRep->_pData, value._pRep->_len);
}

TavStream& TavStream::PutVarOpaque(const char* data, unsigned long length) {
  return PutCounted(kBlock, data, length);
}

TavStream& TavStream::PutCounted(unsigned char tag, const char* data, unsigned long length) {
  if (length > 0xFFFFFFFFUL) throw std::length_error("kernel stream: item too long");
  unsigned char head[5] = {tag};
  StoreBig(head + 1, static_cast<std::uint32_t>(length));
  Append(head, sizeof(head));
  Append(data, length);
  return *this;
}

TavStream& TavStream::Get(long& value) {
  const unsigned char* payload = Expect(kNumber, 4);
  // The signed 32-bit cast extends the sign into long, so FF FF FF FF reads back as -1.
  value = static_cast<std::int32_t>(LoadBig(payload));
  _read += 5;
  return *this;
}

TavStream& TavStream::Get(TavString& value) {
  if (_read < _bytes.size() && _bytes[_read] == kNullString) {
    value.SetNull();
    _read += 1;
    return *this;
  }
  const unsigned char* payload = Expect(kString, 4);
  const unsigned long length = LengthAt(_read);
  // Allocated before the target is touched, so a std::bad_alloc leaves both value and _read as
  // they were. The extra byte holds the terminator, which the length leaves out.
  TavBinary::Rep* rep = TavBinary::Rep::Allocate(length + 1, length);
  std::memcpy(rep->_pData, payload + 4, length);
  rep->_pData[length] = '\0';
  // Gives up the target's hold on its old Rep before the new one replaces the pointer.
  value.SetNull();
  value._pRep = rep;
  _read += 5 + length;
  return *this;
}

unsigned long TavStream::GetVarOpaque(char* data, unsigned long room) {
  const unsigned char* payload = Expect(kBlock, 4);
  const unsigned long length = LengthAt(_read);
  // With a 10-byte block and room for 4, four bytes are copied and returned, yet _read moves on by
  // 15 and the other six are skipped.
  const unsigned long delivered = length < room ? length : room;
  std::memcpy(data, payload + 4, delivered);
  _read += 5 + length;
  return delivered;
}
