// TavStream, the stand-in kernel's in-memory stream: the item encoding, round
// trips, and the stream's own errors on malformed input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tavixres.h"
#include "tavtest.h"

namespace {

using Bytes = std::vector<unsigned char>;
using tavtest::RepLeakCheck;
using tavtest::Str;
using tavtest::Text;
using Peer = TavBinaryTestPeer;
using testing::HasSubstr;

// The stream takes its own copy of the bytes, so callers may pass a temporary vector, as most
// tests here do.
TavStream StreamOf(const Bytes& bytes) { return TavStream(bytes.data(), bytes.size()); }

// Shifting instead of copying memory gives the low byte first on any host: 0x01020304 becomes 04
// 03 02 01.
Bytes Le32(std::uint32_t v) {
  return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
}

// Adds no length of its own, so for strings and blocks the caller puts Le32 of the length at the
// front of the payload. Item('Z') is one byte, Item('S', Le32(0)) is five.
Bytes Item(char tag, const Bytes& payload = {}) {
  // Sized first: GCC 12 at -O3 misreads an insert after one element as overflowing.
  Bytes b(1 + payload.size());
  b[0] = static_cast<unsigned char>(tag);
  std::copy(payload.begin(), payload.end(), b.begin() + 1);
  return b;
}

// Expected bytes are joined here in plain vectors, so no expectation depends on the stream's own
// Put code.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Stops at the first zero byte and leaves the terminator out, so payloads that contain zero bytes
// cannot be built with it.
Bytes Chars(const char* s) { return Bytes(s, s + std::strlen(s)); }

// ---------------------------------------------------------------------------
// Encoding

struct NumberCase {
  // Differs from `got` whenever the value does not fit in a signed 32-bit number.
  long put;
  long got;
  // The low 32 bits of `put`, which are the four bytes expected after the tag.
  std::uint32_t word;
};

// The rows past 32 bits need a 64-bit long. For example, -0x100000001 is 0xFFFFFFFEFFFFFFFF; its
// low half is all ones, which sign-extends to -1.
const NumberCase kNumbers[] = {
    {0, 0, 0},
    {1, 1, 1},
    {-1, -1, 0xFFFFFFFFu},
    {0x7FFFFFFFL, 0x7FFFFFFFL, 0x7FFFFFFFu},
    {-0x80000000L, -0x80000000L, 0x80000000u},
    {0x80000000L, -0x80000000L, 0x80000000u},  // bit 31 set: comes back negative
    {0xFFFFFFFFL, -1, 0xFFFFFFFFu},
    {0x100000000L, 0, 0},  // only the low 32 bits travel
    {0x123456789L, 0x23456789L, 0x23456789u},
    {-0x100000001L, -1, 0xFFFFFFFFu},
    {LONG_MIN, 0, 0},
    {LONG_MAX, -1, 0xFFFFFFFFu},
    {0x01020304L, 0x01020304L, 0x01020304u},
};

TEST(TavStreamEncoding, ANumberIsTagNThenItsLow32BitsLittleEndianAndReadsSignExtended) {
  for (const NumberCase& c : kNumbers) {
    SCOPED_TRACE(c.put);
    TavStream s;
    // Put and Get return the stream itself, which the chained calls in later tests depend on.
    EXPECT_EQ(&s.Put(c.put), &s);
    EXPECT_EQ(s.Bytes(), Item('N', Le32(c.word)));
    // No row expects 12345, so a Get that left its target untouched would fail the check.
    long got = 12345;
    EXPECT_EQ(&s.Get(got), &s);
    EXPECT_EQ(got, c.got);
    EXPECT_EQ(s.Tell(), 5u);
  }
}

TEST(TavStreamEncoding, StringsKeepNullAndEmptyApart) {
  TavStream s;
  // A null string is the single byte 'Z', while an empty one is 'S' with a zero length. The \xE9
  // byte checks that a character above 0x7F travels unchanged and counts as one.
  s.Put(TavString()).Put(Str("")).Put(Str("ab\xE9"));
  EXPECT_EQ(s.Bytes(),
            Cat({Item('Z'), Item('S', Le32(0)), Item('S', Cat({Le32(3), Chars("ab\xE9")}))}));
}

TEST(TavStreamEncoding, ABlockIsTagBThenItsLengthThenItsBytes) {
  TavStream s;
  const char data[] = "0123456789abcdef";
  EXPECT_EQ(&s.PutVarOpaque(data, 16), &s);
  // A null pointer is accepted when the length is zero, and an item is still written: the tag and
  // four zero bytes.
  s.PutVarOpaque(nullptr, 0);
  EXPECT_EQ(s.Bytes(), Cat({Item('B', Cat({Le32(16), Chars(data)})), Item('B', Le32(0))}));
}

TEST(TavStreamEncoding, ABlockPast32BitsIsRefusedBeforeAnythingIsWritten) {
  TavStream s;
  s.Put(1L);
  // This length is one more than four bytes can hold and would be cut to 0. The null source shows
  // that the length is refused before any payload is read.
  EXPECT_THROW(s.PutVarOpaque(nullptr, 0x100000000UL), std::length_error);
  EXPECT_EQ(s.Bytes(), Item('N', Le32(1)));
}

TEST(TavStreamEncoding, AStreamFromBytesHoldsItsOwnCopy) {
  Bytes bytes = Item('N', Le32(7));
  TavStream s = StreamOf(bytes);
  // Byte 1 is the low byte of the number, so a stream that shared this memory would read 9 instead
  // of 7.
  bytes[1] = 9;
  long v = 0;
  s.Get(v);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(s.Bytes(), Item('N', Le32(7)));
}

TEST(TavStreamEncoding, PutsAppendAfterWhatHasBeenRead) {
  TavStream s;
  s.Put(1L);
  long v = 0;
  s.Get(v);
  // Writing goes to the end whatever the read position is: the first Get stopped at 5, this item
  // fills bytes 5 to 9, and the next Get finds it there.
  s.Put(2L);
  s.Get(v);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(s.NextKind(), TavStream::Kind::End);
  // Rewind moves only the read position, so the first number can be read again. Clear, below,
  // drops the bytes as well.
  s.Rewind();
  s.Get(v);
  EXPECT_EQ(v, 1);
  s.Clear();
  EXPECT_TRUE(s.Bytes().empty());
  EXPECT_EQ(s.Tell(), 0u);
}

TEST(TavStreamEncoding, NextKindNamesTheItemAtTheReadPosition) {
  const Bytes bytes =
      Cat({Item('N', Le32(0)), Item('S', Le32(0)), Item('Z'), Item('B', Le32(0)), Item('X')});
  TavStream s = StreamOf(bytes);
  long n = 0;
  TavString str;
  // The block in the stream is empty, so one byte of room is more than enough.
  char block[1];
  EXPECT_EQ(s.NextKind(), TavStream::Kind::Number);
  s.Get(n);
  EXPECT_EQ(s.NextKind(), TavStream::Kind::String);
  s.Get(str);
  EXPECT_EQ(s.NextKind(), TavStream::Kind::NullString);
  s.Get(str);
  EXPECT_EQ(s.NextKind(), TavStream::Kind::Block);
  s.GetVarOpaque(block, 1);
  // An unknown tag is reported as a kind and does not throw; only a Get on it does.
  EXPECT_EQ(s.NextKind(), TavStream::Kind::Unknown);
}

// ---------------------------------------------------------------------------
// The buffer: growth, copies and moves

// Items of every size put one after another, across every growth of the
// buffer, against the same bytes built in a vector.
TEST(TavStreamBuffer, GrowthKeepsEveryByteInOrder) {
  TavStream s;
  Bytes oracle;
  // Grows by one character at the end of each round, so in round i its length is i. That is why
  // Le32(i) serves both as the number and as the string's length.
  std::string text;
  for (std::uint32_t i = 0; i < 300; ++i) {
    s.Put(static_cast<long>(i));
    const Bytes number = Item('N', Le32(i));
    oracle.insert(oracle.end(), number.begin(), number.end());
    s.Put(Str(text.c_str()));
    const Bytes string = Item('S', Cat({Le32(i), Chars(text.c_str())}));
    oracle.insert(oracle.end(), string.begin(), string.end());
    text += static_cast<char>('a' + i % 26);
    // Checked in every round, and fatal, so a failure points at the first item that went wrong and
    // not at the end result.
    ASSERT_EQ(s.Size(), oracle.size());
  }
  EXPECT_EQ(s.Bytes(), oracle);
  EXPECT_EQ(Bytes(s.Data(), s.Data() + s.Size()), oracle);
}

// A payload taken from the stream's own bytes, at every size around the
// first growth: the bytes are read before the old buffer goes.
TEST(TavStreamBuffer, APayloadFromTheStreamsOwnBytesSurvivesGrowth) {
  for (std::size_t fill = 990; fill < 1040; ++fill) {
    TavStream s;
    const std::string text(fill, 'q');
    s.PutVarOpaque(text.data(), text.size());
    // Copied first, because the pointer from Data() may no longer be valid once the next Put has
    // grown the buffer.
    const Bytes before = s.Bytes();
    // Source and destination are the same stream. With a fill of 990 it holds 995 bytes, and this
    // Put brings it to 995 + 5 + 995 = 1995.
    s.PutVarOpaque(reinterpret_cast<const char*>(s.Data()), s.Size());
    ASSERT_EQ(
        s.Bytes(),
        Cat({before, Item('B', Cat({Le32(static_cast<std::uint32_t>(before.size())), before}))}))
        << fill;
  }
}

TEST(TavStreamBuffer, ClearKeepsTheBufferAndStartsOver) {
  TavStream s;
  s.Put(1L).Put(2L);
  const unsigned char* buffer = s.Data();
  s.Clear();
  EXPECT_EQ(s.Size(), 0u);
  s.Put(3L);
  // The same address shows that Clear kept the memory and that the shorter new content needed no
  // other buffer.
  EXPECT_EQ(s.Data(), buffer);
  EXPECT_EQ(s.Bytes(), Item('N', Le32(3)));
}

TEST(TavStreamBuffer, ACopyHasItsOwnBytesAndTheSameReadPosition) {
  TavStream s;
  s.Put(1L).Put(2L);
  long v = 0;
  s.Get(v);
  // Copied with the read position at 5, so both streams have 2 as their next number. Each then
  // gets a different third number, which would show up in the other if they shared bytes.
  TavStream copy(s);
  copy.Put(3L);
  s.Put(4L);
  copy.Get(v);
  EXPECT_EQ(v, 2);
  copy.Get(v);
  EXPECT_EQ(v, 3);
  s.Get(v);
  // The first of these two Gets reads the 2 that the copy has already read, since the read
  // positions are separate too.
  s.Get(v);
  EXPECT_EQ(v, 4);

  TavStream assigned;
  assigned.Put(9L);
  assigned = copy;
  EXPECT_EQ(assigned.Bytes(), copy.Bytes());
  EXPECT_EQ(assigned.Tell(), copy.Tell());
  // Assigns the stream to itself, which must not release or clear the bytes it is about to copy.
  assigned = *&assigned;
  EXPECT_EQ(assigned.Bytes(), copy.Bytes());
}

TEST(TavStreamBuffer, AMoveTakesTheBufferAndLeavesAnEmptyStream) {
  TavStream s;
  s.Put(1L).Put(2L);
  long v = 0;
  s.Get(v);
  const unsigned char* buffer = s.Data();
  TavStream moved(std::move(s));
  EXPECT_EQ(moved.Data(), buffer);
  EXPECT_EQ(moved.Tell(), 5u);
  // The source must be a working empty stream after the move: size and read position are zero, and
  // the Put below starts again from byte 0.
  EXPECT_EQ(s.Size(), 0u);  // NOLINT(bugprone-use-after-move): the moved-from state is specified
  EXPECT_EQ(s.Tell(), 0u);
  s.Put(7L);
  EXPECT_EQ(s.Bytes(), Item('N', Le32(7)));

  TavStream target;
  target.Put(8L);
  // The target's own item 8 is dropped. It takes over the read position along with the buffer, so
  // its next Get returns 2 and not 1.
  target = std::move(moved);
  EXPECT_EQ(target.Data(), buffer);
  target.Get(v);
  EXPECT_EQ(v, 2);
}

// ---------------------------------------------------------------------------
// Round trips

TEST(TavStreamRoundTrip, NullEmptyAndOtherStringsSurvive) {
  // Declared outside the inner block so that the strings and the stream are all destroyed before
  // Live() is checked.
  RepLeakCheck leaks;
  {
    // Covers bytes above 0x7F and a zero byte inside the text; the latter needs the explicit
    // length 3, or the text would end after "a".
    const std::vector<TavString> strings = {TavString(), Str(""), Str("a"), Str("\x80\xFF"),
                                            tavtest::Bytes(std::string("a\0b", 3))};
    TavStream s;
    for (const TavString& str : strings) s.Put(str);
    for (const TavString& expected : strings) {
      // Starts as a non-null string, so reading a null has to replace it for the test to pass.
      TavString got = Str("old");
      s.Get(got);
      ASSERT_EQ(got.IsNull(), expected.IsNull());
      if (!expected.IsNull()) {
        EXPECT_EQ(std::string(got.C_str(), got.Length()),
                  std::string(expected.C_str(), expected.Length()));
        // Room for the terminator, which is there.
        EXPECT_EQ(got.C_str()[got.Length()], '\0');
      }
    }
    EXPECT_EQ(s.NextKind(), TavStream::Kind::End);
  }
  EXPECT_EQ(leaks.Live(), 0);
}

TEST(TavStreamRoundTrip, ReadingAStringReplacesTheTargetAndLeavesItsOtherHolders) {
  TavStream s;
  s.Put(Str("new")).Put(TavString());
  TavString target = Str("old");
  const TavString other = target;
  s.Get(target);
  EXPECT_EQ(Text(target), "new");
  EXPECT_EQ(Text(other), "old");
  // The read gave `target` another representation and released its hold on the old one, leaving
  // `other` as the only holder.
  EXPECT_EQ(Peer::CountOf(other), 1);
  TavString alsoOther = target;
  s.Get(target);
  EXPECT_TRUE(target.IsNull());
  EXPECT_EQ(Text(alsoOther), "new");
}

TEST(TavStreamRoundTrip, ItemsComeBackInOrder) {
  TavStream s;
  const char block[] = "0123456789abcdef";
  s.Put(-5L).Put(Str("x")).PutVarOpaque(block, 16).Put(TavString()).Put(0x7FFFFFFFL);
  long a = 0, b = 0;
  TavString x, y = Str("y");
  char got[16] = {};
  s.Get(a).Get(x);
  // GetVarOpaque returns the block's length and not the stream, so it cannot be part of a chain of
  // Gets.
  EXPECT_EQ(s.GetVarOpaque(got, sizeof got), 16u);
  s.Get(y).Get(b);
  EXPECT_EQ(a, -5);
  EXPECT_EQ(Text(x), "x");
  EXPECT_EQ(std::string(got, 16), std::string(block, 16));
  // `y` started as "y", so being null now proves that the null item was applied.
  EXPECT_TRUE(y.IsNull());
  EXPECT_EQ(b, 0x7FFFFFFF);
  EXPECT_EQ(s.Tell(), s.Size());
}

// ---------------------------------------------------------------------------
// GetVarOpaque: short and long blocks

TEST(TavStreamBlock, NeverWritesPastItsRoomAndReturnsTheBlocksOwnLength) {
  // The room given below is 16, so these lengths cover empty, just under, exact, just over and far
  // over.
  for (std::uint32_t len : {0u, 1u, 15u, 16u, 17u, 64u}) {
    SCOPED_TRACE(len);
    Bytes payload(len);
    // Payload bytes run from 1 to at most 64, so none can be mistaken for the 0xAA filler.
    for (std::uint32_t i = 0; i < len; ++i) payload[i] = static_cast<unsigned char>(i + 1);
    const Bytes bytes = Cat({Item('B', Cat({Le32(len), payload})), Item('N', Le32(42))});
    TavStream s = StreamOf(bytes);
    // Twice the room that GetVarOpaque is told about, so a write past the 16 bytes lands in filler
    // and is seen.
    unsigned char buffer[32];
    std::memset(buffer, 0xAA, sizeof buffer);
    EXPECT_EQ(s.GetVarOpaque(reinterpret_cast<char*>(buffer), 16), len);
    // A block of 17 delivers 16 bytes but returns 17; a caller learns that it was cut by comparing
    // the result with its room.
    const std::uint32_t delivered = len < 16 ? len : 16;
    for (std::uint32_t i = 0; i < sizeof buffer; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(buffer[i], i < delivered ? payload[i] : 0xAA);
    }
    // The block was consumed whole: the next item reads.
    EXPECT_EQ(s.Tell(), 5u + len);
    long next = 0;
    s.Get(next);
    EXPECT_EQ(next, 42);
  }
}

TEST(TavStreamBlock, NoRoomAtAllTakesNoPointer) {
  TavStream s;
  s.PutVarOpaque("abc", 3);
  EXPECT_EQ(s.GetVarOpaque(nullptr, 0), 3u);
  // Tag, length and three payload bytes make 8: the block is consumed even though nothing was
  // delivered.
  EXPECT_EQ(s.Tell(), 8u);
}

// ---------------------------------------------------------------------------
// Errors

// One kind of Get, with a target that starts at a known value.
struct Reader {
  const char* name;
  const char* item;                       // the kind of item it reads, as error messages name it
  // Both functions capture the fixture, so a Reader must not outlive the test that made it.
  std::function<void(TavStream&)> get;    // throws on bad input
  std::function<bool()> targetUnchanged;  // the target is as it started
};

// A Reader ties one Get to a fixture member holding a known value. ExpectError runs it and checks
// the error, then that neither the read position nor that member changed.
class TavStreamErrors : public testing::Test {
 protected:
  // Runs `read` on `s`, expecting TavStreamError at `offset` that leaves the
  // read position and the target alone.
  void ExpectError(TavStream& s, const Reader& read, std::size_t offset, const char* expectedText) {
    SCOPED_TRACE(read.name);
    const std::size_t before = s.Tell();
    try {
      read.get(s);
      // Not fatal, so the position and target checks below still run when no error was thrown.
      ADD_FAILURE() << "no TavStreamError";
    } catch (const TavStreamError& e) {
      // The offset is where the failing item starts, not where the bytes ran out.
      EXPECT_EQ(e.Offset(), offset);
      EXPECT_THAT(e.what(), HasSubstr("at byte " + std::to_string(offset)));
      EXPECT_THAT(e.what(), HasSubstr(expectedText));
    }
    EXPECT_EQ(s.Tell(), before);
    EXPECT_TRUE(read.targetUnchanged());
  }

