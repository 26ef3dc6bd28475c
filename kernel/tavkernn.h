// The kernel's interface: the serialisation stream, the contract reporters,
// the report sink and the text of an object identifier.
//
// libtavkernn is loaded beside libtavixres. A few members declared here (the
// stream's scalar adapters) are defined by libtavixres; they carry its export
// macro instead of the kernel's.
#ifndef TAVKERNN_H
#define TAVKERNN_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavixres_export.h"
#include "tavkexport.h"

class TavString;
class TavOID;

/// Malformed input on a TavStream. The message names the byte offset at which
/// the item starts and what was expected there.
class TAVKERNN_API TavStreamError : public std::runtime_error {
 public:
  TavStreamError(std::size_t offset, const std::string& what);
  /// Out of line: the class's vtable and typeinfo live in the kernel alone.
  ~TavStreamError() override;
  /// Byte offset of the item that could not be read.
  std::size_t Offset() const noexcept { return _offset; }

 private:
  std::size_t _offset;
};

/// An in-memory stream of items.
///
/// Puts append items at the end; Gets read from a read position that starts
/// at the beginning, so a stream written by one record can be read back by
/// another. Every item begins with a one-byte kind tag (docs/wire-format.md):
///
///   'N' number      4 bytes: the low 32 bits of the long, little-endian
///   'S' string      4-byte little-endian length, then that many bytes
///   'Z' null string no payload
///   'B' block       4-byte little-endian length, then that many bytes
///
/// A Get that fails (end of data, an item of another kind, a length beyond the
/// bytes that remain) throws TavStreamError and leaves both its target and the
/// read position as they were. No length read from the stream is used to
/// allocate before it has been checked against the bytes that remain.
class TavStream {
 public:
  /// Kind of the item at the read position.
  enum class Kind : std::int32_t { End, Number, String, NullString, Block, Unknown };

  TAVKERNN_API TavStream();
  /// A stream holding a copy of `size` bytes at `data`, read from the start.
  TAVKERNN_API TavStream(const void* data, std::size_t size);
  /// A copy holds its own bytes and the same read position; a moved-from
  /// stream is empty.
  TAVKERNN_API TavStream(const TavStream& other);
  TAVKERNN_API TavStream(TavStream&& other) noexcept;
  TAVKERNN_API TavStream& operator=(const TavStream& other);
  TAVKERNN_API TavStream& operator=(TavStream&& other) noexcept;
  TAVKERNN_API ~TavStream();

  // Primitives.
  /// One number item carrying the low 32 bits of `value`.
  TAVKERNN_API TavStream& Put(long value);
  /// One string item; a null string travels as a null-string item.
  TAVKERNN_API TavStream& Put(const TavString& value);
  /// One block item of `length` bytes.
  TAVKERNN_API TavStream& PutVarOpaque(const char* data, unsigned long length);
  /// Reads a number item, sign-extending its 32 bits.
  TAVKERNN_API TavStream& Get(long& value);
  /// Reads a string item (or a null-string item) into `value`.
  TAVKERNN_API TavStream& Get(TavString& value);
  /// Reads a block item: copies at most `room` bytes into `data` and returns
  /// the block's own length. A block of another length is consumed whole.
  TAVKERNN_API unsigned long GetVarOpaque(char* data, unsigned long room);

  // Scalar adapters onto Put(long) and Get(long&), defined by libtavixres.
  TAVIXRES_API TavStream& Put(int value);
  TAVIXRES_API TavStream& Put(unsigned int value);
  TAVIXRES_API TavStream& Put(unsigned long value);
  TAVIXRES_API TavStream& Put(short value);
  TAVIXRES_API TavStream& Get(unsigned int& value);
  TAVIXRES_API TavStream& Get(unsigned long& value);
  TAVIXRES_API TavStream& Get(short& value);

