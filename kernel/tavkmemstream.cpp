// TavStream: the in-memory item stream.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "tavkernn.h"
#include "tavkitems.h"
#include "tavkstr.h"

namespace {

constexpr unsigned char kNumber = TavItemReader::kNumber;
constexpr unsigned char kString = TavItemReader::kString;
constexpr unsigned char kNullString = TavItemReader::kNullString;
constexpr unsigned char kBlock = TavItemReader::kBlock;

constexpr std::size_t kTagSize = 1;
constexpr std::size_t kWordSize = 4;
static_assert(kTagSize + kWordSize == TavItemReader::kHeadSize);

void StoreWord(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// The error of a read, out of line and cold: a read that succeeds neither
// builds a message nor makes room for one.
[[noreturn, gnu::cold, gnu::noinline]] void ThrowItem(const unsigned char* data, std::size_t size,
                                                      std::size_t pos, TavItemWant want) {
  throw TavStreamError(pos, TavItemReader(data, size).Problem(pos, want));
}

[[noreturn, gnu::cold, gnu::noinline]] void ThrowBlockTooLong() {
  throw std::length_error("TavStream: a block past 32 bits");
}

// The item at `pos` that `want` asks for, or the error a Get throws.
inline TavItem ReadItem(const unsigned char* data, std::size_t size, std::size_t pos,
                        TavItemWant want) {
  TavItem item;
  if (!TavItemReader(data, size).Read(pos, want, item)) ThrowItem(data, size, pos, want);
  return item;
}

// Copies of any length but 16 to 32 bytes, out of line so that the common
// copy below stays a few instructions in the put or get that makes it.
[[gnu::noinline]] void CopyOther(unsigned char* to, const unsigned char* p, std::size_t n) {
  if (n > 32) {
    std::memcpy(to, p, n);
  } else if (n >= 8) {
    std::memcpy(to, p, 8);
    std::memcpy(to + n - 8, p + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, p, 4);
    std::memcpy(to + n - 4, p + n - 4, 4);
  } else if (n != 0) {
    to[0] = p[0];
    to[n / 2] = p[n / 2];
    to[n - 1] = p[n - 1];
  }
}

// Copies `n` bytes and gives back `result`. Most items are names and
// identifiers of 16 to 32 bytes: those fall through to two overlapping 16-byte
// loads and stores, saving the call into the C library that costs as much as
// the item's own put. Other lengths are copied out of line, reached by a tail
// call, so that a put or get that copies stays a leaf function.
template <class R>
[[gnu::noinline]] R CopyOtherThen(R result, unsigned char* to, const unsigned char* p,
                                  std::size_t n) {
  CopyOther(to, p, n);
  return result;
}

template <class R>
inline R CopyThen(R result, unsigned char* to, const void* from, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(from);
  if (__builtin_expect(n - 16 > 16, 0)) return CopyOtherThen(result, to, p, n);
  std::memcpy(to, p, 16);
  std::memcpy(to + n - 16, p + n - 16, 16);
  return result;
}

inline void CopyBytes(unsigned char* to, const void* from, std::size_t n) {
  CopyThen(0, to, from, n);
}

std::uint32_t LoadWord(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

unsigned char* Copy(const unsigned char* data, std::size_t size) {
  if (size == 0) return nullptr;
  auto* copy = new unsigned char[size];
  std::memcpy(copy, data, size);
  return copy;
}

}  // namespace

// Makes room for `n` more bytes: at least twice the old room, and 1 KiB at
// the least, which holds a record with a dozen paths without a second growth.
// Returns the old buffer, which the caller frees.
unsigned char* TavStream::Grow(std::size_t n) {
  constexpr std::size_t kFirstRoom = 1024;
  const std::size_t room = std::max({_size + n, 2 * _room, kFirstRoom});
  auto* grown = new unsigned char[room];
  if (_size != 0) std::memcpy(grown, _data, _size);
  _room = room;
  return std::exchange(_data, grown);
}

// The old buffer outlives the put: a payload may be bytes of this stream.
template <class Again>
TavStream& TavStream::GrowThen(std::size_t n, Again again) {
  const std::unique_ptr<unsigned char[]> old(Grow(n));
  return again();
}

// The next `n` bytes, taken; the caller has checked the room and stores them.
inline unsigned char* TavStream::Take(std::size_t n) noexcept {
  unsigned char* at = _data + _size;
  _size += n;
  return at;
}

namespace {

// An item's tag and its 32-bit word at `at`.
void StoreHead(unsigned char* at, unsigned char tag, std::uint32_t word) {
  at[0] = tag;
  StoreWord(at + kTagSize, word);
}

// The same, followed by `n` payload bytes; gives back `result`.
template <class R>
R StoreItemThen(R result, unsigned char* at, unsigned char tag, std::uint32_t word,
                const void* payload, std::size_t n) {
  StoreHead(at, tag, word);
  return CopyThen(result, at + kTagSize + kWordSize, payload, n);
}

}  // namespace

TavStreamError::TavStreamError(std::size_t offset, const std::string& what)
    : std::runtime_error("TavStream: at byte " + std::to_string(offset) + ": " + what),
      _offset(offset) {}

TavStreamError::~TavStreamError() = default;

TavStream::TavStream() = default;

TavStream::TavStream(const void* data, std::size_t size)
    : _data(Copy(static_cast<const unsigned char*>(data), size)), _size(size), _room(size) {}

TavStream::TavStream(const TavStream& other)
    : _data(Copy(other._data, other._size)),
      _size(other._size),
      _room(other._size),
      _pos(other._pos) {}

TavStream::TavStream(TavStream&& other) noexcept
    : _data(std::exchange(other._data, nullptr)),
      _size(std::exchange(other._size, 0)),
      _room(std::exchange(other._room, 0)),
      _pos(std::exchange(other._pos, 0)) {}

TavStream& TavStream::operator=(const TavStream& other) {
  if (this != &other) *this = TavStream(other);
  return *this;
}

TavStream& TavStream::operator=(TavStream&& other) noexcept {
  if (this != &other) {
    delete[] _data;
    _data = std::exchange(other._data, nullptr);
    _size = std::exchange(other._size, 0);
    _room = std::exchange(other._room, 0);
    _pos = std::exchange(other._pos, 0);
  }
  return *this;
}

TavStream::~TavStream() { delete[] _data; }

TavStream& TavStream::Put(long value) {
  constexpr std::size_t n = kTagSize + kWordSize;
  if (!HasRoom(n)) return GrowThen(n, [this, value]() -> TavStream& { return Put(value); });
  StoreHead(Take(n), kNumber, static_cast<std::uint32_t>(value));
  return *this;
}

TavStream& TavStream::Put(const TavString& value) {
  const TavBinary::Rep* rep = value._pRep;
  const std::size_t n = rep == nullptr ? kTagSize : kTagSize + kWordSize + rep->_len;
  if (!HasRoom(n)) return GrowThen(n, [this, &value]() -> TavStream& { return Put(value); });
  if (rep == nullptr) {
    *Take(n) = kNullString;
  } else {
    return *StoreItemThen(this, Take(n), kString, rep->_len, rep->_pData, rep->_len);
  }
  return *this;
}

TavStream& TavStream::PutVarOpaque(const char* data, unsigned long length) {
  if (length > UINT32_MAX) ThrowBlockTooLong();
  const std::size_t n = kTagSize + kWordSize + length;
  if (!HasRoom(n))
    return GrowThen(n, [this, data, length]() -> TavStream& { return PutVarOpaque(data, length); });
  return *StoreItemThen(this, Take(n), kBlock, static_cast<std::uint32_t>(length), data, length);
}

namespace {

// Each Get reads the item it expects in line when the whole item is there:
// the checks are those of TavItemReader::Read, so a number or a block that
// fails them is an error, which ThrowItem builds out of line. A Get that
// fails nothing makes no call, and a Get of a number or a block is a leaf.
// The whole counted item of kind `tag` at `pos`, into `item`, when it is there.
inline bool ReadCounted(const unsigned char* data, std::size_t size, std::size_t pos,
                        unsigned char tag, TavItem& item) {
  const std::size_t remain = size - pos;
  if (remain < kTagSize + kWordSize || data[pos] != tag) return false;
  const std::uint32_t len = LoadWord(data + pos + kTagSize);
  if (len > remain - kTagSize - kWordSize) return false;
  item = TavItem{tag, len, data + pos + kTagSize + kWordSize, kTagSize + kWordSize + len};
  return true;
}

}  // namespace

TavStream& TavStream::Get(long& value) {
  constexpr std::size_t n = kTagSize + kWordSize;
  if (__builtin_expect(_size - _pos < n || _data[_pos] != kNumber, 0))
    ThrowItem(_data, _size, _pos, TavItemWant::Number);
  value = static_cast<std::int32_t>(LoadWord(_data + _pos + kTagSize));
  _pos += n;
  return *this;
}

TavStream& TavStream::Get(TavString& value) {
  TavItem item;
  if (__builtin_expect(!ReadCounted(_data, _size, _pos, kString, item), 0)) {
    item = ReadItem(_data, _size, _pos, TavItemWant::String);  // a null string, or the error
    value.SetNull();
  } else {
    // The new Rep is filled before the old one goes: a failed allocation
    // leaves the target as it was.
    TavBinary::Rep* rep = TavBinary::Rep::Allocate(std::size_t{item.word} + 1, item.word);
    CopyBytes(reinterpret_cast<unsigned char*>(rep->_pData), item.payload, item.word);
    rep->_pData[item.word] = '\0';
    value.SetNull();
    value._pRep = rep;
  }
  _pos += item.size;
  return *this;
}

unsigned long TavStream::GetVarOpaque(char* data, unsigned long room) {
  TavItem item;
  if (__builtin_expect(!ReadCounted(_data, _size, _pos, kBlock, item), 0))
    ThrowItem(_data, _size, _pos, TavItemWant::Block);
  _pos += item.size;
  return CopyThen<unsigned long>(item.word, reinterpret_cast<unsigned char*>(data), item.payload,
                                 std::min<std::size_t>(item.word, room));
}

TavStream::Kind TavStream::NextKind() const noexcept {
  if (_pos >= _size) return Kind::End;
  switch (_data[_pos]) {
    case kNumber:
      return Kind::Number;
    case kString:
      return Kind::String;
    case kNullString:
      return Kind::NullString;
    case kBlock:
      return Kind::Block;
    default:
      return Kind::Unknown;
  }
}
