// tavixcli: reading captures: the capture reader, which decode and items
// share, and the places their messages name.
#include <algorithm>
#include <cstring>
#include <ostream>

#include "tavixcapture.h"

namespace tavixcli {

namespace {

// Read at least this much at a time: a record is read in one piece or two.
constexpr std::size_t kChunk = std::size_t{64} * 1024;

// Whether an item of `tag` (-1: none) can be what `want` asks for.
bool Takes(TavItemWant want, int tag) {
  switch (tag) {
    case TavItemReader::kNumber:
      return want == TavItemWant::Number || want == TavItemWant::Any;
    case TavItemReader::kString:
    case TavItemReader::kNullString:
      return want == TavItemWant::String || want == TavItemWant::Any;
    case TavItemReader::kBlock:
      return want == TavItemWant::Block || want == TavItemWant::Any;
    default:
      return false;
  }
}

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

int CaptureReader::Tag(std::size_t pos) { return AtEnd(pos) ? -1 : _bytes[pos - _base]; }

std::size_t CaptureReader::Claim(std::size_t pos, unsigned char tag) {
  if (Tag(pos) != tag) return 0;
  if (_base + _size < pos + TavItemReader::kHeadSize) Fill(pos + TavItemReader::kHeadSize);
  const std::size_t at = pos - _base;
  if (_size - at < TavItemReader::kHeadSize) return 0;
  return Items().Needed(at) - TavItemReader::kHeadSize;
}

bool CaptureReader::ItemAfterFill(std::size_t pos, TavItemWant want, TavItem& item) {
  if (!Takes(want, Tag(pos))) return false;
  for (;;) {
    if (Items().Read(pos - _base, want, item)) return true;
    const std::size_t at = pos - _base;
    const std::size_t needed = Items().Needed(at);
    if (_ended || _size - at >= needed) return false;
    Fill(pos + needed);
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

std::string CaptureMessage(const std::string& name, std::size_t record,
                           const tavwalk::Fault& fault) {
  return RecordPlace(name, record, fault.offset) + fault.field + ": " + fault.problem;
}

}  // namespace tavixcli
