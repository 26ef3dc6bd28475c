// Internal helpers of tavixcli: reading a capture, whose items the walk of
// tavixwalk.h checks and names, and the places that messages on a capture
// name.
#ifndef TAVIXCAPTURE_H
#define TAVIXCAPTURE_H

#include <cstddef>
#include <memory>
#include <string>

#include "tavixfiles.h"
#include "tavixwalk.h"

namespace tavixcli {

/// A capture read from an input in pieces, addressed by byte offset. It
/// holds the bytes from the first one not yet released to what the items
/// asked for have needed, so memory follows the largest record.
class CaptureReader final : public tavwalk::ItemSource {
 public:
  explicit CaptureReader(Input& in);
  /// Whether the capture ends at `pos`.
  bool AtEnd(std::size_t pos);
  /// Reads the item at `pos` as `want` asks, reading more of the input as
  /// the item needs; false when there is no such item, which Problem then
  /// names. The item's payload points into the reader's bytes until the
  /// next read.
  bool Item(std::size_t pos, TavItemWant want, TavItem& item) override {
    return Items().Read(pos - _base, want, item) || ItemAfterFill(pos, want, item);
  }
  /// The bytes of payload that the item at `pos` claims when it is a counted
  /// item of `tag`, once its head is read; else 0.
  std::size_t Claim(std::size_t pos, unsigned char tag) override;
  /// The kernel's words for what a failed Item(pos, want) found instead.
  std::string Problem(std::size_t pos, TavItemWant want) const override {
    return Items().Problem(pos - _base, want);
  }
  /// The bytes from `pos`, which an item has been read from, on.
  const unsigned char* Bytes(std::size_t pos) const { return _bytes.get() + (pos - _base); }
  /// Bytes before `pos` will not be asked for again.
  void Release(std::size_t pos);

 private:
  TavItemReader Items() const { return TavItemReader(_bytes.get(), _size); }
  // The tag first: the tag of the item at `pos`, read by itself, or -1 at
  // the end. An item of another kind than the one asked for (a null string
  // among them) is refused by its tag, not waited on for the head and the
  // payload it claims.
  int Tag(std::size_t pos);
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

/// "tavix: NAME: record #R at byte B: ", the head of every message on a
/// capture.
std::string RecordPlace(const std::string& name, std::size_t record, std::size_t offset);

/// The one-line message of a capture fault: "tavix: NAME: record #R at byte
/// B: FIELD: PROBLEM".
std::string CaptureMessage(const std::string& name, std::size_t record,
                           const tavwalk::Fault& fault);

}  // namespace tavixcli

#endif  // TAVIXCAPTURE_H
