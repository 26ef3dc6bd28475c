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
#include <cstdint>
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

namespace detail {

inline TavItemWant Wanted(tavixfields::Form form) {
  using tavixfields::Form;
  switch (form) {
    case Form::String:
      return TavItemWant::String;
    case Form::Oid:
      return TavItemWant::Block;
    default:
      return TavItemWant::Number;
  }
}

// Walks the layout of one record, item by item, as the description gives it,
// from a Source of items (an ItemSource) to a Visitor (a RecordVisitor):
// with their own classes, final, the calls go straight to them.
template <class Source, class Visitor>
class Walker {
  using Field = tavixfields::Field;
  using Form = tavixfields::Form;

 public:
  Walker(Source& items, std::size_t start, Fault& fault, Visitor* visit)
      : _items(items), _pos(start), _fault(fault), _visit(visit) {}

  std::size_t Pos() const { return _pos; }
  /// The count of the last Sequence taken.
  std::size_t Elements() const { return _elements; }

  bool Object(const Field& object) {
    if (_visit) _visit->Open(object);
    if (!Members(object)) return false;
    if (_visit) _visit->Close(object);
    return true;
  }

 private:
  // The members of an object, or of one element of a sequence, in order.
  bool Members(const Field& of) {
    for (std::size_t i = 0; i < of.count; ++i) {
      const Field& member = of.members[i];
      _path.Push(member);
      const bool taken = member.form == Form::Object     ? Object(member)
                         : member.form == Form::Sequence ? Sequence(member)
                                                         : Leaf(member);
      _path.Pop();
      if (!taken) return false;
    }
    return true;
  }

  // Each element takes at least one byte, so a count beyond what remains
  // fails at the end of the items after as many steps as there are items.
  bool Sequence(const Field& sequence) {
    if (_visit) _visit->Open(sequence);
    _path.SetCount(true);
    TavItem count;
    if (!Take(sequence, count)) return false;
    _path.SetCount(false);
    _elements = count.word;
    for (std::uint32_t i = 0; i < count.word; ++i) {
      _path.SetElement(i);
      if (_visit) _visit->Element(true);
      if (!Members(sequence)) return false;
      if (_visit) _visit->Element(false);
    }
    if (_visit) _visit->Close(sequence);
    return true;
  }

  bool Leaf(const Field& field) {
    TavItem item;
    return Take(field, item);
  }

  // Takes the next item as `field`; false with the fault filled in when it
  // is not what the field's form asks for. The texts of the faults are
  // made out of line, so that a taken item costs only its tests.
  bool Take(const Field& field, TavItem& item) {
    const TavItemWant want = Wanted(field.form);
    // Refused by its head, before its bytes are read.
    if (want == TavItemWant::String) {
      const std::size_t claim = _items.Claim(_pos, TavItemReader::kString);
      if (!tavixfields::FitsString(claim)) return FailLong(claim);
    }
    if (!_items.Item(_pos, want, item)) return FailProblem(want);
    if (field.form == Form::Oid && item.word != tavixfields::kOidSize) return FailOid(item);
    if (_visit) _visit->Leaf(field, _pos, item, _path);
    if (field.form == Form::Sequence && !tavixfields::FitsCount(field, item.word))
      return FailMany(field, item.word);
    if (field.form == Form::Level) {
      const std::int32_t level = static_cast<std::int32_t>(item.word);
      if (!tavixfields::FitsLevel(level)) return FailWide(level);
    }
    _pos += item.size;
    return true;
  }

  [[gnu::noinline, gnu::cold]] bool FailProblem(TavItemWant want) {
    return Fail(_items.Problem(_pos, want));
  }

  [[gnu::noinline, gnu::cold]] bool FailLong(std::size_t claim) {
    return Fail(tavixfields::TooLong(claim));
  }

  [[gnu::noinline, gnu::cold]] bool FailMany(const Field& sequence, std::uint64_t count) {
    return Fail(tavixfields::TooMany(sequence, count));
  }

  [[gnu::noinline, gnu::cold]] bool FailWide(std::int32_t level) {
    return Fail(tavixfields::TooWide(level));
  }

  [[gnu::noinline, gnu::cold]] bool FailOid(const TavItem& item) {
    return Fail("expected a 16-byte block item (an OID), found a block of " +
                std::to_string(item.word) + " bytes");
  }

  [[gnu::noinline, gnu::cold]] bool Fail(const std::string& problem) {
    _fault.offset = _pos;
    _fault.field = _path.Text();
    _fault.problem = problem;
    return false;
  }

  Source& _items;
  std::size_t _pos;
  Fault& _fault;
  Visitor* _visit;
  tavixfields::FieldPath _path;
  std::size_t _elements = 0;
};

}  // namespace detail

/// Checks that the items from `start` on make one whole record of the layout
/// the record's stream operators write, and that the library can read it back
/// without loss: strings are string or null-string items no longer than a
/// string can be, OIDs 16-byte blocks, levels fit in 16 bits, the paths no
/// more than the path list holds. Returns true with `end` at the record's end
/// (and `paths` at its paths' count), or false with `fault`. Never allocates
/// by a count read from the bytes.
///
/// `items` is of a class of its own derived from ItemSource, and `visit`, when
/// not null, points to one derived from RecordVisitor: when they are final,
/// their functions are called directly and may be inlined.
template <class Source, class Visitor>
bool WalkRecord(Source& items, std::size_t start, std::size_t& end, Fault& fault, Visitor* visit,
                std::size_t* paths = nullptr) {
  detail::Walker<Source, Visitor> w(items, start, fault, visit);
  if (!w.Object(tavixfields::RecordField())) return false;
  end = w.Pos();
  if (paths != nullptr) *paths = w.Elements();
  return true;
}

/// Takes every item that can still be read from `start` on, as no field:
/// calls `visit(offset, item)` for each, in order, and returns the offset
/// after the last. A string item longer than a string can be ends them by
/// its head, before its bytes are read.
template <class Visit>
std::size_t WalkItems(ItemSource& items, std::size_t start, Visit&& visit) {
  std::size_t pos = start;
  TavItem item;
  while (tavixfields::FitsString(items.Claim(pos, TavItemReader::kString)) &&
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
