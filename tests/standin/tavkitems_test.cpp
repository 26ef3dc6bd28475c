// TavItemReader, the one reader of the stream's item encoding: what it reads,
// how much of an arriving item it asks for, and that its failures are the
// stream's own errors, word for word.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tavixres.h"
#include "tavkitems.h"
#include "tavtest.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A stream of one item of each kind, with a string and a block whose
// payloads hold every byte a tag could be.
Bytes Sample() {
  TavStream s;
  s.Put(-2L);
  s.Put(tavtest::Bytes(std::string("N\0SZB", 5)));
  s.Put(TavString());
  s.PutVarOpaque("0123456789abcdef", 16);
  s.Put(tavtest::Str(""));
  return s.Bytes();
}

// What a Get of the kind `want` does at `pos`: where it leaves the stream,
// or its message.
struct GetOutcome {
  bool ok = false;
  std::size_t end = 0;
  std::string message;
};

GetOutcome Get(const Bytes& bytes, std::size_t pos, TavItemWant want) {
  GetOutcome outcome;
  try {
    // A stream of the bytes from `pos` on: its Get reads the same item.
    TavStream at(bytes.data() + pos, bytes.size() - pos);
    long number = 0;
    TavString text;
    char room[32];
    switch (want) {
      case TavItemWant::Number:
        at.Get(number);
        break;
      case TavItemWant::String:
        at.Get(text);
        break;
      default:
        at.GetVarOpaque(room, sizeof room);
        break;
    }
    outcome.ok = true;
    outcome.end = pos + at.Tell();
  } catch (const TavStreamError& e) {
    // That stream's offsets count from `pos`.
    outcome.message = e.what();
    const std::string head = "TavStream: at byte 0: ";
    if (outcome.message.rfind(head, 0) == 0)
      outcome.message =
          "TavStream: at byte " + std::to_string(pos) + ": " + outcome.message.substr(head.size());
  }
  return outcome;
}

const TavItemWant kWants[] = {TavItemWant::Number, TavItemWant::String, TavItemWant::Block,
                              TavItemWant::Any};

TEST(TavItemReader, ReadsEachKindWithItsWordPayloadAndSize) {
  const Bytes bytes = Sample();
  const TavItemReader reader(bytes.data(), bytes.size());
  struct Case {
    std::size_t pos;
    TavItemWant want;
    unsigned char tag;
    std::uint32_t word;
    std::size_t size;
  } const cases[] = {
      {0, TavItemWant::Number, 'N', 0xfffffffeu, 5}, {5, TavItemWant::String, 'S', 5, 10},
      {15, TavItemWant::String, 'Z', 0, 1},          {16, TavItemWant::Block, 'B', 16, 21},
      {37, TavItemWant::String, 'S', 0, 5},          {16, TavItemWant::Any, 'B', 16, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    TavItem item;
    ASSERT_TRUE(reader.Read(c.pos, c.want, item));
    EXPECT_EQ(item.tag, c.tag);
    EXPECT_EQ(item.word, c.word);
    EXPECT_EQ(item.size, c.size);
    EXPECT_EQ(reader.Needed(c.pos), c.size);
    if (c.tag == 'S' || c.tag == 'B') {
      EXPECT_EQ(item.payload, bytes.data() + c.pos + 5);
    }
  }
}

// The oracle: a stream's Get on the same bytes. Read succeeds exactly when
// the Get does, and Problem is the Get's message after its place.
TEST(TavItemReader, AgreesWithTheStreamsGetsOnEveryPrefixAndEveryDamage) {
  const Bytes sample = Sample();
  std::vector<Bytes> inputs;
  for (std::size_t n = 0; n <= sample.size(); ++n)
    inputs.emplace_back(sample.begin(), sample.begin() + n);
  for (std::size_t i = 0; i < sample.size(); ++i) {
    for (const int v :
         {0x00, 0x7f, 0xff, 0x4e, 0x53, 0x5a, 0x42, 0x58}) {  // the tags, and an unknown one
      Bytes damaged = sample;
      damaged[i] = static_cast<unsigned char>(v);
      inputs.push_back(damaged);
    }
  }
  for (const Bytes& bytes : inputs) {
    const TavItemReader reader(bytes.data(), bytes.size());
    for (std::size_t pos = 0; pos <= bytes.size(); ++pos) {
      for (const TavItemWant want :
           {TavItemWant::Number, TavItemWant::String, TavItemWant::Block}) {
        TavItem item;
        const bool read = reader.Read(pos, want, item);
        const GetOutcome get = Get(bytes, pos, want);
        const auto where = [&] {
          return ::testing::PrintToString(bytes) + " at " + std::to_string(pos) + ", want " +
                 std::to_string(static_cast<int>(want));
        };
        ASSERT_EQ(read, get.ok) << where() << ": " << get.message;
        if (read) {
          ASSERT_EQ(pos + item.size, get.end) << where();
        } else {
          ASSERT_EQ("TavStream: at byte " + std::to_string(pos) + ": " + reader.Problem(pos, want),
                    get.message)
              << where();
        }
      }
    }
  }
}

TEST(TavItemReader, AnyTakesWhatSomeGetTakes) {
  const Bytes sample = Sample();
  for (std::size_t n = 0; n <= sample.size(); ++n) {
    const Bytes bytes(sample.begin(), sample.begin() + n);
    const TavItemReader reader(bytes.data(), bytes.size());
    for (std::size_t pos = 0; pos <= n; ++pos) {
      SCOPED_TRACE(std::to_string(n) + " bytes, at " + std::to_string(pos));
      bool some = false;
      TavItem item;
      for (const TavItemWant want : kWants) {
        if (want != TavItemWant::Any) some = some || reader.Read(pos, want, item);
      }
      EXPECT_EQ(reader.Read(pos, TavItemWant::Any, item), some);
      if (!some) {
        EXPECT_THAT(reader.Problem(pos, TavItemWant::Any), ::testing::Not(::testing::IsEmpty()));
      }
    }
  }
}

TEST(TavItemReader, NeededGrowsFromTheTagToTheHeadToTheWholeItem) {
  const Bytes block = {'B', 0x10, 0, 0, 0};
  struct Case {
    Bytes bytes;
    std::size_t needed;
  } const cases[] = {
      {{}, 1},       {{'N'}, 5},  {{'N', 1, 2}, 5},
      {{'Z'}, 1},    {{'X'}, 1},  {{'S'}, 5},
      {{'S', 3}, 5}, {block, 21}, {{'S', 0xff, 0xff, 0xff, 0xff}, 5 + 0xffffffffULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(TavItemReader(c.bytes.data(), c.bytes.size()).Needed(0), c.needed);
  }
}

TEST(TavItemReader, AFailedReadLeavesTheItemAsItWas) {
  const Bytes bytes = {'S', 9, 0, 0, 0, 'a'};
  TavItem item;
  item.word = 77;
  EXPECT_FALSE(TavItemReader(bytes.data(), bytes.size()).Read(0, TavItemWant::Any, item));
  EXPECT_EQ(item.word, 77u);
  EXPECT_EQ(TavItemReader(bytes.data(), bytes.size()).Problem(0, TavItemWant::String),
            "a string of 9 bytes, but only 1 remain");
}

}  // namespace
