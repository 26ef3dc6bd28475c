// The 16-byte object identifier and the identifiers built from it.
#ifndef FOREIGN_TAVKOID_H
#define FOREIGN_TAVKOID_H

#include <cstdint>
#include <iosfwd>

#include "tavixres_export.h"
#include "tavkernn.h"

// Holds a 16-byte identifier and builds three others from it: one that wraps it, one that pairs
// two, and one that adds a 32-bit number. The bytes are private, so other code fills an identifier
// by reading it from a TavStream, while the stream and text operators reach them as friends. The
// composites keep their parts public.
class TavOID;
TAVIXRES_API TavStream& operator<<(TavStream& s, const TavOID& oid);
TAVIXRES_API TavStream& operator>>(TavStream& s, TavOID& oid);

class TavOID {
 public:
  TAVIXRES_API TavOID();
  ~TavOID() = default;

  TAVIXRES_API bool operator==(const TavOID& other) const;
  TAVIXRES_API bool IsNull() const;
  TAVIXRES_API void SetNull();

 private:
  TAVIXRES_API char* data();
  TAVIXRES_API const char* data() const;

  char _data[16];

  friend TavStream& operator<<(TavStream& s, const TavOID& oid);
  friend TavStream& operator>>(TavStream& s, TavOID& oid);
  friend std::ostream& operator<<(std::ostream& os, const TavOID& oid);
};

class TavBTID {
 public:
  TAVIXRES_API bool IsNull() const;
  TAVIXRES_API void SetNull();

  TavOID oid;
};

// Has no IsNull of its own, so a caller that needs the test asks oid1 and oid2.
class TavBIID {
 public:
  TAVIXRES_API void SetNull();

  TavOID oid1;
  TavOID oid2;
};

class TavATID {
 public:
  TAVIXRES_API bool IsNull() const;
  TAVIXRES_API void SetNull();

  TavOID oid;
  // Starts at zero because a plain integer member would otherwise be indeterminate in a
  // default-constructed TavATID.
  std::int32_t number = 0;
};

TAVIXRES_API TavStream& operator<<(TavStream& s, const TavBTID& id);
TAVIXRES_API TavStream& operator>>(TavStream& s, TavBTID& id);
TAVIXRES_API TavStream& operator<<(TavStream& s, const TavBIID& id);
TAVIXRES_API TavStream& operator>>(TavStream& s, TavBIID& id);
TAVIXRES_API TavStream& operator<<(TavStream& s, const TavATID& id);
TAVIXRES_API TavStream& operator>>(TavStream& s, TavATID& id);

TAVIXRES_API std::ostream& operator<<(std::ostream& os, const TavBTID& id);
TAVIXRES_API std::ostream& operator<<(std::ostream& os, const TavBIID& id);
TAVIXRES_API std::ostream& operator<<(std::ostream& os, const TavATID& id);

#endif
