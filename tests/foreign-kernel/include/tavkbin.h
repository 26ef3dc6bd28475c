// TavBinary: a byte buffer whose copies share a counted representation.
#ifndef FOREIGN_TAVKBIN_H
#define FOREIGN_TAVKBIN_H

#include <cstdint>

#include "tavixres_export.h"
#include "tavkernn.h"

class TavBinary {
 public:
  class Rep {
   public:
    char* _pData;
    std::uint32_t _len;
    std::int32_t _refCount;
    std::uint32_t _allocLen;

   protected:
    /// The bytes are a block of their own; throws std::bad_alloc past 32 bits.
    FOREIGN_KERNEL_API static Rep* Allocate(unsigned long room, unsigned long len);
    /// Overwrites the bytes and the fields before it frees them.
    FOREIGN_KERNEL_API static void Deallocate(Rep*& rep) noexcept;

    friend class TavBinary;
    friend class TavString;
    friend class TavStream;
  };

  TAVIXRES_API TavBinary();
  TAVIXRES_API TavBinary(const TavBinary& other);
  TAVIXRES_API ~TavBinary();
  TAVIXRES_API TavBinary& operator=(const TavBinary& other);

  TAVIXRES_API unsigned long Length() const;
  TAVIXRES_API bool IsNull() const;
  TAVIXRES_API const void* Data() const;
  /// Makes a shared Rep this value's own before it gives its bytes.
  FOREIGN_KERNEL_API void* Data();
  FOREIGN_KERNEL_API void SetNull();

  TAVIXRES_API const char* _assert_invariant() const;

 protected:
  TAVIXRES_API void Release();
  void Probe() const;

  Rep* _pRep;

  friend class TavStream;
};

#endif
