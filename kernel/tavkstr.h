// TavString: the counted, zero-terminated string of every record.
#ifndef TAVKSTR_H
#define TAVKSTR_H

#include <iosfwd>

#include "tavkbin.h"

/// A zero-terminated character string built on TavBinary.
///
/// Null and empty differ. A default-constructed string, and one assigned a
/// null character pointer, is null: it has no Rep, Length() and C_str() must
/// not be asked of it, and it prints as "<null>". A string assigned "" is
/// empty: Length() is 0 and C_str() points at a single zero byte.
///
/// `==` holds for two null strings and for two non-null strings whose texts
/// agree up to the first zero byte. `<` puts the null string before every
/// other (the empty string included) and compares other texts byte by byte as
/// unsigned numbers, a prefix first.
///
/// Concatenation is `|` and `|=`; the operand must not be null. Copies share
/// the bytes, and an append makes the target's bytes its own first, so other
/// copies keep their text.
///
/// Threads: as TavBinary.
class TavString : public TavBinary {
 public:
  /// The null string.
  TAVIXRES_API TavString();
  TAVIXRES_API TavString(const TavString& other);
  TAVIXRES_API ~TavString();
  TAVIXRES_API TavString& operator=(const TavString& other);
  /// A copy of the zero-terminated `psz`; a null pointer makes the string null.
  TAVIXRES_API TavString& operator=(const char* psz);

  /// Characters before the terminator. Requires a non-null string.
  TAVIXRES_API unsigned long Length() const;
  /// The zero-terminated characters. Requires a non-null string.
  TAVIXRES_API const char* C_str() const;

  /// Appends `rhs`. Requires both strings non-null.
  TAVIXRES_API TavString& operator|=(const TavString& rhs);
  /// Appends the zero-terminated `psz`. Requires a non-null string and `psz`.
  TAVIXRES_API TavString& operator|=(const char* psz);

  /// Prepares for a length of `n`: keeps the characters and the length, makes
  /// room for n + 1 bytes and makes the bytes this string's own. Room grows
  /// geometrically. Throws std::length_error when n + 1 passes 32 bits.
  TAVKERNN_API void Reserve(unsigned long n);

 private:
  TAVIXRES_API char* Data();
  TAVIXRES_API const char* Data() const;
};

TAVIXRES_API bool operator==(const TavString& lhs, const TavString& rhs);
TAVIXRES_API bool operator<(const TavString& lhs, const TavString& rhs);
/// `lhs` followed by `rhs`. Requires both non-null.
TAVIXRES_API TavString operator|(const TavString& lhs, const TavString& rhs);
/// `lhs` followed by `psz`. Requires a non-null `lhs` and `psz`.
TAVIXRES_API TavString operator|(const TavString& lhs, const char* psz);
/// The characters up to the first zero byte, or "<null>".
TAVIXRES_API std::ostream& operator<<(std::ostream& os, const TavString& s);

#endif  // TAVKSTR_H
