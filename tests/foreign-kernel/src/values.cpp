// The representation allocator, the values' writable access and growth, and
// the text of an identifier.
#include <cstring>
#include <memory>
#include <new>
#include <ostream>

#include "tavkoid.h"
#include "tavkstr.h"

namespace {

// Manages the counted byte blocks behind TavBinary and TavString, and prints identifiers. Allocate
// hands out a Rep with a count of one; SetNull drops a hold and frees the Rep at zero; Data and
// Reserve swap a shared Rep for a private copy before anyone writes. Counts are plain integers,
// changed without locking.
constexpr unsigned char kFreedByte = 0xDB;
constexpr unsigned long kMostRoom = 0xFFFFFFFFUL;

}  // namespace

TavBinary::Rep* TavBinary::Rep::Allocate(unsigned long room, unsigned long len) {
  if (room > kMostRoom || len > room) throw std::bad_alloc();
  // The unique_ptr owns the bytes until the Rep exists, so they are freed if new Rep throws. Zero
  // room still gets one byte, which Deallocate's memset relies on.
  std::unique_ptr<char[]> bytes(new char[room == 0 ? 1 : room]);
  Rep* rep = new Rep;
  rep->_pData = bytes.release();
  rep->_len = static_cast<std::uint32_t>(len);
  rep->_refCount = 1;
  rep->_allocLen = static_cast<std::uint32_t>(room);
  return rep;
}

void TavBinary::Rep::Deallocate(Rep*& rep) noexcept {
  // A holder that reads the bytes after the last release reads garbage, and
  // a count that is used again is far from any sane value.
  std::memset(rep->_pData, kFreedByte, rep->_allocLen == 0 ? 1 : rep->_allocLen);
  delete[] rep->_pData;
  rep->_pData = nullptr;
  rep->_len = 0xDBDBDBDB;
  // The same bit pattern as 0xDBDBDBDB, written as a negative 32-bit number.
  rep->_refCount = -0x24242425;
  rep->_allocLen = 0;
  delete rep;
  rep = nullptr;
}

void* TavBinary::Data() {
  if (_pRep == nullptr) tavkRequire("a value with bytes", "kernel values", __LINE__);
  if (_pRep->_refCount > 1) {
    // Allocates before giving up the shared hold, so a failure leaves this value and the count
    // unchanged.
    Rep* own = Rep::Allocate(_pRep->_allocLen, _pRep->_len);
    // Copies the whole allocation rather than _len bytes, which brings along a string's terminator
    // beyond _len.
    std::memcpy(own->_pData, _pRep->_pData, _pRep->_allocLen);
    --_pRep->_refCount;
    _pRep = own;
  }
  return _pRep->_pData;
}

void TavBinary::SetNull() {
  if (_pRep == nullptr) return;
  // Other holders keep the Rep when the count stays above zero; this value only lets go of its
  // pointer.
  if (--_pRep->_refCount == 0) {
    Rep::Deallocate(_pRep);
  }
  _pRep = nullptr;
}

void TavString::Reserve(unsigned long n) {
  if (n >= kMostRoom) throw std::bad_alloc();
  // Strictly greater, because n characters need n + 1 bytes.
  if (_pRep->_refCount == 1 && _pRep->_allocLen > n) return;
  // For n = 100 this is 100 + 1 + 25 = 126 bytes; for n = 3 the quarter rounds down to 0 and it is
  // 4.
  const unsigned long wanted = n + 1 + n / 4;
  Rep* own = Rep::Allocate(wanted < kMostRoom ? wanted : kMostRoom, _pRep->_len);
  std::memcpy(own->_pData, _pRep->_pData, _pRep->_len);
  own->_pData[own->_len] = '\0';
  // Only after the copy, since this may free the old bytes.
  SetNull();
  _pRep = own;
}

std::ostream& operator<<(std::ostream& os, const TavOID& oid) {
  static const char kDigits[] = "0123456789ABCDEF";
  // Two braces, 32 digits, four dashes and the terminator make 39.
  char text[39];
  char* out = text;
  *out++ = '{';
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = '-';
    // Without the unsigned cast, a byte such as 0xAB could be negative and the shift would give an
    // index outside kDigits.
    const auto byte = static_cast<unsigned char>(oid._data[i]);
    *out++ = kDigits[byte >> 4];
    *out++ = kDigits[byte & 0xF];
  }
  *out++ = '}';
  *out = '\0';
  return os << text;
}
