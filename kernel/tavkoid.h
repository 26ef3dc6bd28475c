// Object identifiers: the opaque 16-byte TavOID and the identifiers made of it.
//
// Wire forms: an OID is one 16-byte block item; a TavBIID is its two OIDs; a
// TavATID is its OID and then its number as one 32-bit item. Reading an OID
// compares the count GetVarOpaque returns with 16 and reports any other count
// through tavkAssert, then goes on as if it had been 16. A short block is
// reported by every kernel; a long one only by a kernel whose GetVarOpaque
// returns the block's own length (this one does), not by one that returns
// the bytes it delivered, at most 16.
//
// Text forms: the kernel's 32 hexadecimal digits per OID; a TavBIID is
// "oid1,oid2", a TavATID "oid,number" with the number in the stream's base,
// as a 32-bit value (-1 is ffffffff in hexadecimal).
// No form changes the stream's formatting state.
#ifndef TAVKOID_H
#define TAVKOID_H

#include <cstdint>
#include <iosfwd>
#include <type_traits>

#include "tavixres_export.h"
#include "tavkernn.h"

class TavOID;
TAVIXRES_API TavStream& operator<<(TavStream& s, const TavOID& oid);
TAVIXRES_API TavStream& operator>>(TavStream& s, TavOID& oid);

/// An opaque 16-byte object identifier; the all-zero value is null. Null is a
/// property of the bytes alone, however they got there.
class TavOID {
 public:
  /// The null OID.
  TAVIXRES_API TavOID();
  ~TavOID() = default;

  /// All 16 bytes equal.
  TAVIXRES_API bool operator==(const TavOID& other) const;
  TAVIXRES_API bool IsNull() const;
  TAVIXRES_API void SetNull();

 private:
  /// The first of the 16 bytes.
  TAVIXRES_API char* data();
  TAVIXRES_API const char* data() const;

  char _data[16];

  friend TavStream& operator<<(TavStream& s, const TavOID& oid);
  friend TavStream& operator>>(TavStream& s, TavOID& oid);
  friend std::ostream& operator<<(std::ostream& os, const TavOID& oid);
};

static_assert(sizeof(TavOID) == 16, "an OID is exactly its 16 bytes");
static_assert(std::is_trivially_copyable<TavOID>::value, "OIDs copy as plain bytes");

/// One OID; null, null setting, wire and text forms are the OID's.
class TavBTID {
 public:
  TAVIXRES_API bool IsNull() const;
  TAVIXRES_API void SetNull();

  TavOID oid;
};

/// Two OIDs. Only `oid2` takes part in the null setting; there is no null test.
class TavBIID {
 public:
  /// Nulls `oid2`; `oid1` stays as it was.
  TAVIXRES_API void SetNull();

  TavOID oid1;
  TavOID oid2;
};

/// An OID and a number. Only `oid` takes part in the null test and setting.
class TavATID {
 public:
  TAVIXRES_API bool IsNull() const;
  /// Nulls `oid`; `number` stays as it was.
  TAVIXRES_API void SetNull();

  TavOID oid;
  std::int32_t number = 0;
};

static_assert(std::is_trivially_copyable<TavATID>::value, "identifiers copy as plain bytes");
static_assert(std::is_trivially_copyable<TavBIID>::value, "identifiers copy as plain bytes");

TAVIXRES_API TavStream& operator<<(TavStream& s, const TavBTID& id);
TAVIXRES_API TavStream& operator>>(TavStream& s, TavBTID& id);
TAVIXRES_API TavStream& operator<<(TavStream& s, const TavBIID& id);
TAVIXRES_API TavStream& operator>>(TavStream& s, TavBIID& id);
TAVIXRES_API TavStream& operator<<(TavStream& s, const TavATID& id);
TAVIXRES_API TavStream& operator>>(TavStream& s, TavATID& id);

TAVIXRES_API std::ostream& operator<<(std::ostream& os, const TavBTID& id);
TAVIXRES_API std::ostream& operator<<(std::ostream& os, const TavBIID& id);
TAVIXRES_API std::ostream& operator<<(std::ostream& os, const TavATID& id);

#endif  // TAVKOID_H
