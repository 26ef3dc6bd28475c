// tavixres_field_text: the texts that messages make of the records' fields
// (tavixfields.h): a field's place within a record, and why a count or a
// length is more than a field can hold. The JSON library's reader and the
// tool's walk over a capture's items refuse in these words, and test by the
// limits here, inline, so that a value that fits costs only its test.
//
// A static library of hidden symbols, linked into libtavixres-json and tavix
// as tavixshow is; never installed, and no part of either's interface.
#ifndef TAVIXFIELDTEXT_H
#define TAVIXFIELDTEXT_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "tavixfields.h"

namespace tavixfields {

/// The most bytes a string holds: its bytes and a zero after them take 32
/// bits of room.
inline constexpr std::uint64_t kStringMost = std::numeric_limits<std::uint32_t>::max() - 1;

/// Whether `count` elements are no more than `sequence` holds; true when
/// `sequence` is no Sequence.
inline bool FitsCount(const Field& sequence, std::uint64_t count) {
  return sequence.form != Form::Sequence || count <= sequence.most;
}
/// Whether a string of `length` bytes is no longer than a string can be.
inline bool FitsString(std::uint64_t length) { return length <= kStringMost; }
/// Whether `level`, a Level field's item, fits in the field's 16 bits.
inline bool FitsLevel(std::int64_t level) {
  return level >= std::numeric_limits<std::int16_t>::min() &&
         level <= std::numeric_limits<std::int16_t>::max();
}

// The texts, made out of line and only for a value that does not fit.

/// Why `count` elements are more than `sequence` holds ("more than 44739242
/// paths"); empty when FitsCount.
[[gnu::cold]] std::string TooMany(const Field& sequence, std::uint64_t count);
/// Why a string of `length` bytes is longer than a string can be; empty when
/// FitsString.
[[gnu::cold]] std::string TooLong(std::uint64_t length);
/// Why `level`, a Level field's item, is outside the field's 16 bits ("the
/// level 65537 does not fit in 16 bits"); empty when FitsLevel. Decode and
/// the JSON writer refuse in these words.
[[gnu::cold]] std::string TooWide(std::int64_t level);

/// The place of a field within a record, as messages name it:
/// "resolutionData.paths[0].name", "resolutionData.paths (count)".
class FieldPath {
 public:
  /// Enters `field`, a member of the innermost object entered.
  void Push(const Field& field) { _steps[_depth++] = Step{&field, kNone, false}; }
  void Pop() { --_depth; }
  /// The innermost field is a Sequence, now at its element `index`.
  void SetElement(std::size_t index) { _steps[_depth - 1].element = index; }
  /// The innermost field is a Sequence, now at its count.
  void SetCount(bool count) { _steps[_depth - 1].count = count; }
  /// The path, with `key` (an echoed JSON key) appended when there is one.
  std::string Text(const std::string* key = nullptr) const;
  /// The same, appended to `to`.
  void AppendText(std::string& to, const std::string* key = nullptr) const;

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};
  struct Step {
    const Field* field;
    std::size_t element;
    bool count;
  };
  // Deeper than the description goes: a record, an object, a sequence, a
  // member, and a string's {"hex": ...}.
  Step _steps[8] = {};
  std::size_t _depth = 0;
};

}  // namespace tavixfields

#endif  // TAVIXFIELDTEXT_H
