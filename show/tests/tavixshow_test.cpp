// tavixshow: the rule by a table of cases and against an oracle that decodes
// scalar values; the streaming form against the one-piece form, cut at every
// place; the decoder against the oracle's.
#include "tavixshow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tavtest_shown.h"

namespace {

// `bytes` through the streaming form, in the pieces that end at `cuts`
// (ascending offsets) and one more to the end.
std::string InPieces(const std::string& bytes, const std::vector<std::size_t>& cuts,
                     bool quoted = false) {
  tavshow::Shower shower(quoted);
  std::string shown;
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    shower.Add(bytes.data() + from, cut - from, shown);
    from = cut;
  }
  shower.Add(bytes.data() + from, bytes.size() - from, shown);
  shower.End(shown);
  return shown;
}

// The bytes that a shown text was made of: "\\", "\"" and "\xNN" read
// back.
std::string ReadBack(const std::string& shown) {
  std::string bytes;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\\') {
      bytes += shown[i];
    } else if (shown.at(i + 1) == '\\' || shown.at(i + 1) == '"') {
      bytes += shown[i + 1];
      ++i;
    } else {
      EXPECT_EQ(shown.at(i + 1), 'x') << shown;
      bytes += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
      i += 3;
    }
  }
  return bytes;
}

struct Case {
  const char* what;
  std::string bytes;
  std::string shown;
};

