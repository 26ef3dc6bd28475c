// Object identifiers: null tests, wire forms and text forms.
#include "tavkoid.h"

#include <cstring>
#include <ostream>

#include "tavkcheck.h"
#include "tavknumber.h"
#include "tavktext.h"

namespace {
constexpr char kFile[] = "src/tavkoid";
constexpr char kZero[16] = {};
}  // namespace

TavOID::TavOID() : _data() {}

bool TavOID::operator==(const TavOID& other) const {
  return std::memcmp(_data, other._data, sizeof(_data)) == 0;
}

bool TavOID::IsNull() const { return std::memcmp(_data, kZero, sizeof(_data)) == 0; }

void TavOID::SetNull() { std::memset(_data, 0, sizeof(_data)); }

// Defined here, beside the wire forms that use them, so that those calls are
// inlined: the kernel's header declares them without a body.
char* TavOID::data() { return _data; }
const char* TavOID::data() const { return _data; }

bool TavBTID::IsNull() const { return oid.IsNull(); }
void TavBTID::SetNull() { oid.SetNull(); }

void TavBIID::SetNull() { oid2.SetNull(); }

bool TavATID::IsNull() const { return oid.IsNull(); }
void TavATID::SetNull() { oid.SetNull(); }

TavStream& operator<<(TavStream& s, const TavOID& oid) {
  return s.PutVarOpaque(oid.data(), sizeof(oid._data));
}

// Every identifier read comes through here, so one check serves them all.
TavStream& operator>>(TavStream& s, TavOID& oid) {
  const unsigned long actLen = s.GetVarOpaque(oid.data(), sizeof(oid._data));
  TAVK_CHECK(tavkAssert, kFile, actLen == sizeof(oid._data));
  return s;
}

TavStream& operator<<(TavStream& s, const TavBTID& id) { return s << id.oid; }
TavStream& operator>>(TavStream& s, TavBTID& id) { return s >> id.oid; }
TavStream& operator<<(TavStream& s, const TavBIID& id) { return s << id.oid1 << id.oid2; }
TavStream& operator>>(TavStream& s, TavBIID& id) { return s >> id.oid1 >> id.oid2; }

TavStream& operator<<(TavStream& s, const TavATID& id) {
  return (s << id.oid).Put(static_cast<long>(id.number));
}

TavStream& operator>>(TavStream& s, TavATID& id) {
  s >> id.oid;
  // `number` is 32 bits wide, so it cannot be handed to Get(long&) itself: it
  // is read through a temporary, whose value, sign-extended from the item's
  // 32 bits, fits it exactly, and a failed read leaves it as it was.
  id.number = static_cast<std::int32_t>(tavix::ReadNumber(s));
  return s;
}

std::ostream& operator<<(std::ostream& os, const TavBTID& id) { return os << id.oid; }

void tavix::WriteText(TextOut& out, const TavBIID& id) { out << id.oid1 << ',' << id.oid2; }

// `number` is inserted at its own 32-bit width, so that in hexadecimal or
// octal a negative number has as many digits as the dump's other numbers.
void tavix::WriteText(TextOut& out, const TavATID& id) { out << id.oid << ',' << id.number; }

std::ostream& operator<<(std::ostream& os, const TavBIID& id) {
  tavix::TextOut out(os);
  tavix::WriteText(out, id);
  out.Finish();
  return os;
}

std::ostream& operator<<(std::ostream& os, const TavATID& id) {
  tavix::TextOut out(os);
  tavix::WriteText(out, id);
  out.Finish();
  return os;
}
