// The items of a TavStream as they sit in the bytes, read in one place: the
// stream's Gets and any reader of captured bytes take each item through
// TavItemReader, so the item encoding and its checks are written down once.
//
// Every item begins with a one-byte kind tag; lengths and numbers are 32
// bits, little-endian:
//
//   'N' number      4 bytes: the number's 32 bits
//   'S' string      4-byte length, then that many bytes
//   'Z' null string no payload
//   'B' block       4-byte length, then that many bytes
#ifndef TAVKITEMS_H
#define TAVKITEMS_H

#include <cstddef>
#include <cstdint>
#include <string>

/// One whole item, pointing into the bytes it was read from.
struct TavItem {
  unsigned char tag = 0;                   ///< 'N', 'S', 'Z' or 'B'
  std::uint32_t word = 0;                  ///< a number's 32 bits, a string's or block's length
  const unsigned char* payload = nullptr;  ///< a string's or block's `word` bytes
  std::size_t size = 0;                    ///< bytes of the whole item, tag included
};

/// What a read takes: the item a Get takes, or any item at all.
enum class TavItemWant : std::int32_t {
  Number,  ///< a number item
  String,  ///< a string item or a null-string item
  Block,   ///< a block item
  Any,     ///< any item
};

/// Reads items out of `size` bytes at `data` (which it does not own), at any
/// offset. A read checks a length against the bytes that remain before
/// anything is taken on its word, and never allocates; only the text of a
/// failure does.
class TavItemReader {
 public:
  static constexpr unsigned char kNumber = 'N';
  static constexpr unsigned char kString = 'S';
  static constexpr unsigned char kNullString = 'Z';
  static constexpr unsigned char kBlock = 'B';
  /// A tag and a 32-bit word: a number item, the head of a counted item.
  static constexpr std::size_t kHeadSize = 5;

  TavItemReader(const unsigned char* data, std::size_t size) noexcept : _data(data), _size(size) {}

  /// Fills `item` from the item at `pos` when a whole item of the kind
  /// `want` asks for is there; false otherwise, with `item` as it was.
  bool Read(std::size_t pos, TavItemWant want, TavItem& item) const noexcept {
    if (pos >= _size) return false;
    const unsigned char tag = _data[pos];
    const std::size_t remain = _size - pos;
    switch (tag) {
      case kNullString:
        if (want != TavItemWant::String && want != TavItemWant::Any) return false;
        item = TavItem{tag, 0, nullptr, 1};
        return true;
      case kNumber:
        if ((want != TavItemWant::Number && want != TavItemWant::Any) || remain < kHeadSize)
          return false;
        item = TavItem{tag, Word(pos), nullptr, kHeadSize};
        return true;
      case kString:
      case kBlock:
        if (want != TavItemWant::Any &&
            want != (tag == kString ? TavItemWant::String : TavItemWant::Block))
          return false;
        if (remain < kHeadSize || Word(pos) > remain - kHeadSize) return false;
        item = TavItem{tag, Word(pos), _data + pos + kHeadSize, kHeadSize + Word(pos)};
        return true;
      default:
        return false;
    }
  }

  /// How many bytes from `pos` the item there takes, as far as these bytes
  /// tell: one for the tag while there is none, the head of a counted item
  /// until it is whole, then the whole item. A reader of bytes that arrive
  /// in pieces reads until it holds that many or its input ends.
  std::size_t Needed(std::size_t pos) const noexcept {
    if (pos >= _size) return 1;
    switch (_data[pos]) {
      case kNumber:
        return kHeadSize;
      case kString:
      case kBlock:
        return _size - pos < kHeadSize ? kHeadSize : kHeadSize + std::size_t{Word(pos)};
      default:
        return 1;
    }
  }

  /// What a failed Read(pos, want) found instead, in the words of the
  /// stream's errors: "expected a number item, found a string item (tag
  /// 0x53)", "a block of 16 bytes, but only 13 remain".
  [[gnu::cold]] std::string Problem(std::size_t pos, TavItemWant want) const {
    const unsigned char tag = pos < _size ? _data[pos] : 0;
    const std::size_t remain = pos < _size ? _size - pos : 0;
    const bool counted = tag == kString || tag == kBlock;
    const bool taken =
        want == TavItemWant::Any
            ? tag == kNumber || tag == kNullString || counted
            : tag == Tag(want) || (want == TavItemWant::String && tag == kNullString);
    if (remain == 0 || !taken) return "expected " + Expected(want) + ", found " + Found(pos);
    if (tag == kNumber) return "expected a number item of 5 bytes, found " + Only(remain);
    const std::string noun = tag == kString ? "a string" : "a block";
    if (remain < kHeadSize) return "expected " + noun + " length, found " + Only(remain);
    return noun + " of " + std::to_string(Word(pos)) + " bytes, but only " +
           std::to_string(remain - kHeadSize) + " remain";
  }

 private:
  std::uint32_t Word(std::size_t pos) const noexcept {
    const unsigned char* p = _data + pos + 1;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  }

  static unsigned char Tag(TavItemWant want) noexcept {
    switch (want) {
      case TavItemWant::Number:
        return kNumber;
      case TavItemWant::String:
        return kString;
      case TavItemWant::Block:
        return kBlock;
      case TavItemWant::Any:
        break;
    }
    return 0;
  }

  static const char* Described(unsigned char tag) noexcept {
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

  static std::string Expected(TavItemWant want) {
    const char* kind = Described(Tag(want));
    return kind == nullptr ? "an item" : kind;
  }

  std::string Found(std::size_t pos) const {
    if (pos >= _size) return "the end of the stream";
    static const char kHex[] = "0123456789abcdef";
    const unsigned char tag = _data[pos];
    const std::string tagText = std::string("tag 0x") + kHex[tag >> 4] + kHex[tag & 0xf];
    const char* kind = Described(tag);
    return kind == nullptr ? "an unknown item (" + tagText + ")"
                           : std::string(kind) + " (" + tagText + ")";
  }

  static std::string Only(std::size_t remain) {
    return "only " + std::to_string(remain) + " bytes";
  }

  const unsigned char* _data;
  std::size_t _size;
};

#endif  // TAVKITEMS_H
