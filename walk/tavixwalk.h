// tavixres_item_walk: a record's items in the stand-in kernel's item encoding
// (tavkitems.h), walked by the description of the record's fields
// (tavixfields.h). The walk says which item is which field, and whether the
// items make one whole record that the library reads back without loss;
// `tavix decode` checks each record of a capture by it before the library
// reads the record, and `tavix items` lists each item, with its field, by it.
//
// Only the stand-in's item encoding can be walked, so the walk is built only
// with the stand-in kernel, as tavix is. A static library of hidden symbols,
// linked into tavix; never installed.
#ifndef TAVIXWALK_H
#define TAVIXWALK_H

#include <cstddef>
#include <string>

#include "tavixfields.h"
#include "tavixfieldtext.h"
#include "tavkitems.h"

namespace tavwalk {

/// The items a walk reads, addressed by byte offset.
class ItemSource {
 public:
  /// Reads the item at `pos` as `want` asks; false when there is no such
  /// item, which Problem then names. The item's payload stays valid until
  /// the next read.
  virtual bool Item(std::size_t pos, TavItemWant want, TavItem& item) = 0;
  /// The bytes of payload that the item at `pos` claims when it is a counted
  /// item of `tag`, once its head is read; else 0.
  virtual std::size_t Claim(std::size_t pos, unsigned char tag) = 0;
  /// The kernel's words for what a failed Item(pos, want) found instead.
  virtual std::string Problem(std::size_t pos, TavItemWant want) const = 0;

 protected:
  ~ItemSource() = default;
};

/// Receives a record's items as WalkRecord takes them.
class RecordVisitor {
 public:
  virtual ~RecordVisitor() = default;
  /// An Object or a Sequence begins (the record itself first).
  virtual void Open(const tavixfields::Field& field) = 0;
  /// An element of the innermost Sequence begins, or ends.
  virtual void Element(bool begins) = 0;
  virtual void Close(const tavixfields::Field& field) = 0;
  /// The item of a leaf, or the count of a Sequence, at `offset`.
  virtual void Leaf(const tavixfields::Field& field, std::size_t offset, const TavItem& item,
                    const tavixfields::FieldPath& where) = 0;
};

/// Where and why the items do not follow the record layout.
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
bool WalkRecord(ItemSource& items, std::size_t start, std::size_t& end, Fault& fault,
                RecordVisitor* visit = nullptr, std::size_t* paths = nullptr);

/// Takes every item that can still be read from `start` on, as no field:
/// calls `visit(offset, item)` for each, in order, and returns the offset
/// after the last. A string item longer than a string can be ends them by
/// its head, before its bytes are read.
template <class Visit>
std::size_t WalkItems(ItemSource& items, std::size_t start, Visit&& visit) {
  std::size_t pos = start;
  TavItem item;
  while (tavixfields::TooLong(items.Claim(pos, TavItemReader::kString)).empty() &&
         items.Item(pos, TavItemWant::Any, item)) {
    visit(pos, item);
    pos += item.size;
  }
  return pos;
}

/// The kind of `item` as a word: "number", "string", "null" (a null
/// string), "block"; "?" for none of them.
const char* KindName(const TavItem& item);

}  // namespace tavwalk

#endif  // TAVIXWALK_H
