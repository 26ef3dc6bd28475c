// TavString: the zero-terminated string on TavBinary.
#ifndef FOREIGN_TAVKSTR_H
#define FOREIGN_TAVKSTR_H

#include <iosfwd>

#include "tavkbin.h"

// Adds text operations to TavBinary's counted buffer: assignment, appending with |=, concatenation
// with |, and comparison. It has no data member of its own, so a string is just the inherited
// _pRep, and a null _pRep is a null string.
class TavString : public TavBinary {
 public:
  TAVIXRES_API TavString();
  TAVIXRES_API TavString(const TavString& other);
  TAVIXRES_API ~TavString();
  TAVIXRES_API TavString& operator=(const TavString& other);
  TAVIXRES_API TavString& operator=(const char* psz);

  TAVIXRES_API unsigned long Length() const;
  TAVIXRES_API const char* C_str() const;

  TAVIXRES_API TavString& operator|=(const TavString& rhs);
  TAVIXRES_API TavString& operator|=(const char* psz);

  /// Room for n + 1 bytes of this string's own, a quarter more than asked.
  FOREIGN_KERNEL_API void Reserve(unsigned long n);

 private:
  // These private overloads hide TavBinary's public Data, so users of a TavString read its
  // characters through C_str.
  TAVIXRES_API char* Data();
  TAVIXRES_API const char* Data() const;
};

TAVIXRES_API bool operator==(const TavString& lhs, const TavString& rhs);
TAVIXRES_API bool operator<(const TavString& lhs, const TavString& rhs);
TAVIXRES_API TavString operator|(const TavString& lhs, const TavString& rhs);
TAVIXRES_API TavString operator|(const TavString& lhs, const char* psz);
TAVIXRES_API std::ostream& operator<<(std::ostream& os, const TavString& s);

#endif
