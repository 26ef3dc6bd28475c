// A kernel for the tests: the stream, the contract reporters and the text of
// an object identifier, as the engine's kernel offers them to libtavixres,
// and nothing more.
#ifndef FOREIGN_TAVKERNN_H
#define FOREIGN_TAVKERNN_H

#include <iosfwd>
#include <vector>

#include "tavixres_export.h"

#ifdef __GNUC__
#define FOREIGN_KERNEL_API __attribute__((visibility("default")))
#else
#define FOREIGN_KERNEL_API
#endif

class TavString;
class TavOID;

/// Items written at the end and read from the front. Each item is a one-byte
/// tag and a big-endian payload: 0xA1 number (4 bytes), 0xA2 string (4-byte
/// length, bytes), 0xA3 null string, 0xA4 block (4-byte length, bytes). A
/// read of the wrong kind or past the end throws std::range_error and leaves
/// the target and the read position alone. Not copyable.
class TavStream {
 public:
  FOREIGN_KERNEL_API TavStream();
  FOREIGN_KERNEL_API ~TavStream();
  TavStream(const TavStream&) = delete;
  TavStream& operator=(const TavStream&) = delete;

  FOREIGN_KERNEL_API TavStream& Put(long value);
  FOREIGN_KERNEL_API TavStream& Put(const TavString& value);
  FOREIGN_KERNEL_API TavStream& PutVarOpaque(const char* data, unsigned long length);
  FOREIGN_KERNEL_API TavStream& Get(long& value);
  FOREIGN_KERNEL_API TavStream& Get(TavString& value);
  /// Returns the bytes delivered, at most `room`; the whole block is consumed.
  FOREIGN_KERNEL_API unsigned long GetVarOpaque(char* data, unsigned long room);

  TAVIXRES_API TavStream& Put(int value);
  TAVIXRES_API TavStream& Put(unsigned int value);
  TAVIXRES_API TavStream& Put(unsigned long value);
  TAVIXRES_API TavStream& Put(short value);
  TAVIXRES_API TavStream& Get(unsigned int& value);
  TAVIXRES_API TavStream& Get(unsigned long& value);
  TAVIXRES_API TavStream& Get(short& value);

 private:
  void Append(const void* bytes, unsigned long n);
  TavStream& PutCounted(unsigned char tag, const char* data, unsigned long length);
  const unsigned char* Expect(unsigned char tag, unsigned long payload) const;
  unsigned long LengthAt(unsigned long at) const;

  std::vector<unsigned char> _bytes;
  unsigned long _read = 0;
};

/// A precondition failed: throws std::invalid_argument.
[[noreturn]] FOREIGN_KERNEL_API void tavkRequire(const char* condition, const char* file,
                                                 unsigned long line);
/// A check on data read failed: one line on stderr.
FOREIGN_KERNEL_API void tavkAssert(const char* condition, const char* file, unsigned long line);
/// A representation invariant is broken: one line on stderr.
FOREIGN_KERNEL_API void tavkInvariant(const char* condition, const char* file, unsigned long line);

/// An identifier as a braced GUID in capitals: {00112233-4455-6677-8899-AABBCCDDEEFF}.
FOREIGN_KERNEL_API std::ostream& operator<<(std::ostream& os, const TavOID& oid);

#endif
