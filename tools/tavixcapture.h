// Internal helpers of tavixcli: reading a capture and walking its items by
// the description of a record's fields.
#ifndef TAVIXCAPTURE_H
#define TAVIXCAPTURE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tavixfields.h"
#include "tavixfiles.h"
#include "tavixres.h"
#include "tavjfield.h"
#include "tavkitems.h"

namespace tavixcli {

/// Where a command is, for the one failure that has no place of its own:
/// running out of memory.
struct Place {
  const std::string* name = nullptr;  ///< the input, as messages show it; none: the command line
  std::size_t record = 0;             ///< the record being read or written, from 1; 0: none yet
};

/// Runs `body`, which returns a status; a Failure, running out of memory or
/// any other exception ends it with one message on `err` and a status of 1.
/// The records written whole before it are sent first. Running out of
/// memory is "tavix: NAME: record #R: out of memory" at `place`.
template <class Body>
int Guarded(Output& out, std::ostream& err, const Place& place, Body&& body) {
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
    // In pieces: no room is asked for to say that there is none.
    err << "tavix: ";
    if (place.name != nullptr) err << *place.name << ": ";
    if (place.name != nullptr && place.record != 0) err << "record #" << place.record << ": ";
    err << "out of memory\n";
  } catch (const std::exception& e) {
    // None is known to reach here; whatever does is still one message, made
    // whole before any of it is written (running out of memory in it leaves
    // this one to the caller's guard).
    sendWhole();
    err << "tavix: " + Shown(e.what()) + '\n';
  }
  return 1;
}

/// Guarded with no place: the command line's.
template <class Body>
int Guarded(Output& out, std::ostream& err, Body&& body) {
  return Guarded(out, err, Place{}, std::forward<Body>(body));
}

/// Flushes `out`, then writes `message` on `err`; returns 1.
inline int Refuse(Output& out, std::ostream& err, const std::string& message) {
  out.Flush();
  err << message << '\n';
  return 1;
}

// The description of a record's fields (tavixfields.h), and the texts
// messages make of them, shared with tavixres_json (json/tavjfield.h).
using tavixfields::Field;
using tavixfields::Form;
using tavixfields::kOidSize;
using tavixfields::RecordField;
using tavjson::Clipped;
using tavjson::FieldPath;
using tavjson::HexBytes;
using tavjson::HexDigits;
using tavjson::TooLong;
using tavjson::TooMany;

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

/// "tavix: NAME: record #R at byte B: ", the head of every message on a
/// capture.
std::string RecordPlace(const std::string& name, std::size_t record, std::size_t offset);

/// The one-line message of a capture fault: "tavix: NAME: record #R at byte
/// B: FIELD: PROBLEM".
std::string CaptureMessage(const std::string& name, std::size_t record, const Fault& fault);

}  // namespace tavixcli

#endif  // TAVIXCAPTURE_H
