// tavixres_field_text: the texts that messages make of the records' fields
// (tavixfields.h): a field's place within a record, and why a count or a
// length is more than a field can hold. The JSON library's reader and the
// tool's walk over a capture's items refuse in these words.
//
// A static library of hidden symbols, linked into libtavixres-json and tavix
// as tavixshow is; never installed, and no part of either's interface.
#ifndef TAVIXFIELDTEXT_H
#define TAVIXFIELDTEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "tavixfields.h"

namespace tavixfields {

/// Why `count` elements are more than `sequence` holds ("more than 44739242
/// paths"); empty when they are not, or when `sequence` is no Sequence.
std::string TooMany(const Field& sequence, std::uint64_t count);
/// Why a string of `length` bytes is longer than a string can be; empty when
/// it is not.
std::string TooLong(std::uint64_t length);
/// Why `level`, a Level field's item, is outside the field's 16 bits ("the
/// level 65537 does not fit in 16 bits"); empty when it fits. Decode and the
/// JSON writer refuse in these words.
std::string TooWide(std::int64_t level);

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