  // Besides running before each test, it is called by hand to restore the known values after a
  // successful read has changed them.
  void SetUp() override {
    number_ = 12345;
    string_ = Str("keep");
    // Kept so that a string replaced by another with equal text still counts as changed.
    stringRep_ = Peer::RepOf(string_);
    std::memset(block_, 0xAA, sizeof block_);
  }

  Reader Number() {
    return {"Get(long&)", "number", [this](TavStream& s) { s.Get(number_); },
            [this] { return number_ == 12345; }};
  }
  Reader String() {
    return {"Get(TavString&)", "string", [this](TavStream& s) { s.Get(string_); },
            [this] { return Peer::RepOf(string_) == stringRep_ && Text(string_) == "keep"; }};
  }
  Reader Block() {
    return {"GetVarOpaque", "block", [this](TavStream& s) { s.GetVarOpaque(block_, 16); },
            [this] {
              // The loop variable has to be unsigned: where char is signed, the filler reads as
              // -86 and would never equal 0xAA.
              for (unsigned char c : block_) {
                if (c != 0xAA) return false;
              }
              return true;
            }};
  }

  long number_ = 0;
  TavString string_;
  const TavBinary::Rep* stringRep_ = nullptr;
  // Twice the 16 bytes of room that Block() passes, so the check also covers writes past the room.
  char block_[32] = {};
};

TEST_F(TavStreamErrors, TruncatedInputAtEveryOffset) {
  const char oid[] = "0123456789abcdef";
  TavStream full;
  // The items take 5, 7, 1, 21, 5 and 5 bytes, which gives the end offsets in the table below.
  full.Put(7L).Put(Str("ab")).Put(TavString()).PutVarOpaque(oid, 16).Put(Str("")).Put(-1L);
  const Bytes bytes = full.Bytes();
  // Each item: its reader and where it ends.
  const std::vector<std::pair<Reader, std::size_t>> items = {
      {Number(), 5}, {String(), 12}, {String(), 13}, {Block(), 34}, {String(), 39}, {Number(), 44}};
  ASSERT_EQ(bytes.size(), 44u);
  // The cut stays below the full size, so every round reaches an item that is incomplete. At cut
  // 20 the first three items read, and the block that starts at 13 fails with offset 13.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    TavStream s(bytes.data(), cut);
    std::size_t start = 0;
    for (const auto& [reader, end] : items) {
      SetUp();
      if (end <= cut) {
        reader.get(s);
        ASSERT_EQ(s.Tell(), end);
        start = end;
        continue;
      }
      ExpectError(s, reader, start, reader.item);
      // The failed read did not move the position, so the readers of later items would start at
      // the wrong item.
      break;
    }
  }
}