TEST(TavixShow, ShowsPrintableUtf8AsItIsAndEveryOtherByteAsHex) {
  const Case cases[] = {
      {"nothing", "", ""},
      {"printable ASCII", "finance, acme ~!\"'", "finance, acme ~!\"'"},
      {"a backslash", "a\\b\\", "a\\\\b\\\\"},
      {"a double quote", "\"", "\""},
      {"a zero byte", std::string("k\0ey", 4), "k\\x00ey"},
      {"C0 controls", "\x01\t\n\r\x1b[2J\x1f", "\\x01\\x09\\x0a\\x0d\\x1b[2J\\x1f"},
      {"DEL", "\x7f", "\\x7f"},
      {"the first C1 control", "\xc2\x80", "\\xc2\\x80"},
      {"CSI, a C1 control",
       "\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},
      {"the last C1 control", "\xc2\x9f", "\\xc2\\x9f"},
      {"U+00A0, after the C1 controls", "\xc2\xa0", "\xc2\xa0"},
      {"letters", "Ren\xc3\xa9 Z\xc3\xbcrich", "Ren\xc3\xa9 Z\xc3\xbcrich"},
      {"a letter then BEL", "Ren\xc3\xa9\x07", "Ren\xc3\xa9\\x07"},
      {"three bytes", "\xe6\x9d\xb1\xe4\xba\xac \xe2\x80\xa6",
       "\xe6\x9d\xb1\xe4\xba\xac \xe2\x80\xa6"},
      {"four bytes", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"U+10FFFF, the last", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"leads that begin nothing", "\xf5\xf8\xfe\xff", "\\xf5\\xf8\\xfe\\xff"},
      {"an overlong '/' in two", "\xc0\xaf", "\\xc0\\xaf"},
      {"an overlong NUL in two", "\xc1\x80", "\\xc1\\x80"},
      {"an overlong in three", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"an overlong in four", "\xf0\x80\x80\xaf", "\\xf0\\x80\\x80\\xaf"},
      {"U+0800, the first of three", "\xe0\xa0\x80", "\xe0\xa0\x80"},
      {"U+10000, the first of four", "\xf0\x90\x80\x80", "\xf0\x90\x80\x80"},
      {"the first surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"the last surrogate", "\xed\xbf\xbf", "\\xed\\xbf\\xbf"},
      {"U+D7FF, before the surrogates", "\xed\x9f\xbf", "\xed\x9f\xbf"},
      {"U+E000, after them", "\xee\x80\x80", "\xee\x80\x80"},
      {"a lone continuation byte", "a\x80z", "a\\x80z"},
      {"continuation bytes", "\xbf\xbf", "\\xbf\\xbf"},
      {"a cut character, then ASCII",
       "\xe2\x82"
       "A",
       "\\xe2\\x82A"},
      {"a cut character at the end", "x\xf0\x9f\x98", "x\\xf0\\x9f\\x98"},
      {"a lead at the end", "\xc3", "\\xc3"},
      {"a cut character, then a whole one", "\xf0\xc3\xa9", "\\xf0\xc3\xa9"},
      {"noncharacters, which the rule takes as printable", "\xef\xbf\xbe\xef\xb7\x90",
       "\xef\xbf\xbe\xef\xb7\x90"},
      {"a byte order mark", "\xef\xbb\xbf", "\xef\xbb\xbf"},
      {"a long plain run with one escape", std::string(37, 'a') + "\x1b" + std::string(19, 'b'),
       std::string(37, 'a') + "\\x1b" + std::string(19, 'b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tavshow::Shown(c.bytes), c.shown);
    EXPECT_EQ(tavtest::ShownOracle(c.bytes), c.shown);  // the oracle agrees with the table
    std::string appended = "head:";
    tavshow::AppendShown(c.bytes, appended);
    EXPECT_EQ(appended, "head:" + c.shown);
  }
}

TEST(TavixShow, BetweenQuotesADoubleQuoteIsEscapedAndNothingElseChanges) {
  const Case cases[] = {
      {"nothing", "", "\"\""},
      {"a double quote", "\"", "\"\\\"\""},
      {"quotes in words", "say \"hi\" to Ren\xc3\xa9", "\"say \\\"hi\\\" to Ren\xc3\xa9\""},
      {"a quote after a backslash", "\\\"", "\"\\\\\\\"\""},
      {"a quote in a long run", std::string(20, 'a') + "\"" + std::string(20, 'b'),
       "\"" + std::string(20, 'a') + "\\\"" + std::string(20, 'b') + "\""},
      {"controls and broken bytes", "\x07\xc2\x9b\xff\xe2\x82",
       "\"\\x07\\xc2\\x9b\\xff\\xe2\\x82\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tavshow::Quoted(c.bytes), c.shown);
    EXPECT_EQ("\"" + tavtest::ShownOracle(c.bytes, true) + "\"", c.shown);
  }
}

TEST(TavixShow, EveryByteAndEveryTripleOfEdgesMatchesTheOracleInAnyTwoPieces) {
  std::vector<std::string> inputs;
  for (int c = 0; c < 256; ++c) inputs.emplace_back(1, static_cast<char>(c));
  const unsigned char edges[] = {0x00, 0x41, 0x5c, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0,
                                 0xc1, 0xc2, 0xdf, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
  for (const unsigned char a : edges) {
    for (const unsigned char b : edges) {
      for (const unsigned char c : edges) {
        inputs.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                          static_cast<char>(0x80), 'x'});
      }
    }
  }
  for (const std::string& bytes : inputs) {
    const std::string expected = tavtest::ShownOracle(bytes);
    ASSERT_EQ(tavshow::Shown(bytes), expected);
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut)
      ASSERT_EQ(InPieces(bytes, {cut}), expected) << "cut at " << cut;
  }
}

// Random byte strings, drawn mostly from the bytes where the rule changes:
// the streaming form cut at every place (and byte by byte, and at random
// places) shows what the one-piece form shows, that is the oracle's text,
// one line of printable UTF-8 from which the bytes read back.
TEST(TavixShow, RandomBytesInAnyPiecesShowAsInOnePieceAndReadBack) {
  std::mt19937 random(26);
  const unsigned char interesting[] = {0x00, 0x07, 0x0a, 0x1b, 0x1f, 0x20, 0x22, 0x5c, 0x7e,
                                       0x7f, 0x80, 0x9b, 0x9f, 0xa0, 0xa9, 0xbf, 0xc0, 0xc2,
                                       0xc3, 0xdf, 0xe0, 0xe2, 0xed, 0xef, 0xf0, 0xf4, 0xf5};
  for (int round = 0; round < 4000; ++round) {
    const std::size_t size = random() % 40;
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) {
      const unsigned pick = random() % 4;
      bytes += static_cast<char>(pick == 0   ? random() % 256
                                 : pick == 1 ? 'a' + random() % 26
                                             : interesting[random() % sizeof interesting]);
    }
    SCOPED_TRACE(testing::PrintToString(bytes));
    const std::string whole = tavshow::Shown(bytes);
    ASSERT_EQ(whole, tavtest::ShownOracle(bytes));
    const std::string quoted = tavshow::Quoted(bytes);
    ASSERT_EQ(quoted, "\"" + tavtest::ShownOracle(bytes, true) + "\"");
    ASSERT_EQ(ReadBack(quoted.substr(1, quoted.size() - 2)), bytes);
    for (std::size_t cut = 0; cut <= size; ++cut)
      ASSERT_EQ("\"" + InPieces(bytes, {cut}, true) + "\"", quoted) << cut;
    for (std::size_t cut = 0; cut <= size; ++cut) ASSERT_EQ(InPieces(bytes, {cut}), whole) << cut;
    std::vector<std::size_t> everyByte;
    for (std::size_t cut = 0; cut <= size; ++cut) everyByte.push_back(cut);
    ASSERT_EQ(InPieces(bytes, everyByte), whole);
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 0; cut <= size; cut += 1 + random() % 5) cuts.push_back(cut);
    ASSERT_EQ(InPieces(bytes, cuts), whole);
    ASSERT_EQ(ReadBack(whole), bytes);
    for (std::size_t i = 0; i < whole.size(); ++i) {
      const auto c = static_cast<unsigned char>(whole[i]);
      ASSERT_TRUE(c >= 0x20 && c != 0x7f) << whole;
      ASSERT_FALSE(c == 0xc2 && static_cast<unsigned char>(whole[i + 1]) < 0xa0) << whole;
    }
  }
}

// Long runs of plain bytes, which the rule takes many bytes at a time, with
// at most a few bytes that stop a run at random places: each run is shown
// as the oracle, which takes one byte at a time, shows it, at every start
// within a block of sixteen bytes and every length up to 100; and the run
// that a JSON string takes as it is ends where a byte-by-byte scan ends it.
TEST(TavixShow, LongPlainRunsShowAsTheOracleShowsThemByteByByte) {
  std::mt19937 random(27);
  const unsigned char stops[] = {0x00, 0x1f, 0x22, 0x5c, 0x7f, 0x80, 0xc3, 0xe2, 0xff};
  for (std::size_t start = 0; start < 16; ++start) {
    for (std::size_t size = 0; size <= 100; ++size) {
      for (int stopCount = 0; stopCount <= 2; ++stopCount) {
        std::string bytes(start + size, 'x');
        for (char& c : bytes) c = static_cast<char>(0x20 + random() % 0x5f);  // 0x20 to 0x7e
        for (int i = 0; i < stopCount && size != 0; ++i)
          bytes[start + random() % size] = static_cast<char>(stops[random() % sizeof stops]);
        const std::string run = bytes.substr(start);
        SCOPED_TRACE(testing::PrintToString(run));
        tavshow::Shower plain;
        std::string shown;
        plain.Add(bytes.data() + start, size, shown);
        plain.End(shown);
        ASSERT_EQ(shown, tavtest::ShownOracle(run));
        tavshow::Shower quoted(true);
        shown.clear();
        quoted.Add(bytes.data() + start, size, shown);
        quoted.End(shown);
        ASSERT_EQ(shown, tavtest::ShownOracle(run, true));
        // The run scan as the JSON library takes it: 0x7f is plain there.
        const auto* const p = reinterpret_cast<const unsigned char*>(bytes.data()) + start;
        std::size_t taken = 0;
        while (taken < size && p[taken] >= 0x20 && p[taken] < 0x80 && p[taken] != '"' &&
               p[taken] != '\\')
          ++taken;
        const unsigned char* const json = tavshow::PlainRun<true, false>(p, p + size);
        ASSERT_EQ(json, p + taken);
      }
    }
  }
}

TEST(TavixShow, TheDecoderFindsWhatTheOracleFinds) {
  // Every first and second byte, with third and fourth bytes at the edges of
  // the continuation range and beyond, and each cut short by the end.
  const unsigned char tails[] = {0x00, 0x7f, 0x80, 0xbf, 0xc0};
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b) {
      for (const unsigned char c : tails) {
        for (const unsigned char d : tails) {
          const std::string bytes = {static_cast<char>(a), static_cast<char>(b),
                                     static_cast<char>(c), static_cast<char>(d)};
          for (std::size_t size = 1; size <= bytes.size(); ++size) {
            const std::string cut = bytes.substr(0, size);
            std::uint32_t value = 0;
            const auto* p = reinterpret_cast<const unsigned char*>(cut.data());
            ASSERT_EQ(tavshow::Utf8Length(p, p + size), tavtest::CharacterAt(cut, 0, value))
                << std::hex << a << ' ' << b << ' ' << unsigned{c} << ' ' << unsigned{d} << " in "
                << size;
          }
        }
      }
    }
  }
}

}  // namespace
