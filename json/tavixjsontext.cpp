// tavixres_json: the JSON text being read and the places in it.
#include "tavixjsontext.h"

#include <algorithm>
#include <cstring>
#include <ios>

namespace tavjson {

namespace {

// The most bytes taken from a stream's buffer at a time.
constexpr std::size_t kPiece = std::size_t{64} * 1024;

}  // namespace

JsonText::JsonText(std::streambuf* in, std::istream* stream) : _in(in), _stream(stream) {}

JsonText::JsonText(std::string_view text) : data(text.data()), size(text.size()) {}

bool JsonText::Read() {
  if (_in == nullptr) return false;
  if (keep > 0) {
    // What the scanner no longer needs goes: at most the token it is in stays.
    std::memmove(_room.get(), _room.get() + keep, size - keep);
    base += keep;
    size -= keep;
    pos -= keep;
    keep = 0;
  }
  if (_capacity - size < kPiece) {
    // Grows by half at least, so that a long token is copied a few times only.
    const std::size_t capacity = std::max(size + kPiece, _capacity + _capacity / 2);
    std::unique_ptr<char[]> room(new char[capacity]);
    if (size != 0) std::memcpy(room.get(), _room.get(), size);
    _room = std::move(room);
    _capacity = capacity;
    data = _room.get();
  }
  const std::size_t got = Take(_room.get() + size, kPiece);
  size += got;
  return got != 0;
}

// At most `room` bytes of the input into `into`: those its buffer has
// ready, or, when it has none, what one underflow brings, which waits for
// the input only until something arrives. Never a fixed amount: a standard
// file buffer's sgetn would wait until it had all of it, and a record that
// has arrived would not be handed out. 0 at the end.
std::size_t JsonText::Take(char* into, std::size_t room) {
  using traits = std::streambuf::traits_type;
  std::streamsize ready = _in->in_avail();
  if (ready < 0) return 0;  // the buffer knows that nothing comes
  if (ready == 0) {
    if (traits::eq_int_type(_in->sgetc(), traits::eof())) return 0;
    ready = std::max<std::streamsize>(_in->in_avail(), 1);  // 1: a buffer of no room
  }
  const std::streamsize got = _in->sgetn(into, std::min(ready, static_cast<std::streamsize>(room)));
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

int JsonText::Skip(bool lines) {
  if (Offset(pos) != _runEnd) _afterText = Place(Offset(pos));
  for (;;) {
    const char* p = data + pos;
    const char* const end = data + size;
    for (; p != end; ++p) {
      const char c = *p;
      if (c == ' ' || c == '\t' || c == '\r') continue;
      if (c == '\n' && lines) {
        ++line;
        lineStart = Offset(static_cast<std::size_t>(p - data)) + 1;
        continue;
      }
      pos = static_cast<std::size_t>(p - data);
      _runEnd = Offset(pos);
      return static_cast<unsigned char>(c);
    }
    pos = size;
    keep = pos;  // blanks are never needed again
    if (!Read()) {
      _runEnd = Offset(pos);
      return kEnd;
    }
  }
}

bool JsonText::SkipByteOrderMark() {
  static const int kMark[] = {0xef, 0xbb, 0xbf};
  for (std::size_t i = 0; i < sizeof kMark / sizeof kMark[0]; ++i) {
    if (Peek() != kMark[i]) return i == 0;
    ++pos;
  }
  return true;
}

void JsonText::End() {
  if (_stream != nullptr) _stream->setstate(std::ios_base::eofbit);
}

}  // namespace tavjson