TEST_F(TavStreamErrors, AnItemOfTheWrongKind) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // Each known item is complete and well formed, so its tag is the only reason for a reader to
  // refuse it.
  const Case items[] = {
      {"number", Item('N', Le32(1))},  {"string", Item('S', Cat({Le32(1), Chars("x")}))},
      {"null string", Item('Z')},      {"block", Item('B', Cat({Le32(1), Chars("x")}))},
      {"unknown", Item('X', Le32(0))}, {"zero tag", Item('\0', Le32(0))},
  };
  for (const Case& c : items) {
    SCOPED_TRACE(c.what);
    const char tag = static_cast<char>(c.bytes[0]);
    if (tag != 'N') {
      // Each reader gets a fresh stream, so its result does not depend on the reader before it.
      TavStream s = StreamOf(c.bytes);
      ExpectError(s, Number(), 0, "expected a number item");
    }
    // A string reader accepts both 'S' and 'Z', so it is skipped for either tag.
    if (tag != 'S' && tag != 'Z') {
      TavStream s = StreamOf(c.bytes);
      ExpectError(s, String(), 0, "expected a string item");
    }
    if (tag != 'B') {
      TavStream s = StreamOf(c.bytes);
      ExpectError(s, Block(), 0, "expected a block item");
    }
  }
}

