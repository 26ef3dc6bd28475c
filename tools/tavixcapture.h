// Internal helpers of tavixcli: the one description of a record's fields,
// which drives the walk over a capture's items, the JSON form written from
// them, the JSON form read into a record, and the field names of messages.
#ifndef TAVIXCAPTURE_H
#define TAVIXCAPTURE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "tavixio.h"
#include "tavixres.h"
#include "tavkitems.h"

namespace tavixcli {

/// Runs `body`, which returns a status; a Failure, running out of memory or
/// any other exception ends it with one message on `err` and a status of 1.
/// The records written whole before it are sent first.
template <class Body>
int Guarded(Output& out, std::ostream& err, Body&& body) {
  // After a failure to write, nothing is left to send.
  auto sendWhole = [&out] {
    try {
      out.FlushWhole();
    } catch (const Failure&) {
    }
  };
  try {
    return body();
  } catch (const Failure& failure) {
    sendWhole();
    if (!failure.message.empty()) err << "tavix: " << failure.message << '\n';
  } catch (const std::bad_alloc&) {
    sendWhole();
    err << "tavix: out of memory\n";
  } catch (const std::exception& e) {
    // None is known to reach here; whatever does is still one message.
    sendWhole();
    err << "tavix: " << Shown(e.what()) << '\n';
  }
  return 1;
}

/// Flushes `out`, then writes `message` on `err`; returns 1.
int Refuse(Output& out, std::ostream& err, const std::string& message);

/// Bytes of an identifier (an OID) on the wire and in the record.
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
  TavXlateAssignmentData record;
  TavString name;
  TavString systemGroup;
  std::int32_t type = 0;
  std::int32_t link = 0;
  std::int32_t closureType = 0;
  std::uint32_t memberID = 0;
};

/// One field of a record. The members of an object are listed in the
/// order of the wire form, which is also the order of the JSON form.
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

/// A capture read from an input in pieces, addressed by byte offset. It
/// holds the bytes from the first one not yet released to what the items
/// asked for have needed, so memory follows the largest record.
class CaptureReader {
 public:
  explicit CaptureReader(Input& in);
  /// Whether the capture ends at `pos`.
  bool AtEnd(std::size_t pos);
  /// Reads the item at `pos` as `want` asks, reading more of the input as
  /// the item needs; false when there is no such item, which Problem then
  /// names. The item's payload points into the reader's bytes until the
  /// next read.
  bool Item(std::size_t pos, TavItemWant want, TavItem& item) {
    return Items().Read(pos - _base, want, item) || ItemAfterFill(pos, want, item);
  }
  /// The bytes of payload that the item at `pos` claims when it is a counted
  /// item of `tag`, once its head is read; else 0.
  std::size_t Claim(std::size_t pos, unsigned char tag);
  /// The kernel's words for what a failed Item(pos, want) found instead.
  std::string Problem(std::size_t pos, TavItemWant want) const {
    return Items().Problem(pos - _base, want);
  }
  /// The bytes from `pos`, which an item has been read from, on.
  const unsigned char* Bytes(std::size_t pos) const { return _bytes.get() + (pos - _base); }
  /// Bytes before `pos` will not be asked for again.
  void Release(std::size_t pos);

 private:
  TavItemReader Items() const { return TavItemReader(_bytes.get(), _size); }
  // Item, once the bytes it has are not a whole item.
  bool ItemAfterFill(std::size_t pos, TavItemWant want, TavItem& item);
  // Reads until the bytes before `end` are held or the input ends.
  void Fill(std::size_t end);
  // Makes room for `more` bytes after those held.
  void Grow(std::size_t more);
  // Drops the released bytes; with `shrink`, gives their room back too.
  void Compact(bool shrink);

  Input& _in;
  // The bytes from offset _base on, in room that is never cleared: a read
  // goes straight into the room after them.
  std::unique_ptr<unsigned char[]> _bytes;
  std::size_t _size = 0;  // bytes held, _size <= _room
  std::size_t _room = 0;
  std::size_t _base = 0;
  std::size_t _released = 0;  // _base <= _released <= _base + _size
  bool _ended = false;
};

/// Receives a record's items as WalkRecord takes them.
class RecordVisitor {
 public:
  virtual ~RecordVisitor() = default;
  /// An Object or a Sequence begins (the record itself first).
  virtual void Open(const Field& field) = 0;
  /// An element of the innermost Sequence begins, or ends.
  virtual void Element(bool begins) = 0;
  virtual void Close(const Field& field) = 0;
  /// The item of a leaf, or the count of a Sequence, at `offset`.
  virtual void Leaf(const Field& field, std::size_t offset, const TavItem& item,
                    const FieldPath& where) = 0;
};

/// Where and why a capture does not follow the record layout.
struct Fault {
  std::size_t offset = 0;  ///< the item that failed
  std::string field;       ///< the member path it was to be read into
  std::string problem;
};

/// Checks that the items from `start` on make one whole record of the layout
/// the record's stream operators write, and that the library can read it back
/// without loss: strings are string or null-string items no longer than a
/// string can be, OIDs 16-byte blocks, levels fit in 16 bits, the paths no
/// more than the path list holds. Returns true with `end` at the record's end
/// (and `paths` at its paths' count), or false with `fault`. Never allocates
/// by a count read from the bytes.
bool WalkRecord(CaptureReader& reader, std::size_t start, std::size_t& end, Fault& fault,
                RecordVisitor* visit = nullptr, std::size_t* paths = nullptr);

/// The one-line message of a capture fault: "tavix: NAME: record #R at byte
/// B: FIELD: PROBLEM".
std::string CaptureMessage(const std::string& name, std::size_t record, const Fault& fault);

/// Writes the JSON form of the record at `start`, which WalkRecord has
/// taken whole, on one line.
void WriteJson(CaptureReader& reader, std::size_t start, Output& out);

/// The JSON form of a record, members in declaration order, on one line.
std::string RecordJson(const TavXlateAssignmentData& record);

/// `n` bytes at `p` as lower-case hexadecimal, two digits a byte.
std::string HexBytes(const unsigned char* p, std::size_t n);
/// The same, into the 2 * `n` characters at `digits`.
void HexDigits(const unsigned char* p, std::size_t n, char* digits);

/// Whether `bytes` are text the JSON library writes as a JSON string:
/// well-formed UTF-8.
bool IsUtf8(const std::string& bytes);

/// `text` as a message echoes it: at most 64 characters, then "…" and the
/// length of the whole.
std::string Clipped(const std::string& text);

}  // namespace tavixcli

#endif  // TAVIXCAPTURE_H
