// TextOut: the dumps' pieces, buffered or inserted one by one.
#include "tavktext.h"

#include "tavkframe.h"

#include <array>
#include <ios>
#include <locale>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

namespace tavix {

namespace {

// The exceptions a buffered stream may ask for. A write that fails sets
// badbit as an insertion does, and throws what the insertion would: the
// failure of setstate, or the stream buffer's own exception again (Write). No
// buffered write sets failbit by itself while a piece follows that would
// throw first.
constexpr std::ios::iostate kThrowable = std::ios::badbit;

// The powers of ten that an unsigned long holds, 10^0 to 10^19.
constexpr std::array<unsigned long, 20> Tens() {
  std::array<unsigned long, 20> tens{};
  unsigned long power = 1;
  for (unsigned long& ten : tens) {
    ten = power;
    power *= 10;  // wraps after the last, unused
  }
  return tens;
}

// The number of decimal digits of `v`, 0 taking one: the bit width gives
// the count or one less (1233 / 4096 is just above log10 2), and one
// comparison with the power of ten settles it.
std::size_t DecimalDigits(unsigned long v) {
  static constexpr std::array<unsigned long, 20> kTens = Tens();
  v |= 1;  // 1 is the only odd power of ten, so no count changes
  const auto bits = static_cast<std::size_t>(64 - __builtin_clzl(v));
  const std::size_t guess = bits * 1233 >> 12;
  return guess + (v >= kTens[guess] ? 1 : 0);
}

// Writes `n` bytes at `text` into `buf`; the count written. A few bytes (the
// last piece of a segment is mostly a number) go one by one, each a store
// while the put area has room, rather than in one call of xsputn.
std::streamsize Put(std::streambuf& buf, const char* text, std::size_t n) {
  constexpr std::size_t kFew = 8;
  if (n > kFew) return buf.sputn(text, static_cast<std::streamsize>(n));
  std::size_t i = 0;
  for (; i < n; ++i) {
    if (std::streambuf::traits_type::eq_int_type(buf.sputc(text[i]),
                                                 std::streambuf::traits_type::eof()))
      break;
  }
  return static_cast<std::streamsize>(i);
}

// Whether the stream formats as the classic locale does.
bool IsClassic(const std::ostream& os) { return os.getloc() == std::locale::classic(); }

}  // namespace

bool TextOut::Buffers(const std::ostream& os) { return Plain(os) && IsClassic(os); }

bool TextOut::Plain(const std::ostream& os) {
  return os.good() && (os.flags() & ~std::ios::skipws) == std::ios::dec && os.width() == 0 &&
         os.tie() == nullptr && (os.exceptions() & ~kThrowable) == std::ios::goodbit;
}

TextOut& TextOut::operator<<(char c) {
  if (!_buffered) return Insert(c);
  Append(&c, 1);
  return *this;
}

TextOut& TextOut::operator<<(const TavString& s) {
  if (!_buffered) return Insert(s);
  if (s.IsNull()) {
    Append("<null>", 6);
    return *this;
  }
  const char* text = s.C_str();
  Append(text, std::strlen(text));  // up to the first zero byte, as a C string inserts
  return *this;
}

TextOut& TextOut::operator<<(const TavOID& oid) {
  Flush();
  _os << oid;
  // The kernel's text may have failed or used up a width, or, after a piece
  // inserted on its own, find the stream in the state that is buffered. It
  // writes the text in the stream's locale and leaves it to the stream.
  _buffered = _buffered ? Plain(_os) : Buffers(_os);
  return *this;
}

TextOut& TextOut::ZeroFilledHex(std::uint32_t v) {
  // Whether the settings below take effect depends on whether the stream is
  // still good when the number comes, so what comes before goes first; and
  // a stream that throws may stop inside the number with the base still
  // hexadecimal, so there the number is inserted as such.
  Flush();
  if (!_buffered || _os.exceptions() != std::ios::goodbit) {
    _os.width(8);
    _os.fill('0');
    _os.setf(std::ios::hex, std::ios::basefield);
    _os << v;
    _os.setf(std::ios::dec, std::ios::basefield);
    return *this;
  }
  // The state the insertions leave: the width used up, the fill '0', decimal.
  _os.fill('0');
  static const char kHex[] = "0123456789abcdef";
  char digits[8];
  for (int i = 7; i >= 0; --i, v >>= 4) digits[i] = kHex[v & 0xf];
  Append(digits, sizeof(digits));
  return *this;
}

void TextOut::AppendDecimal(unsigned long magnitude, bool negative) {
  constexpr std::size_t kLongest = 21;  // a sign and 20 digits
  if (kRoom - _size < kLongest && !Flushed()) return;
  static const char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const std::size_t digits = DecimalDigits(magnitude);
  _last = _size;
  char* p = _text + _size;
  if (negative) *p++ = '-';
  char* const end = p + digits;
  char* at = end;
  for (; magnitude >= 100; magnitude /= 100) {
    at -= 2;
    std::memcpy(at, kPairs + 2 * (magnitude % 100), 2);
  }
  if (magnitude >= 10) {
    std::memcpy(at - 2, kPairs + 2 * magnitude, 2);
  } else {
    at[-1] = static_cast<char>('0' + magnitude);
  }
  _size = static_cast<std::size_t>(end - _text);
}

bool TextOut::Flushed() {
  Flush();
  // A flush that failed leaves the stream bad, and the next piece's
  // insertion would meet it: its sentry sets failbit.
  if (!_buffered) _os.setstate(std::ios::failbit);
  return _buffered;
}

void TextOut::AppendLong(const char* text, std::size_t n) {
  if (!Flushed()) return;
  if (n > kRoom) {
    Write(text, n);
    return;
  }
  _last = 0;
  std::memcpy(_text, text, n);
  _size = n;
}

// The entry is reported only past the gate, whose first test is the level.
// A frame's guard is a record of its own to a kernel that reports every
// exit: once a failed write can throw, the dump must not open a frame that
// the insertions one by one would not have reached.
void TextOut::FlushForFrame() {
  if (__builtin_expect(LevelReached() || _os.exceptions() != std::ios::goodbit, 0)) Flush();
}

void TextOut::Flush() {
  if (_size == 0) return;
  const std::size_t n = _size;
  _size = 0;
  Write(_text, n);
}

// The last piece goes on its own, so that a failure in it (badbit alone) is
// told from one before it (badbit, and failbit from the last piece's sentry).
void TextOut::Finish() {
  if (_size == 0) return;
  const std::size_t n = _size;
  _size = 0;
  Write(_text, n, _last);
}

bool TextOut::Write(const char* text, std::size_t n, std::size_t last) {
  // The piece that the buffer takes short, or throws on, sets badbit, as its
  // insertion would. Each piece after it meets a bad stream, whose sentry
  // sets failbit: the pieces of this segment after it, the last piece among
  // them, and surely those that follow the segment, which are then inserted
  // one by one.
  if (__builtin_expect(!_os.good(), 0)) {
    // Something else wrote into the stream since the dump last did (a
    // kernel's trace record, say) and failed: the next piece's sentry would
    // find the stream not good and set failbit.
    _buffered = false;
    _os.setstate(std::ios::failbit);
    return false;
  }
  std::streambuf& buf = *_os.rdbuf();
  bool beforeLast = last != 0;  // whether a failure now is one before the last piece
  try {
    if (!beforeLast || Put(buf, text, last) == static_cast<std::streamsize>(last)) {
      beforeLast = false;
      if (Put(buf, text + last, n - last) == static_cast<std::streamsize>(n - last)) return true;
    }
#if defined(__GLIBCXX__)
  } catch (abi::__forced_unwind&) {
    // A thread's cancellation goes on whatever the stream asks for.
    SetBadAfterThrow();
    throw;
#endif
  } catch (...) {
    // As an insertion does: the buffer's exception again when the stream
    // asks for one on badbit, else only the state.
    if (SetBadAfterThrow()) throw;
    if (beforeLast) _os.setstate(std::ios::failbit);
    return false;
  }
  _buffered = false;
  _os.setstate(std::ios::badbit);
  if (beforeLast) _os.setstate(std::ios::failbit);
  return false;
}

bool TextOut::SetBadAfterThrow() {
  _buffered = false;
  try {
    _os.setstate(std::ios::badbit);
  } catch (const std::ios::failure&) {
    return true;  // badbit is set; the caller throws the buffer's exception, not this
  }
  return false;
}

}  // namespace tavix
