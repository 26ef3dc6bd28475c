// TavStream: the in-memory item stream.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tavkernn.h"
#include "tavkstr.h"

namespace {

enum Tag : unsigned char { kNumber = 'N', kString = 'S', kNullString = 'Z', kBlock = 'B' };

constexpr std::size_t kTagSize = 1;
constexpr std::size_t kWordSize = 4;

void StoreWord(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

std::uint32_t LoadWord(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

const char* Describe(unsigned char tag) {
  switch (tag) {
    case kNumber:
      return "a number item";
    case kString:
      return "a string item";
    case kNullString:
      return "a null-string item";
    case kBlock:
      return "a block item";
    default:
      return nullptr;
  }
}

std::string Found(const std::vector<unsigned char>& bytes, std::size_t pos) {
  if (pos >= bytes.size()) return "the end of the stream";
  static const char kHex[] = "0123456789abcdef";
  const unsigned char tag = bytes[pos];
  std::string tagText = "tag 0x";
  tagText += kHex[tag >> 4];
  tagText += kHex[tag & 0xf];
  const char* kind = Describe(tag);
  return kind == nullptr ? "an unknown item (" + tagText + ")"
                         : std::string(kind) + " (" + tagText + ")";
}

// The errors of the reads, out of line and cold: a read that succeeds
// neither builds a message nor makes room for one.
[[noreturn, gnu::cold, gnu::noinline]] void ThrowFound(const std::vector<unsigned char>& bytes,
                                                       std::size_t pos, const char* expected) {
  throw TavStreamError(pos, std::string("expected ") + expected + ", found " + Found(bytes, pos));
}

[[noreturn, gnu::cold, gnu::noinline]] void ThrowShort(std::size_t pos, std::size_t remain,
                                                       const char* expected) {
  throw TavStreamError(pos, std::string("expected ") + expected + ", found " +
                                (remain == 0 ? "the end of the stream"
                                             : "only " + std::to_string(remain) + " bytes"));
}

[[noreturn, gnu::cold, gnu::noinline]] void ThrowLength(std::size_t pos, const char* item,
                                                        std::uint32_t len, std::size_t rest) {
  throw TavStreamError(pos, std::string(item) + " of " + std::to_string(len) + " bytes, but only " +
                                std::to_string(rest) + " remain");
}

// A counted item (string or block) as its errors name it.
struct CountedItem {
  unsigned char tag;
  const char* item;    // "a string item": what a wrong tag was expected to be
  const char* length;  // "a string length": what a cut-off header was expected to hold
  const char* noun;    // "a string": what a length beyond the data belongs to
};
constexpr CountedItem kStringItem{kString, "a string item", "a string length", "a string"};
constexpr CountedItem kBlockItem{kBlock, "a block item", "a block length", "a block"};

// The length of the counted item at `pos`, checked against the bytes that
// remain before anything is allocated for it.
std::uint32_t CountedLength(const std::vector<unsigned char>& bytes, std::size_t pos,
                            const CountedItem& kind) {
  if (pos >= bytes.size() || bytes[pos] != kind.tag) ThrowFound(bytes, pos, kind.item);
  const std::size_t remain = bytes.size() - pos;
  if (remain < kTagSize + kWordSize) ThrowShort(pos, remain, kind.length);
  const std::uint32_t len = LoadWord(bytes.data() + pos + kTagSize);
  const std::size_t rest = remain - kTagSize - kWordSize;
  if (len > rest) ThrowLength(pos, kind.noun, len, rest);
  return len;
}

// Makes room for `n` more bytes: at least twice the old room, and 64 bytes
// at the least. Out of line, so that the appends that need no room stay short.
[[gnu::noinline]] void Grow(std::vector<unsigned char>& bytes, std::size_t n) {
  bytes.reserve(std::max({bytes.size() + n, 2 * bytes.capacity(), std::size_t{64}}));
}

void Reserve(std::vector<unsigned char>& bytes, std::size_t n) {
  if (bytes.capacity() - bytes.size() < n) Grow(bytes, n);
}

// Appends an item's tag and 32-bit word, then `n` payload bytes, copying
// them straight in: growing by resize would first zero the bytes it adds.
void Append(std::vector<unsigned char>& bytes, unsigned char tag, std::uint32_t word,
            const void* payload, std::size_t n) {
  Reserve(bytes, kTagSize + kWordSize + n);
  unsigned char head[kTagSize + kWordSize] = {tag};
  StoreWord(head + kTagSize, word);
  bytes.insert(bytes.end(), head, head + sizeof(head));
  const auto* p = static_cast<const unsigned char*>(payload);
  if (n != 0) bytes.insert(bytes.end(), p, p + n);
}

}  // namespace

TavStreamError::TavStreamError(std::size_t offset, const std::string& what)
    : std::runtime_error("TavStream: at byte " + std::to_string(offset) + ": " + what),
      _offset(offset) {}

TavStreamError::~TavStreamError() = default;

TavStream::TavStream() = default;

TavStream::TavStream(const void* data, std::size_t size)
    : _bytes(static_cast<const unsigned char*>(data),
             static_cast<const unsigned char*>(data) + size) {}

TavStream& TavStream::Put(long value) {
  Append(_bytes, kNumber, static_cast<std::uint32_t>(value), nullptr, 0);
  return *this;
}

TavStream& TavStream::Put(const TavString& value) {
  if (value._pRep == nullptr) {
    Reserve(_bytes, kTagSize);
    _bytes.push_back(kNullString);
    return *this;
  }
  const std::uint32_t len = value._pRep->_len;
  Append(_bytes, kString, len, value._pRep->_pData, len);
  return *this;
}

TavStream& TavStream::PutVarOpaque(const char* data, unsigned long length) {
  if (length > UINT32_MAX) throw std::length_error("TavStream: a block past 32 bits");
  Append(_bytes, kBlock, static_cast<std::uint32_t>(length), data, length);
  return *this;
}

TavStream& TavStream::Get(long& value) {
  if (_pos >= _bytes.size() || _bytes[_pos] != kNumber) ThrowFound(_bytes, _pos, "a number item");
  const std::size_t remain = _bytes.size() - _pos;
  if (remain < kTagSize + kWordSize) ThrowShort(_pos, remain, "a number item of 5 bytes");
  value = static_cast<std::int32_t>(LoadWord(_bytes.data() + _pos + kTagSize));
  _pos += kTagSize + kWordSize;
  return *this;
}

TavStream& TavStream::Get(TavString& value) {
  if (_pos < _bytes.size() && _bytes[_pos] == kNullString) {
    value.SetNull();
    _pos += kTagSize;
    return *this;
  }
  const std::uint32_t len = CountedLength(_bytes, _pos, kStringItem);
  TavBinary::Rep* rep = TavBinary::Rep::Allocate(std::size_t{len} + 1, len);
  std::memcpy(rep->_pData, _bytes.data() + _pos + kTagSize + kWordSize, len);
  rep->_pData[len] = '\0';
  value.SetNull();
  value._pRep = rep;
  _pos += kTagSize + kWordSize + len;
  return *this;
}

unsigned long TavStream::GetVarOpaque(char* data, unsigned long room) {
  const std::uint32_t len = CountedLength(_bytes, _pos, kBlockItem);
  const std::size_t delivered = std::min<std::size_t>(len, room);
  if (delivered != 0) std::memcpy(data, _bytes.data() + _pos + kTagSize + kWordSize, delivered);
  _pos += kTagSize + kWordSize + len;
  return len;
}

TavStream::Kind TavStream::NextKind() const noexcept {
  if (_pos >= _bytes.size()) return Kind::End;
  switch (_bytes[_pos]) {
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