  /// The whole content, read or not: Size() bytes at Data(), valid until the
  /// next Put or Clear.
  const unsigned char* Data() const noexcept { return _data; }
  std::size_t Size() const noexcept { return _size; }
  /// A copy of the whole content.
  std::vector<unsigned char> Bytes() const {
    return std::vector<unsigned char>(_data, _data + _size);
  }
  /// The read position: the offset of the next item to be read.
  std::size_t Tell() const noexcept { return _pos; }
  /// Kind of the next item, without reading it.
  TAVKERNN_API Kind NextKind() const noexcept;
  /// Empties the stream, keeping its buffer for reuse.
  void Clear() noexcept {
    _size = 0;
    _pos = 0;
  }
  /// Moves the read position back to the start.
  void Rewind() noexcept { _pos = 0; }

 private:
  // The slow path of a put, out of line so that a put with room is a leaf
  // function: grows the buffer by `n` bytes, then runs the put again.
  template <class Again>
  [[gnu::noinline]] TavStream& GrowThen(std::size_t n, Again again);
  unsigned char* Grow(std::size_t n);
  bool HasRoom(std::size_t n) const noexcept { return _room - _size >= n; }
  unsigned char* Take(std::size_t n) noexcept;

  // A plain buffer rather than a vector: an append that has room is a bounds
  // check, the stores and one add, with nothing to zero and no growth path
  // inlined into it. Invariant: _pos <= _size <= _room; _data is null only
  // while _room is 0.
  unsigned char* _data = nullptr;
  std::size_t _size = 0;
  std::size_t _room = 0;
  std::size_t _pos = 0;
};

/// Which reporter a report came from.
enum class TavReportKind : std::int32_t { Require, Assert, Invariant };

/// Thrown by tavkRequire: a precondition did not hold.
class TAVKERNN_API TavContractError : public std::logic_error {
 public:
  /// `condition` and `file` are the literals of the check; they are not copied.
  TavContractError(const char* condition, const char* file, unsigned long line);
  /// Out of line: the class's vtable and typeinfo live in the kernel alone.
  ~TavContractError() override;
  const char* Condition() const noexcept { return _condition; }
  const char* File() const noexcept { return _file; }
  unsigned long Line() const noexcept { return _line; }

 private:
  const char* _condition;
  const char* _file;
  unsigned long _line;
};

/// A violated precondition: reported to the sink, then TavContractError is
/// thrown. Never returns.
[[noreturn]] TAVKERNN_API void tavkRequire(const char* condition, const char* file,
                                           unsigned long line);
/// A failed check on data read from a stream: reported to the sink; returns.
TAVKERNN_API void tavkAssert(const char* condition, const char* file, unsigned long line);
/// A broken representation invariant: reported to the sink; returns.
TAVKERNN_API void tavkInvariant(const char* condition, const char* file, unsigned long line);

/// Receiver of the kernel's trace records, frame exits and contract reports.
///
/// The default sink writes one line per record to stderr. A sink may be called
/// from several threads at once and must not throw from FrameExit.
class TAVKERNN_API TavKernelSink {
 public:
  virtual ~TavKernelSink();
  /// One trace record; `message` is the zero-terminated text of the record.
  virtual void Trace(const char* file, unsigned long line, const char* function,
                     unsigned long level, int category, int component, const char* message) = 0;
  /// A trace guard was destroyed; called for every guard.
  virtual void FrameExit(const char* file, unsigned long line, const char* function) = 0;
  /// One report of a failed check.
  virtual void Report(TavReportKind kind, const char* condition, const char* file,
                      unsigned long line) = 0;
};

/// Installs `sink` and returns the previous one; null restores the default
/// sink (and is what is returned while the default is installed).
TAVKERNN_API TavKernelSink* tavkSetSink(TavKernelSink* sink) noexcept;

#ifdef TAVKERNN_REP_COUNTS
/// Counts of string and binary representations allocated and freed by the
/// kernel since it was loaded. Only a build of the stand-in for the tests
/// keeps them (TAVKERNN_REP_COUNTS, which its target then defines for its users).
struct TavRepCounts {
  std::uint64_t allocated;
  std::uint64_t freed;
};
TAVKERNN_API TavRepCounts tavkRepCounts() noexcept;
#endif

/// The text of an object identifier: 32 lower-case hexadecimal digits, the
/// bytes in order. Leaves the stream's formatting state as it was.
TAVKERNN_API std::ostream& operator<<(std::ostream& os, const TavOID& oid);

#endif  // TAVKERNN_H
