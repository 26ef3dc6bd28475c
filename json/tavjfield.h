// Internal helpers of tavixres_json, and of tavix, which walks a capture's
// items by the same description of a record's fields (tavixfields.h): the
// texts messages make of field names and values. Built into both; never
// installed.
#ifndef TAVJFIELD_H
#define TAVJFIELD_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "tavixass.h"
#include "tavixfields.h"

namespace tavjson {

// The description of a record's fields (tavixfields.h), by the names this
// library and the tool use.
using tavixfields::Field;
using tavixfields::Form;
using tavixfields::kOidSize;
using tavixfields::RecordField;

/// Why `count` elements are more than `sequence` holds ("more than 44739242
/// paths"); empty when they are not, or when `sequence` is no Sequence.
/// Encode and decode refuse in these words.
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

/// Sets `s` to exactly `bytes`, zero bytes included; null makes it null.
void SetBytes(TavString& s, const std::string* bytes);

/// `n` bytes at `p` as lower-case hexadecimal, two digits a byte.
std::string HexBytes(const unsigned char* p, std::size_t n);
/// The same, into the 2 * `n` characters at `digits`.
void HexDigits(const unsigned char* p, std::size_t n, char* digits);

/// `text` as a message echoes it: at most 64 characters, then "…" and the
/// length of the whole.
std::string Clipped(const std::string& text);

}  // namespace tavjson

#endif  // TAVJFIELD_H