TEST_F(TavStreamErrors, TheMessageNamesWhatWasFound) {
  TavStream s = StreamOf(Item('X'));
  try {
    s.Get(number_);
    FAIL();
  } catch (const TavStreamError& e) {
    // An unknown tag is shown in hex, and 'X' is 0x58. A known tag of the wrong kind is described
    // in words, as the second half checks.
    EXPECT_THAT(e.what(), HasSubstr("tag 0x58"));
  }
  TavStream z = StreamOf(Item('Z'));
  try {
    z.GetVarOpaque(block_, 16);
    FAIL();
  } catch (const TavStreamError& e) {
    EXPECT_THAT(e.what(), HasSubstr("a null-string item"));
  }
}

TEST_F(TavStreamErrors, TheErrorOfASecondItemNamesItsOwnOffset) {
  TavStream s = StreamOf(Cat({Item('N', Le32(1)), Item('N', Le32(2)), Item('B', Le32(0))}));
  long v = 0;
  s.Get(v).Get(v);
  // Two five-byte numbers come first, so the block starts at 10. The second reader meets the same
  // block because the first failure left the position there.
  ExpectError(s, Number(), 10, "expected a number item");
  ExpectError(s, String(), 10, "expected a string item");
}

TEST_F(TavStreamErrors, AnOversizedLength) {
  // Adding the five header bytes to 0xFFFFFFFF in 32 bits would wrap to 4, 0x80000000 is negative
  // as a signed int, and 4 is just one more than the bytes that remain.
  for (std::uint32_t len : {0xFFFFFFFFu, 0x80000000u, 4u}) {
    SCOPED_TRACE(len);
    const Bytes tail = Chars("abc");  // three bytes remain, fewer than any length here
    {
      TavStream s = StreamOf(Cat({Item('S', Le32(len)), tail}));
      // The message must give the length as an unsigned decimal, for example 4294967295 and not
      // -1.
      ExpectError(s, String(), 0, std::to_string(len).c_str());
    }
    {
      TavStream s = StreamOf(Cat({Item('B', Le32(len)), tail}));
      ExpectError(s, Block(), 0, std::to_string(len).c_str());
    }
  }
  // A length that the bytes just cover reads.
  TavStream s = StreamOf(Cat({Item('S', Le32(3)), Chars("abc")}));
  s.Get(string_);
  EXPECT_EQ(Text(string_), "abc");
}

TEST_F(TavStreamErrors, AnOversizedLengthAllocatesNothing) {
  RepLeakCheck leaks;
  TavStream s = StreamOf(Item('S', Le32(0xFFFFFFFFu)));
  EXPECT_THROW(s.Get(string_), TavStreamError);
  // The length is compared with the remaining bytes before any string memory is requested, so a
  // damaged length cannot cause a huge allocation.
  EXPECT_EQ(leaks.Allocated(), 0);
}

TEST_F(TavStreamErrors, IsARuntimeError) {
  TavStream s;
  // The stream is empty, so this also shows that reading at the end throws. Code that catches only
  // std::runtime_error will handle stream errors.
  EXPECT_THROW(s.Get(number_), std::runtime_error);
}

}  // namespace
