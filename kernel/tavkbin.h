// TavBinary: a counted byte buffer with a null state.
#ifndef TAVKBIN_H
#define TAVKBIN_H

#include <cstdint>

#include "tavixres_export.h"
#include "tavkexport.h"

class TavStream;

/// A byte-buffer value whose copies share one representation.
///
/// States: the null value holds no Rep; every other value holds a Rep, which
/// may have a length of 0 (empty). Copying and assigning share the Rep and
/// raise its count; the holder that brings the count to 0 frees it.
///
/// Threads: counts are changed with plain reads and writes, so a value and its
/// copies belong to one thread at a time. Values that share nothing may be
/// used on different threads at once.
class TavBinary {
 public:
  /// The shared representation. Invariant: _len <= _allocLen.
  class Rep {
   public:
    char* _pData;             ///< the bytes; _allocLen of room
    std::uint32_t _len;       ///< bytes in use
    std::int32_t _refCount;   ///< values whose _pRep points here
    std::uint32_t _allocLen;  ///< bytes of room at _pData

   protected:
    /// A new Rep with `room` bytes of room, `_len` == `len` and a count of 1;
    /// never null. Throws std::length_error when room or len pass 32 bits.
    TAVKERNN_API static Rep* Allocate(unsigned long room, unsigned long len);
    /// Frees a Rep whose count has reached 0 and nulls the pointer.
    TAVKERNN_API static void Deallocate(Rep*& rep) noexcept;

    friend class TavBinary;
    friend class TavString;
    friend class TavStream;
  };

  /// The null value.
  TAVIXRES_API TavBinary();
  TAVIXRES_API TavBinary(const TavBinary& other);
  TAVIXRES_API ~TavBinary();
  TAVIXRES_API TavBinary& operator=(const TavBinary& other);

  /// Bytes in use; 0 for the null value.
  TAVIXRES_API unsigned long Length() const;
  TAVIXRES_API bool IsNull() const;
  /// The bytes. Requires a non-null value.
  TAVIXRES_API const void* Data() const;
  /// Writable bytes of a non-null value.
  TAVKERNN_API void* Data();
  /// Gives up the Rep; the value becomes null.
  TAVKERNN_API void SetNull();

  /// The invariant's text when it is broken, else null.
  TAVIXRES_API const char* _assert_invariant() const;

 protected:
  /// Lowers the count and frees the Rep when it reaches 0. When other holders
  /// remain, _pRep still points at the Rep: the caller overwrites it.
  TAVIXRES_API void Release();
  /// Reports a broken invariant through tavkInvariant.
  void Probe() const;

  Rep* _pRep;  ///< null for the null value

 private:
  friend class TavStream;
};

#endif  // TAVKBIN_H
