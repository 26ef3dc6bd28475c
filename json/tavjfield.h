// Internal helpers of tavixres_json, and of tavix, which walks a capture's
// items by the same description: the one description of a record's fields,
// which drives the reading of the JSON form and the walk over the wire form,
// and the texts messages make of field names and values. Built into both;
// never installed.
#ifndef TAVJFIELD_H
#define TAVJFIELD_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "tavixass.h"

namespace tavjson {

/// Bytes of an identifier (an OID) in the record.
inline constexpr std::size_t kOidSize = 16;

/// How a field travels: its item on the wire and its value in JSON.
enum class Form : std::uint8_t {
  Unsigned,  ///< a number item, 0 to 4294967295
  Signed,    ///< a number item, -2147483648 to 2147483647
  Level,     ///< a number item that must fit in 16 bits, -32768 to 32767
  String,    ///< a string or null-string item; JSON null, a string or {"hex": ...}
  Oid,       ///< a 16-byte block item; 32 hexadecimal digits
  Object,    ///< its members, in order
  Sequence,  ///< a count (a number item), then that many objects of its members
};

/// A value read from JSON for a field, already checked against its form.
struct Value {
  std::int64_t number = 0;             ///< of a number field
  const std::string* bytes = nullptr;  ///< of a string (null: the null string) or an OID field
};

/// A record being filled from its JSON form, and the path being read.
struct RecordBuild {
  TavXlateAssignmentData* record = nullptr;
  TavString name;
  TavString systemGroup;
  std::int32_t type = 0;
  std::int32_t link = 0;
  std::int32_t closureType = 0;
  std::uint32_t memberID = 0;
};

/// One field of a record. The members of an object are listed in the order
/// of the wire form, which is also the order of the JSON form.
struct Field {
  const char* name;
  Form form;
  const Field* members = nullptr;  ///< of an Object, or of a Sequence's elements
  std::size_t count = 0;           ///< how many members
  /// Stores a leaf's value; for a Sequence, appends the element just read.
  void (*set)(RecordBuild& build, const Value& value) = nullptr;
};

/// The record itself: an Object with no name whose members are its fields.
const Field& RecordField();

/// Why `count` elements are more than `sequence` holds ("more than 44739242
/// paths"); empty when they are not. Encode and decode refuse in these words.
std::string TooMany(const Field& sequence, std::uint64_t count);
/// Why a string of `length` bytes is longer than a string can be; empty when
/// it is not.
std::string TooLong(std::uint64_t length);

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
