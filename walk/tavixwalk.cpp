// tavixres_item_walk: a record's items walked by the description of its
// fields.
#include "tavixwalk.h"

#include <cstdint>
#include <string>

namespace tavwalk {

using tavixfields::Field;
using tavixfields::FieldPath;
using tavixfields::Form;
using tavixfields::kOidSize;
using tavixfields::RecordField;
using tavixfields::TooLong;
using tavixfields::TooMany;
using tavixfields::TooWide;

namespace {

TavItemWant Wanted(Form form) {
  switch (form) {
    case Form::String:
      return TavItemWant::String;
    case Form::Oid:
      return TavItemWant::Block;
    default:
      return TavItemWant::Number;
  }
}

// Walks the layout of one record, item by item, as the description gives it.
class Walker {
 public:
  Walker(ItemSource& items, std::size_t start, Fault& fault, RecordVisitor* visit)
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
      const std::string tooLong = TooLong(_items.Claim(_pos, TavItemReader::kString));
      if (!tooLong.empty()) return Fail(tooLong);
    }
    if (!_items.Item(_pos, want, item)) return FailProblem(want);
    if (field.form == Form::Oid && item.word != kOidSize) return FailOid(item);
    if (_visit) _visit->Leaf(field, _pos, item, _path);
    if (field.form == Form::Sequence) {
      const std::string tooMany = TooMany(field, item.word);
      if (!tooMany.empty()) return Fail(tooMany);
    }
    if (field.form == Form::Level) {
      const std::string tooWide = TooWide(static_cast<std::int32_t>(item.word));
      if (!tooWide.empty()) return Fail(tooWide);
    }
    _pos += item.size;
    return true;
  }

  [[gnu::noinline, gnu::cold]] bool FailProblem(TavItemWant want) {
    return Fail(_items.Problem(_pos, want));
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

  ItemSource& _items;
  std::size_t _pos;
  Fault& _fault;
  RecordVisitor* _visit;
  FieldPath _path;
  std::size_t _elements = 0;
};

}  // namespace

bool WalkRecord(ItemSource& items, std::size_t start, std::size_t& end, Fault& fault,
                RecordVisitor* visit, std::size_t* paths) {
  Walker w(items, start, fault, visit);
  if (!w.Object(RecordField())) return false;
  end = w.Pos();
  if (paths != nullptr) *paths = w.Elements();
  return true;
}

const char* KindName(const TavItem& item) {
  switch (item.tag) {
    case TavItemReader::kNumber:
      return "number";
    case TavItemReader::kString:
      return "string";
    case TavItemReader::kNullString:
      return "null";
    case TavItemReader::kBlock:
      return "block";
    default:
      return "?";
  }
}

}  // namespace tavwalk
