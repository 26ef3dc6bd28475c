// tavixcli: reading captures: the capture reader and the walk over a
// record's items, which decode and items share.
#include <algorithm>
#include <cstring>
#include <ostream>

#include "tavixcapture.h"

namespace tavixcli {

namespace {

// Read at least this much at a time: a record is read in one piece or two.
constexpr std::size_t kChunk = std::size_t{64} * 1024;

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
  Walker(CaptureReader& reader, std::size_t start, Fault& fault, RecordVisitor* visit)
      : _reader(reader), _pos(start), _fault(fault), _visit(visit) {}

  std::size_t Pos() const { return _pos; }
  /// The count of the last Sequence taken.
  std::size_t Elements() const { return _elements; }

  bool Object(const Field& object) {
    if (_visit) _visit->Open(object);
    for (std::size_t i = 0; i < object.count; ++i) {
      const Field& member = object.members[i];
      _path.Push(member);
      const bool taken = member.form == Form::Object     ? Object(member)
                         : member.form == Form::Sequence ? Sequence(member)
                                                         : Leaf(member);
      _path.Pop();
      if (!taken) return false;
    }
    if (_visit) _visit->Close(object);
    return true;
  }

 private:
  // Each element takes at least one byte, so a count beyond what remains
  // fails at the end of the capture after as many steps as there are items.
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
      for (std::size_t m = 0; m < sequence.count; ++m) {
        const Field& member = sequence.members[m];
        _path.Push(member);
        const bool taken = Leaf(member);
        _path.Pop();
        if (!taken) return false;
      }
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
  // is not what the field's form asks for.
  bool Take(const Field& field, TavItem& item) {
    const TavItemWant want = Wanted(field.form);
    // Refused by its head, before its bytes are read.
    const std::string tooLong =
        want == TavItemWant::String ? TooLong(_reader.Claim(_pos, TavItemReader::kString)) : "";
    if (!tooLong.empty()) return Fail(tooLong);
    if (!_reader.Item(_pos, want, item)) return Fail(_reader.Problem(_pos, want));
    if (field.form == Form::Oid && item.word != kOidSize) {
      return Fail("expected a 16-byte block item (an OID), found a block of " +
                  std::to_string(item.word) + " bytes");
    }
    if (_visit) _visit->Leaf(field, _pos, item, _path);
    if (field.form == Form::Sequence) {
      const std::string tooMany = TooMany(field, item.word);
      if (!tooMany.empty()) return Fail(tooMany);
    }
    const auto level = static_cast<std::int32_t>(item.word);
    if (field.form == Form::Level && (level < -32768 || level > 32767))
      return Fail("the level " + std::to_string(level) + " does not fit in 16 bits");
    _pos += item.size;
    return true;
  }

  bool Fail(const std::string& problem) {
    _fault.offset = _pos;
    _fault.field = _path.Text();
    _fault.problem = problem;
    return false;
  }

  CaptureReader& _reader;
  std::size_t _pos;
  Fault& _fault;
  RecordVisitor* _visit;
  FieldPath _path;
  std::size_t _elements = 0;
};

}  // namespace

// "tavix: NAME: record #R at byte B: ", the head of every message on a capture.
std::string RecordPlace(const std::string& name, std::size_t record, std::size_t offset) {
  return "tavix: " + name + ": record #" + std::to_string(record) + " at byte " +
         std::to_string(offset) + ": ";
}

CaptureReader::CaptureReader(Input& in) : _in(in) {}

bool CaptureReader::AtEnd(std::size_t pos) {
  if (pos >= _base + _size) Fill(pos + 1);
  return pos >= _base + _size;
}

std::size_t CaptureReader::Claim(std::size_t pos, unsigned char tag) {
  if (_base + _size < pos + TavItemReader::kHeadSize) Fill(pos + TavItemReader::kHeadSize);
  const std::size_t at = pos - _base;
  if (_size - at < TavItemReader::kHeadSize || _bytes[at] != tag) return 0;
  return Items().Needed(at) - TavItemReader::kHeadSize;
}

bool CaptureReader::ItemAfterFill(std::size_t pos, TavItemWant want, TavItem& item) {
  for (;;) {
    const std::size_t at = pos - _base;
    const std::size_t needed = Items().Needed(at);
    if (_ended || _size - at >= needed) return false;
    Fill(pos + needed);
    if (Items().Read(pos - _base, want, item)) return true;
  }
}

void CaptureReader::Fill(std::size_t end) {
  while (!_ended && _base + _size < end) {
    // Released bytes go once they are half of what is held: each byte is
    // moved a bounded number of times.
    if (2 * (_released - _base) >= _size && _released != _base) Compact(false);
    // Grow by what arrives, never by what a length claims: a length beyond
    // the input costs the input's bytes, not the length's; and at least
    // double, so that every byte is copied a bounded number of times.
    if (_room - _size < kChunk) Grow(std::max(kChunk, std::min(end - _base - _size, _size)));
    const std::size_t got = _in.Read(_bytes.get() + _size, _room - _size);
    _size += got;
    _ended = got == 0;
  }
}

void CaptureReader::Grow(std::size_t more) {
  const std::size_t room = std::max(_size + more, 2 * _room);
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[room]);  // not cleared: read into
  if (_size != 0) std::memcpy(bytes.get(), _bytes.get(), _size);
  _bytes = std::move(bytes);
  _room = room;
}

void CaptureReader::Release(std::size_t pos) {
  _released = std::max(_released, std::min(pos, _base + _size));
  // After a record far larger than what follows, the room goes back.
  const std::size_t live = _base + _size - _released;
  if (_room > 4 * kChunk && _room > 4 * live) Compact(true);
}

void CaptureReader::Compact(bool shrink) {
  const std::size_t drop = _released - _base;
  const std::size_t live = _size - drop;
  if (shrink) {
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[std::max(live, kChunk)]);
    if (live != 0) std::memcpy(bytes.get(), _bytes.get() + drop, live);
    _bytes = std::move(bytes);
    _room = std::max(live, kChunk);
  } else if (live != 0) {
    std::memmove(_bytes.get(), _bytes.get() + drop, live);
  }
  _size = live;
  _base = _released;
}

bool WalkRecord(CaptureReader& reader, std::size_t start, std::size_t& end, Fault& fault,
                RecordVisitor* visit, std::size_t* paths) {
  Walker w(reader, start, fault, visit);
  if (!w.Object(RecordField())) return false;
  end = w.Pos();
  if (paths != nullptr) *paths = w.Elements();
  return true;
}

std::string CaptureMessage(const std::string& name, std::size_t record, const Fault& fault) {
  return RecordPlace(name, record, fault.offset) + fault.field + ": " + fault.problem;
}

}  // namespace tavixcli
