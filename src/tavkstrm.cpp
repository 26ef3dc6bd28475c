// Scalar adapters: one primitive call each.
#include "tavkstrm.h"

#include <cstdint>

#include "tavknumber.h"

using tavix::NumberItem;
using tavix::ReadNumber;

namespace {

// Going through the unsigned 16-bit type keeps the low 16 bits and reads them as signed, with no
// range check: 65535 gives -1 and 70000 gives 4464.
short LowHalf(long item) { return static_cast<short>(static_cast<std::uint16_t>(item)); }

}  // namespace

// These four overloads all end in Put(long), so the width of the argument does not show on the
// stream.
TavStream& TavStream::Put(int value) { return Put(static_cast<long>(value)); }
TavStream& TavStream::Put(unsigned int value) { return Put(NumberItem(value)); }
// Bits above the low 32 are lost without a report: 4294967301 goes out as 5.
TavStream& TavStream::Put(unsigned long value) { return Put(NumberItem(value)); }
TavStream& TavStream::Put(short value) { return Put(static_cast<long>(value)); }

TavStream& TavStream::Get(unsigned int& value) {
  value = static_cast<std::uint32_t>(ReadNumber(*this));
  return *this;
}

TavStream& TavStream::Get(unsigned long& value) {
  // The 32-bit cast undoes the sign extension: an item of -1 becomes 4294967295, where direct
  // conversion to a 64-bit unsigned long would set the upper half as well.
  value = static_cast<std::uint32_t>(ReadNumber(*this));
  return *this;
}

TavStream& TavStream::Get(short& value) {
  value = LowHalf(ReadNumber(*this));
  return *this;
}

// The free operators are the member adapters under another name.
TavStream& operator<<(TavStream& s, short value) { return s.Put(value); }
TavStream& operator>>(TavStream& s, short& value) { return s.Get(value); }
TavStream& operator<<(TavStream& s, long value) { return s.Put(value); }
TavStream& operator>>(TavStream& s, long& value) { return s.Get(value); }
TavStream& operator<<(TavStream& s, int value) { return s.Put(value); }
TavStream& operator<<(TavStream& s, unsigned int value) { return s.Put(value); }
TavStream& operator<<(TavStream& s, unsigned long value) { return s.Put(value); }
TavStream& operator>>(TavStream& s, unsigned int& value) { return s.Get(value); }
TavStream& operator>>(TavStream& s, unsigned long& value) { return s.Get(value); }

// The enumeration travels as an ordinary number item, so its numeric values are part of the wire
// form.
TavStream& operator<<(TavStream& s, TavActImplKind::Type value) {
  return s.Put(static_cast<long>(value));
}

TavStream& operator>>(TavStream& s, TavActImplKind::Type& value) {
  // Get(long&) delivers a sign-extended 32-bit value, which the enumeration's
  // 32-bit underlying type holds whether or not it names an enumerator.
  value = static_cast<TavActImplKind::Type>(ReadNumber(s));
  return s;
}

// The by-value parameter shares the caller's bytes and raises their reference count until the call
// ends; the text is not copied for it.
TavStream& operator<<(TavStream& s, TavString value) { return s.Put(value); }
TavStream& operator>>(TavStream& s, TavString& value) { return s.Get(value); }
