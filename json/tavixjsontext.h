// tavixres_json: the JSON text being read, over a stream's buffer or over
// memory, and the places in it.
//
// The bytes at hand are data[pos, size); data[0] is the byte at offset
// `base` of the text. Over memory they are the whole text, read in place.
// Over a stream's buffer they are what has been taken from it: Read takes
// more, and before it does, drops the bytes before `keep`, so that what is
// held is the record being read and what has arrived after it. Memory
// follows the largest record.
//
// Lines are counted by the scanner where a line end can be, between tokens
// (SkipBlanks): a string holds none, and a number or a literal none either.
// Internal to libtavixres-json; never installed.
#ifndef TAVIXJSONTEXT_H
#define TAVIXJSONTEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <streambuf>
#include <string_view>

#include "tavixshow.h"

namespace tavjson {

/// A place in the text, counted from 1.
struct TextPlace {
  std::size_t line = 1;
  std::size_t column = 1;
};

/// The end of the run from `p` of bytes that a JSON string takes as they
/// are.
inline const unsigned char* PlainRun(const unsigned char* p, const unsigned char* end) {
  return tavshow::PlainRun<true, false>(p, end);
}

/// What Peek gives at the end of the text.
constexpr int kEnd = -1;

class JsonText {
 public:
  /// Reads `in`, never null; sets the eofbit of `stream`, when there is one,
  /// at End().
  JsonText(std::streambuf* in, std::istream* stream);
  /// Reads `text` in place.
  explicit JsonText(std::string_view text);

  /// The byte at pos, read when none is at hand; kEnd at the end.
  int Peek() {
    if (pos == size && !Read()) return kEnd;
    return static_cast<unsigned char>(data[pos]);
  }
  /// At least `n` bytes at hand from pos, unless the text ends before.
  bool Need(std::size_t n) {
    while (size - pos < n) {
      if (!Read()) return false;
    }
    return true;
  }
  /// Takes more bytes of the text, after those at hand; false at its end.
  /// Moves `data`: a pointer into it is to be taken again after.
  bool Read();

  /// The offset of the byte at index `i` of data.
  std::size_t Offset(std::size_t i) const { return base + i; }
  /// The place of the byte at `offset`, which is on the line being read.
  TextPlace Place(std::size_t offset) const { return TextPlace{line, offset - lineStart + 1}; }

  /// Takes blanks (space, tab, CR, LF), counting the lines; the byte after
  /// them, or kEnd.
  int SkipBlanks() {
    if (pos<size&& static_cast<unsigned char>(data[pos])> ' ')
      return static_cast<unsigned char>(data[pos]);  // no blank: the usual case
    return Skip(true);
  }
  /// Takes spaces, tabs and CRs; the byte after them, or kEnd.
  int SkipSpaces() { return Skip(false); }
  /// Where the text ends, for a fault there: just after its last byte that
  /// is not blank when pos is after blanks, else pos, inside a token.
  TextPlace EndPlace() const { return Offset(pos) == _runEnd ? _afterText : Place(Offset(pos)); }

  /// Takes a UTF-8 byte order mark at the start of the text; false when the
  /// text begins with its first byte but not with the whole mark, with the
  /// bytes that agree taken.
  bool SkipByteOrderMark();

  /// The text has ended: the stream's eofbit is set.
  void End();

  // The bytes at hand (see above); the scanner reads and moves pos itself.
  const char* data = nullptr;
  std::size_t pos = 0;
  std::size_t size = 0;
  std::size_t base = 0;
  std::size_t keep = 0;  // an index, at most pos; Read drops the bytes before it
  // The line being read and the offset of its first byte.
  std::size_t line = 1;
  std::size_t lineStart = 0;

 private:
  int Skip(bool lines);
  std::size_t Take(char* into, std::size_t room);

  std::streambuf* _in = nullptr;  // null over memory
  std::istream* _stream = nullptr;
  std::unique_ptr<char[]> _room;  // of a stream's text, `_capacity` bytes
  std::size_t _capacity = 0;
  TextPlace _afterText;
  std::size_t _runEnd = ~std::size_t{0};  // the offset where the last run of blanks ended
};

}  // namespace tavjson

#endif  // TAVIXJSONTEXT_H
