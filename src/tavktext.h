// The writer of the records' one-line text dumps.
#ifndef TAVKTEXT_H
#define TAVKTEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "tavkoid.h"
#include "tavkstr.h"

class TavPath;
class TavActivityKey;

namespace tavix {

/// Writes the pieces of a dump onto a std::ostream, with the bytes and the
/// stream state that inserting each piece on its own (`os << piece`) gives.
///
/// While the stream is in the state the dumps meet almost always (good, no
/// format flag but decimal and the input flag skipws, width 0, untied, the
/// classic locale, and no exception asked for but on badbit), the pieces
/// are formatted into a local buffer and each segment goes to the stream
/// buffer with one sputn (a few bytes with sputc), which saves each piece its
/// sentry, its locale lookups and its own call of the buffer. In every other
/// state, and once a write has failed, each piece is inserted on its own.
///
/// A segment ends where something else may look at the stream: before a
/// frame opens that may report its entry, or whose guard a failed write must
/// not reach (FlushForFrame); before every frame closes (FinishForFrameExit);
/// and before the identifiers' text, the kernel's, which is inserted
/// through the stream itself. The trace records and the kernel's text
/// therefore meet the stream as the piece-by-piece insertions leave it.
class TextOut {
 public:
  explicit TextOut(std::ostream& os) : _os(os), _buffered(Buffers(os)) {}
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  /// A literal text (a zero-terminated array).
  template <std::size_t N>
  TextOut& operator<<(const char (&text)[N]) {
    if (!_buffered) return Insert(static_cast<const char*>(text));
    Append(text, N - 1);
    return *this;
  }
  TextOut& operator<<(char c);
  /// The characters up to the first zero byte, or "<null>".
  TextOut& operator<<(const TavString& s);
  TextOut& operator<<(short v) { return Signed(v); }
  TextOut& operator<<(int v) { return Signed(v); }
  TextOut& operator<<(unsigned int v) { return Unsigned(v); }
  TextOut& operator<<(unsigned long v) { return Unsigned(v); }
  /// The kernel's text of an identifier, inserted through the stream.
  TextOut& operator<<(const TavOID& oid);

  /// `v` in eight zero-filled hexadecimal digits: sets the width to 8, the
  /// fill to '0' and the base to hexadecimal, inserts `v` and sets the base
  /// back to decimal.
  TextOut& ZeroFilledHex(std::uint32_t v);

  /// Hands what is buffered to the stream.
  void Flush();
  /// The same before a frame opens, when the frame may report its entry
  /// (the record then meets the stream as the insertions one by one leave
  /// it) or when a failed write would throw (and must stop the dump before
  /// the frame).
  void FlushForFrame();
  /// Finish before a frame that a dump opens closes: its exit is the
  /// kernel's to report, under whatever gate and to wherever it chooses, so
  /// the exit meets the stream holding the frame's last piece.
  void FinishForFrameExit() { Finish(); }
  /// Hands the last segment to the stream, its last piece on its own: the
  /// end of every dump, and not a destructor's work, since a failed write
  /// may throw. A dump left by an exception has nothing buffered (a segment
  /// ends before whatever may throw).
  void Finish();

 private:
  // Room for the longest segment of a record's dump but its strings'.
  static constexpr std::size_t kRoom = 256;

  /// Whether `os` is in the state in which the pieces may be buffered.
  static bool Buffers(const std::ostream& os);
  /// The same but for the locale, which Buffers asks for at a price.
  static bool Plain(const std::ostream& os);

  template <class T>
  TextOut& Insert(const T& piece) {
    _os << piece;
    return *this;
  }

  void Append(const char* text, std::size_t n) {
    if (__builtin_expect(kRoom - _size < n, 0)) return AppendLong(text, n);
    _last = _size;
    std::memcpy(_text + _size, text, n);
    _size += n;
  }
  void AppendLong(const char* text, std::size_t n);

  template <class T>
  TextOut& Signed(T v) {
    if (!_buffered) return Insert(v);
    const unsigned long magnitude =
        v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    AppendNumber(magnitude, v < 0);
    return *this;
  }
  template <class T>
  TextOut& Unsigned(T v) {
    if (!_buffered) return Insert(v);
    AppendNumber(v, false);
    return *this;
  }
  // Most numbers of a record are a single digit (its enumerations, levels
  // and counts): those are stored in line.
  void AppendNumber(unsigned long magnitude, bool negative) {
    if (__builtin_expect(magnitude >= 10 || kRoom - _size < 2, 0))
      return AppendDecimal(magnitude, negative);
    _last = _size;
    _text[_size] = '-';
    _size += negative;
    _text[_size++] = static_cast<char>('0' + magnitude);
  }
  /// Flushes; false, with failbit set as the next piece's sentry would set
  /// it, when the flush failed.
  bool Flushed();
  void AppendDecimal(unsigned long magnitude, bool negative);

  /// Writes `n` bytes at `text`, those from `last` on, the segment's last
  /// piece, on their own unless `last` is 0; false when the write failed.
  bool Write(const char* text, std::size_t n, std::size_t last = 0);
  /// After the buffer threw: stops buffering and sets badbit; true when the
  /// stream asks for an exception on badbit, which the caller then takes to
  /// be the buffer's own, thrown again.
  bool SetBadAfterThrow();

  std::ostream& _os;
  bool _buffered;          // the pieces go to _text, not to the stream
  std::size_t _size = 0;   // bytes in _text
  std::size_t _last = 0;   // offset of the last piece in _text
  char _text[kRoom] = {};  // only the first _size bytes are read
};

/// The text forms of the records and identifiers that a dump nests, through
/// `out`. A record's opens its frame, after a flush, as its operator<< does.
void WriteText(TextOut& out, const TavPath& path);
void WriteText(TextOut& out, const TavActivityKey& key);
void WriteText(TextOut& out, const TavATID& id);
void WriteText(TextOut& out, const TavBIID& id);

}  // namespace tavix

#endif  // TAVKTEXT_H
