// tavixres_json: the JSON form written and read back, its edge values, and
// the errors of texts that are not a record's.
#include "tavixres_json.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <random>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tavixres.h"
#include "tavtest_json_faults.h"
#include "tavtest_pieces.h"
#include "tavtest_values.h"

// The largest block asked of operator new while `gCounting` is set: what
// the reader holds at once of a long token shows in it.
namespace {
std::atomic<bool> gCounting{false};
std::atomic<std::size_t> gLargest{0};
}  // namespace

void* operator new(std::size_t n) {
  if (gCounting) {
    std::size_t largest = gLargest;
    while (n > largest && !gLargest.compare_exchange_weak(largest, n)) {
    }
  }
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Not inlined, where the compiler would see a block of operator new freed.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using tavtest::Bytes;
using tavtest::EdgeRecords;
using tavtest::JsonFault;
using tavtest::kJsonFaults;
using tavtest::OidFill;
using tavtest::Str;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TavXlateAssignmentData Record(std::uint32_t qType, std::vector<TavPath> paths) {
  TavXlateAssignmentData r;
  r.resolutionData.qType = qType;
  for (const TavPath& p : paths) r.resolutionData.AddPath(p);
  return r;
}

// The oracle of equality: every member but `strings`, null strings apart
// from empty ones and every byte of the others, as a text.
std::string Text(const TavString& s) {
  return s.IsNull() ? "null" : std::to_string(s.Length()) + ":" + tavtest::Text(s);
}

std::string Members(const TavXlateAssignmentData& r) {
  const TavResolutionData& d = r.resolutionData;
  std::ostringstream os;
  os << d.qType << ' ' << d.paths.size();
  for (const TavPath& p : d.paths) {
    os << " [" << Text(p.Name()) << ' ' << Text(p.SystemGroup()) << ' ' << p.Type() << ' '
       << p.Link() << ' ' << p.ClosureType() << ' ' << p.MemberID() << ']';
  }
  const TavActivityKey& k = r.activityKey;
  os << ' ' << d.lowerLevel << ' ' << d.upperLevel << ' ' << d.lowerLevelMember << ' '
     << d.upperLevelMember << ' ' << Text(k.fullName) << ' ' << tavtest::OidBytes(k.atid.oid) << ' '
     << k.atid.number << ' ' << k.block << ' ' << tavtest::OidBytes(k.biid.oid1)
     << tavtest::OidBytes(k.biid.oid2) << ' ' << k.kind;
  return os.str();
}

void ExpectSame(const TavXlateAssignmentData& read, const TavXlateAssignmentData& written) {
  EXPECT_EQ(Members(read), Members(written));
  EXPECT_TRUE(read.strings.empty());
}

// --- writing and reading back --------------------------------------------------------

TEST(TavJsonRoundTrip, EveryEdgeRecordReadsBackMemberByMember) {
  for (const TavXlateAssignmentData& r : EdgeRecords()) {
    const std::string text = TavJsonText(r);
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    ExpectSame(TavJsonParse(text), r);
  }
}

TEST(TavJsonRoundTrip, TheSampleIsWhatIsWritten) {
  // A record of the README's sample, field for field, in declaration order.
  TavXlateAssignmentData r =
      Record(26, {TavPath(Str("finance"), Str("acme"), TavEntityType::Qualified,
                          static_cast<TavLinkType::Type>(2), static_cast<TavClosure::Type>(1), 7)});
  r.resolutionData.Reset();
  r.resolutionData.qType = 26;
  r.resolutionData.AddPath(TavPath(Str("finance"), Str("acme"), TavEntityType::Qualified,
                                   static_cast<TavLinkType::Type>(2),
                                   static_cast<TavClosure::Type>(1), 7));
  r.activityKey.fullName = Str("invoice.approve");
  r.activityKey.atid.oid =
      tavtest::Oid(std::string("\x5f\x3a\x9c\x0e\x12\xd4\x4b\x7d"
                               "\x8e\x6f\x0a\x1b\x2c\x3d\x4e\x5f",
                               16));
  r.activityKey.atid.number = 7;
  r.activityKey.block = 3;
  r.activityKey.kind = static_cast<TavActImplKind::Type>(1);
  EXPECT_EQ(TavJsonText(r),
            "{\"resolutionData\":{\"qType\":26,\"paths\":[{\"name\":\"finance\",\"systemGroup\":"
            "\"acme\",\"type\":10,\"link\":2,\"closureType\":1,\"memberID\":7}],\"lowerLevel\":-1,"
            "\"upperLevel\":-1,\"lowerLevelMember\":0,\"upperLevelMember\":0},\"activityKey\":{"
            "\"fullName\":\"invoice.approve\",\"atid\":{\"oid\":"
            "\"5f3a9c0e12d44b7d8e6f0a1b2c3d4e5f\",\"number\":7},\"block\":3,\"biid\":{\"oid1\":"
            "\"00000000000000000000000000000000\",\"oid2\":\"00000000000000000000000000000000\"},"
            "\"kind\":1}}");
}

TEST(TavJsonRoundTrip, StringsAreTextWhenValidUtf8AndHexOtherwise) {
  struct Case {
    std::string bytes;
    std::string json;
  } const cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"\xc3\xa9", "\"\xc3\xa9\""},
      {std::string("a\0b", 3), "\"a\\u0000b\""},
      {"\x80\xff", "{\"hex\":\"80ff\"}"},
      {"\xc0\x80", "{\"hex\":\"c080\"}"},
      {"\xed\xa0\x80", "{\"hex\":\"eda080\"}"},
      {"\xf4\x90\x80\x80", "{\"hex\":\"f4908080\"}"},
      {"ok\xe2\x82", "{\"hex\":\"6f6be282\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    TavXlateAssignmentData r;
    r.activityKey.fullName = Bytes(c.bytes);
    EXPECT_THAT(TavJsonText(r), HasSubstr("\"fullName\":" + c.json + ","));
  }
  TavXlateAssignmentData r;
  EXPECT_THAT(TavJsonText(r), HasSubstr("\"fullName\":null,"));
}

// The bytes of `bytes` as lower-case hexadecimal, two digits a byte.
std::string HexOf(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    hex += kHex[static_cast<unsigned char>(c) >> 4];
    hex += kHex[static_cast<unsigned char>(c) & 0xf];
  }
  return hex;
}

// A noncharacter goes out as hex, which stays lossless and keeps the text
// I-JSON; the reader takes one in a JSON string as it is.
TEST(TavJsonRoundTrip, NoncharactersAreWrittenAsHexAndReadAsText) {
  struct Case {
    std::string bytes;
    bool hex;
  } const cases[] = {
      {"\xef\xb7\x90", true},   // U+FDD0
      {"\xef\xb7\xaf", true},   // U+FDEF
      {"a\xef\xbf\xbe", true},  // U+FFFE
      {"\xef\xbf\xbf"
       "b",
       true},                       // U+FFFF
      {"\xf0\x9f\xbf\xbe", true},   // U+1FFFE
      {"\xf0\xaf\xbf\xbf", true},   // U+2FFFF
      {"\xf3\xbf\xbf\xbe", true},   // U+FFFFE
      {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
      {"\xef\xb7\x8f", false},      // U+FDCF
      {"\xef\xb7\xb0", false},      // U+FDF0
      {"\xef\xbf\xbd", false},      // U+FFFD
      {"\xf0\x9f\xbf\xbd", false},  // U+1FFFD
      {"\xf4\x8f\xbf\xbd", false},  // U+10FFFD
      {"\xef\xbe\xbe", false},      // U+FFBE
      {"\xf0\x9f\x98\x80", false},  // U+1F600
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    TavXlateAssignmentData r;
    r.activityKey.fullName = Bytes(c.bytes);
    const std::string text = TavJsonText(r);
    const std::string expected =
        c.hex ? "{\"hex\":\"" + HexOf(c.bytes) + "\"}" : "\"" + c.bytes + "\"";
    EXPECT_THAT(text, HasSubstr("\"fullName\":" + expected + ","));
    ExpectSame(TavJsonParse(text), r);
    // Raw in a JSON string, it is read as it is.
    std::string raw = TavJsonText(TavXlateAssignmentData());
    raw.replace(raw.find("\"fullName\":null"), 15, "\"fullName\":\"" + c.bytes + "\"");
    EXPECT_EQ(tavtest::Text(TavJsonParse(raw).activityKey.fullName), c.bytes);
  }
}

// The JSON text of a string as nlohmann_json writes it, or "" when it takes
// the bytes for no UTF-8.
std::string NlohmannText(const std::string& bytes) {
  try {
    return nlohmann::json(bytes).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::type_error&) {
    return "";
  }
}

TEST(TavJsonRoundTrip, AStringIsWrittenAsTheJsonLibraryWritesIt) {
  // Every one- and two-byte sequence, the three- and four-byte ones around
  // the surrogates and the ends of the range, each cut short, and runs of
  // eight or more bytes with one of them to escape.
  std::vector<std::string> samples;
  for (int a = 0; a < 256; ++a) {
    samples.push_back(std::string(1, static_cast<char>(a)));
    samples.push_back("0123456789" + std::string(1, static_cast<char>(a)) + "abcdefgh");
    for (int b = 0x70; b < 256; b += 3)
      samples.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  for (int b = 0x80; b < 0xc0; ++b) {
    for (const char lead : {'\xe0', '\xed', '\xef', '\xf0', '\xf4'}) {
      samples.push_back({lead, static_cast<char>(b), '\x80'});
      samples.push_back({lead, static_cast<char>(b), '\x80', '\x80'});
      samples.push_back({'a', lead, static_cast<char>(b)});
    }
  }
  for (const std::string& s : samples) {
    SCOPED_TRACE(::testing::PrintToString(s));
    TavXlateAssignmentData r;
    r.activityKey.fullName = Bytes(s);
    const std::string text = TavJsonText(r);
    const std::size_t from = text.find("\"fullName\":") + 11;
    const std::string field = text.substr(from, text.find(",\"atid\"") - from);
    const std::string expected = NlohmannText(s);
    if (expected.empty()) {
      EXPECT_THAT(field, StartsWith("{\"hex\":"));
    } else {
      EXPECT_EQ(field, expected);
    }
    ExpectSame(TavJsonParse(text), r);
  }
}

TEST(TavJsonRoundTrip, HexIsReadInEitherCaseAndTextForAnyString) {
  std::string text = TavJsonText(TavXlateAssignmentData());
  text.replace(text.find("\"fullName\":null"), 15, "\"fullName\":{\"hex\":\"4142Ff00\"}");
  EXPECT_EQ(tavtest::Text(TavJsonParse(text).activityKey.fullName), std::string("AB\xff\0", 4));
}

// A record drawn at random: strings of every kind, numbers over their whole
// range, up to five paths.
class RandomRecords {
 public:
  explicit RandomRecords(std::uint32_t seed) : _random(seed) {}

  TavXlateAssignmentData Next() {
    TavXlateAssignmentData r;
    r.resolutionData.qType = Word();
    const std::uint32_t paths = Word() % 6;
    for (std::uint32_t i = 0; i < paths; ++i) {
      r.resolutionData.AddPath(TavPath(String(), String(), static_cast<TavEntityType::Type>(Word()),
                                       static_cast<TavLinkType::Type>(Word()),
                                       static_cast<TavClosure::Type>(Word()), Word()));
    }
    r.resolutionData.lowerLevel = static_cast<std::int16_t>(Word());
    r.resolutionData.upperLevel = static_cast<std::int16_t>(Word());
    r.resolutionData.lowerLevelMember = Word();
    r.resolutionData.upperLevelMember = Word();
    r.activityKey.fullName = String();
    r.activityKey.atid.oid = Oid();
    r.activityKey.atid.number = static_cast<std::int32_t>(Word());
    r.activityKey.block = static_cast<std::int32_t>(Word());
    r.activityKey.biid.oid1 = Oid();
    r.activityKey.biid.oid2 = Oid();
    r.activityKey.kind = static_cast<TavActImplKind::Type>(Word());
    return r;
  }

 private:
  std::uint32_t Word() {
    // The edges of each range come up often.
    static const std::uint32_t kEdges[] = {0,      1,          0x7fff,     0x8000,
                                           0xffff, 0x7fffffff, 0x80000000, 0xffffffff};
    return _random() % 4 == 0 ? kEdges[_random() % 8] : static_cast<std::uint32_t>(_random());
  }
  TavString String() {
    // Pieces of text; a zero byte (7) and a random byte (11) are drawn too.
    static const char* const kPieces[] = {"a",    "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                          "\"",   "\\",       "\n",           "",
                                          "\x80", "\xff",     "\xed\xa0\x80"};
    switch (_random() % 4) {
      case 0:
        return Str(nullptr);
      case 1:
        return Str("");
      default: {
        std::string bytes;
        const std::uint32_t n = _random() % 24;
        for (std::uint32_t i = 0; i < n; ++i) {
          const std::uint32_t pick = _random() % 12;
          if (pick == 7) {
            bytes += '\0';
          } else if (pick == 11) {
            bytes += static_cast<char>(_random());
          } else {
            bytes += kPieces[pick];
          }
        }
        return Bytes(bytes);
      }
    }
  }
  TavOID Oid() {
    std::string bytes(16, '\0');
    for (char& c : bytes) c = static_cast<char>(_random() % 3 == 0 ? 0 : _random());
    return tavtest::Oid(bytes);
  }

  std::mt19937 _random;
};

TEST(TavJsonRoundTrip, RandomRecordsReadBackMemberByMember) {
  const std::uint32_t seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  RandomRecords records(seed);
  std::ostringstream lines;
  TavJsonWriter writer(lines);
  std::vector<TavXlateAssignmentData> written;
  for (int i = 0; i < 2000; ++i) {
    written.push_back(records.Next());
    writer.Write(written.back());
    ExpectSame(TavJsonParse(TavJsonText(written.back())), written.back());
  }
  std::istringstream in(lines.str());
  TavJsonReader reader(in);
  TavXlateAssignmentData read;
  for (const TavXlateAssignmentData& r : written) {
    ASSERT_TRUE(reader.Next(read));
    ExpectSame(read, r);
  }
  EXPECT_FALSE(reader.Next(read));
  EXPECT_EQ(reader.Count(), written.size());
}

// The places between the tokens of `text`, a JSON text whose strings are
// well formed: just before and just after each of {}[]:, outside a string.
std::vector<std::size_t> BetweenTokens(const std::string& text) {
  std::vector<std::size_t> places;
  bool string = false, escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        string = false;
      }
      continue;
    }
    if (c == '"') string = true;
    if (std::strchr("{}[]:,", c) != nullptr) {
      places.push_back(i);
      places.push_back(i + 1);
    }
  }
  return places;
}

// The records of `text` through the reader, as texts; the error's message
// last when it is refused.
std::vector<std::string> ReadTexts(const std::string& text) {
  std::istringstream in(text);
  TavJsonReader reader(in);
  TavXlateAssignmentData read;
  std::vector<std::string> texts;
  try {
    while (reader.Next(read)) texts.push_back(Members(read));
  } catch (const TavJsonError& e) {
    texts.push_back(e.what());
  }
  return texts;
}

// Blanks between tokens never change what is read: runs of spaces and tabs
// anywhere between the tokens of JSON Lines, of CR and LF too in an array and
// in an object over several lines, of lengths around the reader's limits (a
// run of 4096 blanks, a piece of 64 KiB), at places drawn at random.
TEST(TavJsonReader, BlanksBetweenTokensChangeNothing) {
  const std::uint32_t seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  RandomRecords records(seed);
  const std::size_t kLengths[] = {1, 2, 4094, 4095, 4096, 4097, 8193, 65535, 65536, 65537};
  std::vector<std::string> texts;
  std::string lines, array = "[", spread;
  for (int i = 0; i < 4; ++i) {
    texts.push_back(TavJsonText(records.Next()));
    lines += texts.back() + "\n";
    array += (i == 0 ? "" : ",") + texts.back();
    spread += "{\n" + texts.back().substr(1, texts.back().size() - 2) + "\n}\n";
  }
  array += "]";
  struct Form {
    const char* name;
    std::string text;
    const char* blanks;
  } const forms[] = {
      {"lines", lines, " \t"}, {"array", array, " \t\r\n"}, {"spread", spread, " \t\r\n"}};
  for (const Form& form : forms) {
    const std::vector<std::string> expected = ReadTexts(form.text);
    ASSERT_EQ(expected.size(), 4u) << form.name << ": " << expected.back();
    const std::vector<std::size_t> places = BetweenTokens(form.text);
    // Just before and after the line ends, drawn as often as all the others.
    std::vector<std::size_t> ends = {form.text.size()};
    for (std::size_t at = form.text.find('\n'); at != std::string::npos;
         at = form.text.find('\n', at + 1)) {
      ends.push_back(at);
      ends.push_back(at + 1);
    }
    for (const std::size_t length : kLengths) {
      for (int draw = 0; draw < 6; ++draw) {
        std::string text = form.text;
        std::vector<std::size_t> at;
        for (int k = 0; k < 1 + draw % 3; ++k) {
          const std::vector<std::size_t>& from = k % 2 == 0 ? ends : places;
          at.push_back(from[random() % from.size()]);
        }
        std::sort(at.rbegin(), at.rend());  // from the end, so the others stay
        std::string where;
        for (const std::size_t a : at) {
          std::string run(length, ' ');
          for (char& c : run) c = form.blanks[random() % std::strlen(form.blanks)];
          text.insert(a, run);
          where += " " + std::to_string(a);
        }
        SCOPED_TRACE(std::string(form.name) + ": " + std::to_string(length) + " blanks at" + where);
        EXPECT_EQ(ReadTexts(text), expected);
      }
    }
  }
}

TEST(TavJsonWriter, WritesFromTheWireWhatItWritesFromTheRecord) {
  std::vector<TavXlateAssignmentData> records = EdgeRecords();
  RandomRecords random(7);
  for (int i = 0; i < 200; ++i) records.push_back(random.Next());
  TavStream wire;
  std::string expected;
  for (const TavXlateAssignmentData& r : records) {
    wire << r;
    expected += TavJsonText(r) + "\n";
  }
  std::ostringstream lines;
  TavJsonWriter writer(lines);
  for (std::size_t i = 0; i < records.size(); ++i) writer.Write(wire);
  EXPECT_EQ(lines.str(), expected);
}

// Writes a record's items as its extraction reads them onto `wire`, with
// `lowerLevel` as the item of the lower level: a record with no paths.
void WriteWithLevel(TavStream& wire, const TavXlateAssignmentData& r, long lowerLevel) {
  const TavResolutionData& d = r.resolutionData;
  wire << d.qType << static_cast<unsigned long>(0) << lowerLevel << d.upperLevel
       << d.lowerLevelMember << d.upperLevelMember << r.activityKey;
}

TEST(TavJsonWriter, RefusesALevelItemOutsideSixteenBits) {
  TavXlateAssignmentData r = Record(7, {});
  r.activityKey.fullName = Str("act");
  // The control: the items written by hand read back as the record.
  r.resolutionData.lowerLevel = -5;
  TavStream byHand;
  WriteWithLevel(byHand, r, -5);
  TavXlateAssignmentData back;
  byHand >> back;
  ASSERT_EQ(TavJsonText(back), TavJsonText(r));
  struct Case {
    long item;
    bool fits;
  } const cases[] = {{32767, true},       {-32768, true},          {0, true},
                     {32768, false},      {-32769, false},         {0x00010001, false},
                     {0x7fffffff, false}, {-0x7fffffff - 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    TavStream wire;
    WriteWithLevel(wire, r, c.item);
    std::ostringstream lines;
    TavJsonWriter writer(lines);
    if (c.fits) {
      writer.Write(wire);
      r.resolutionData.lowerLevel = static_cast<std::int16_t>(c.item);
      EXPECT_EQ(lines.str(), TavJsonText(r) + "\n");
      continue;
    }
    try {
      writer.Write(wire);
      ADD_FAILURE() << "written as " << lines.str();
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(std::string(e.what()), "resolutionData.lowerLevel: the level " +
                                           std::to_string(c.item) + " does not fit in 16 bits");
    }
  }
}

TEST(TavJsonReader, ReadsJsonLinesAndArraysAlike) {
  const std::vector<TavXlateAssignmentData> records = EdgeRecords();
  std::string lines, array = "[", spread;
  for (const TavXlateAssignmentData& r : records) {
    const std::string text = TavJsonText(r);
    lines += text + "\n\n";
    array += (array.size() > 1 ? ",\n " : "") + text;
    // Each object over three lines: lenient, as the reader says.
    spread += "{\n" + text.substr(1, text.size() - 2) + "\n}\n";
  }
  array += " ]\n";
  for (const std::string& text :
       {lines, array, "\xef\xbb\xbf" + lines, "\xef\xbb\xbf" + array, spread}) {
    SCOPED_TRACE(text.substr(0, 8));
    std::istringstream in(text);
    TavJsonReader reader(in);
    TavXlateAssignmentData read;
    for (const TavXlateAssignmentData& r : records) {
      ASSERT_TRUE(reader.Next(read));
      ExpectSame(read, r);
    }
    EXPECT_FALSE(reader.Next(read));
  }
}

TEST(TavJsonReader, ReplacesTheRecordItReadsInto) {
  std::istringstream in(TavJsonText(Record(3, {})) + "\n");
  TavJsonReader reader(in);
  TavXlateAssignmentData read = Record(9, {TavPath(), TavPath()});
  read.strings.push_back(Str("kept?"));
  ASSERT_TRUE(reader.Next(read));
  ExpectSame(read, Record(3, {}));
}

TEST(TavJsonReader, AnEmptyTextHasNoRecords) {
  for (const char* text : {"", "\n", "  \n\t\n", "[]", " [ ] ", "\xef\xbb\xbf"}) {
    std::istringstream in(text);
    TavJsonReader reader(in);
    TavXlateAssignmentData read;
    EXPECT_FALSE(reader.Next(read)) << text;
  }
}

TEST(TavJsonReader, AStreamThatIsNotGoodIsRefused) {
  std::ifstream missing("/nonexistent/records.jsonl");
  std::istream unbuffered(nullptr);
  std::istringstream failed("{}"), ended("{}"), bad("{}");
  failed.setstate(std::ios::failbit);
  ended.setstate(std::ios::eofbit);
  bad.setstate(std::ios::badbit);
  struct Case {
    std::istream* in;
    const char* why;
  } const cases[] = {
      {&missing, "failbit"}, {&unbuffered, "badbit"}, {&failed, "failbit"},
      {&ended, "eofbit"},    {&bad, "badbit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    try {
      TavJsonReader reader(*c.in);
      ADD_FAILURE() << "taken";
    } catch (const std::invalid_argument& e) {
      EXPECT_THAT(e.what(), StartsWith("TavJsonReader: the stream is not good ("));
      EXPECT_THAT(e.what(), HasSubstr(c.why));
    }
  }
}

TEST(TavJsonReader, TheEndOfTheTextSetsTheStreamsEofbit) {
  for (const std::string& text :
       {std::string(), TavJsonText(Record(3, {})) + "\n", "[" + TavJsonText(Record(3, {})) + "]"}) {
    SCOPED_TRACE(text);
    std::istringstream in(text);
    TavJsonReader reader(in);
    TavXlateAssignmentData read;
    while (reader.Next(read)) EXPECT_TRUE(in.good());
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.fail());
  }
}

TavJsonError RecordError(const std::string& text);

// One object from a pointer and a length, or a view into a larger text:
// the bytes after it are no part of it.
TEST(TavJsonParse, ReadsAViewOfTheText) {
  const TavXlateAssignmentData r = Record(7, {TavPath(Str("n"), Str("g"), {}, {}, {}, 1)});
  const std::string text = TavJsonText(r);
  const std::string longer = text + "} trailing, not read";
  ExpectSame(TavJsonParse(std::string_view(longer.data(), text.size())), r);
  ExpectSame(TavJsonParse(text), r);
  // The view ends inside the object: the end of the text is there.
  const TavJsonError e = RecordError(std::string(text.substr(0, text.size() - 1)));
  EXPECT_TRUE(e.IsSyntax());
  EXPECT_EQ(e.Column(), text.size());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ExpectSame(TavJsonRecord(text), r);  // the former name, still there
#pragma GCC diagnostic pop
}

// Parsing into a record that has paths reuses their room, and sets every
// member: what the record held before is gone.
TEST(TavJsonParse, IntoARecordReusesTheRoomOfItsPaths) {
  std::vector<TavPath> many(10, TavPath(Str("old"), Str("old"), {}, {}, {}, 9));
  TavXlateAssignmentData into = Record(1, many);
  into.activityKey.fullName = Str("old");
  into.strings.push_back(Str("kept?"));
  const TavPath* const room = into.resolutionData.paths.data();
  const std::size_t capacity = into.resolutionData.paths.capacity();
  for (const std::size_t n : {std::size_t{3}, std::size_t{10}, std::size_t{0}}) {
    SCOPED_TRACE(n);
    const TavXlateAssignmentData r =
        Record(static_cast<std::uint32_t>(n),
               std::vector<TavPath>(n, TavPath(Str("p"), Str(nullptr), {}, {}, {}, 2)));
    TavJsonParse(TavJsonText(r), into);
    ExpectSame(into, r);
    EXPECT_EQ(into.resolutionData.paths.data(), room);
    EXPECT_EQ(into.resolutionData.paths.capacity(), capacity);
  }
  // The reader reuses it too.
  std::string lines;
  for (std::uint32_t q = 1; q <= 4; ++q) lines += TavJsonText(Record(q, many)) + "\n";
  TavJsonReader reader{std::string_view(lines)};
  while (reader.Next(into)) {
    EXPECT_EQ(into.resolutionData.paths.data(), room);
  }
  EXPECT_EQ(reader.Count(), 4u);
}

// Over memory the reader reads what it reads over a stream, records and
// errors alike, the text read in place.
TEST(TavJsonReader, ReadsMemoryAsItReadsAStream) {
  RandomRecords random(13);
  std::string lines, array = "[";
  for (int i = 0; i < 20; ++i) {
    const std::string text = TavJsonText(random.Next());
    lines += text + "\n";
    array += (i == 0 ? "" : ",\n") + text;
  }
  array += "]";
  const std::string bad = lines + "{\"resolutionData\":\n 7}\n";
  for (const std::string& text :
       {lines, array, "\xef\xbb\xbf" + lines, bad, array + " x", std::string("\xef\xbb", 2)}) {
    SCOPED_TRACE(text.substr(0, 16));
    std::vector<std::string> memory;
    TavJsonReader reader{std::string_view(text)};
    TavXlateAssignmentData read;
    try {
      while (reader.Next(read)) memory.push_back(Members(read));
    } catch (const TavJsonError& e) {
      memory.push_back(e.what());
    }
    EXPECT_EQ(memory, ReadTexts(text));
  }
}

// A reader moves with its place in the text; the one moved from has none.
TEST(TavJsonReader, AMovedReaderGoesOnWhereItWas) {
  std::string lines;
  for (std::uint32_t q = 1; q <= 4; ++q) lines += TavJsonText(Record(q, {})) + "\n";
  std::istringstream in(lines);
  TavJsonReader first(in);
  TavXlateAssignmentData read;
  ASSERT_TRUE(first.Next(read));
  TavJsonReader second(std::move(first));
  EXPECT_EQ(second.Count(), 1u);
  ASSERT_TRUE(second.Next(read));
  EXPECT_EQ(read.resolutionData.qType, 2u);
  EXPECT_FALSE(first.Next(read));  // NOLINT(bugprone-use-after-move): what it does is the point
  EXPECT_EQ(first.Count(), 0u);    // NOLINT(bugprone-use-after-move)
  TavJsonReader third{std::string_view("")};
  third = std::move(second);
  ASSERT_TRUE(third.Next(read));
  EXPECT_EQ(read.resolutionData.qType, 3u);
  EXPECT_EQ(third.Count(), 3u);
  EXPECT_FALSE(second.Next(read));  // NOLINT(bugprone-use-after-move)
  static_assert(std::is_nothrow_move_constructible<TavJsonReader>::value, "moves never throw");
  static_assert(std::is_nothrow_move_assignable<TavJsonReader>::value, "moves never throw");
}

// A text given a piece an underflow, with nothing in hand between them: a
// pipe that a slow writer fills. Each time a piece is asked for it checks
// that the reader has handed out every record whose closing brace the
// pieces before it held, by `handed`, which the test counts.
class TrickleBuffer : public std::streambuf {
 public:
  struct Piece {
    std::string bytes;
    std::size_t ended;  // the records whose closing brace this piece and those before it hold
  };
  TrickleBuffer(std::vector<Piece> pieces, const std::size_t& handed)
      : _pieces(std::move(pieces)), _handed(handed) {}

  /// Each piece asked for while records that had arrived were not handed out.
  const std::vector<std::string>& Early() const { return _early; }

 protected:
  int_type underflow() override {
    if (_next == _pieces.size()) return traits_type::eof();
    const std::size_t ended = _next == 0 ? 0 : _pieces[_next - 1].ended;
    if (_handed != ended) {
      _early.push_back("piece " + std::to_string(_next) + " asked for with " +
                       std::to_string(_handed) + " of " + std::to_string(ended) +
                       " records handed out");
    }
    std::string& bytes = _pieces[_next++].bytes;
    setg(&bytes[0], &bytes[0], &bytes[0] + bytes.size());
    return traits_type::to_int_type(bytes[0]);
  }

 private:
  std::vector<Piece> _pieces;
  const std::size_t& _handed;
  std::size_t _next = 0;
  std::vector<std::string> _early;
};

// Records cut into pieces at every kind of place: a record a piece, with its
// line end, without it, split inside it, the closing brace alone, and the
// line end with the next record's start.
TEST(TavJsonReader, HandsOutEachRecordAsSoonAsItsBraceHasArrived) {
  RandomRecords random(11);
  std::vector<std::string> texts;
  for (int i = 0; i < 5; ++i) texts.push_back(TavJsonText(random.Next()));
  using Piece = TrickleBuffer::Piece;
  std::vector<std::vector<Piece>> cuts(4);
  std::string array = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& t = texts[i];
    cuts[0].push_back({t + "\n", i + 1});
    cuts[1].push_back({(i == 0 ? "" : "\n") + t, i + 1});
    cuts[2].push_back({t.substr(0, t.size() / 2), i});
    cuts[2].push_back({t.substr(t.size() / 2, t.size() - 1 - t.size() / 2), i});
    cuts[2].push_back({"}", i + 1});
    cuts[2].push_back({"\r\n", i + 1});
    cuts[3].push_back({(i == 0 ? "[" : ",") + t, i + 1});
  }
  cuts[3].push_back({"]", texts.size()});
  for (std::size_t c = 0; c < cuts.size(); ++c) {
    SCOPED_TRACE("cut " + std::to_string(c));
    std::size_t handed = 0;
    TrickleBuffer buffer(cuts[c], handed);
    std::istream in(&buffer);
    TavJsonReader reader(in);
    TavXlateAssignmentData read;
    while (reader.Next(read)) {
      ASSERT_LT(handed, texts.size());
      EXPECT_EQ(TavJsonText(read), texts[handed]);
      ++handed;
    }
    EXPECT_EQ(handed, texts.size());
    EXPECT_THAT(buffer.Early(), ::testing::IsEmpty());
  }
}

using tavtest::PieceBuffer;

// The records of `text`, or its error, read through `buffer`: each record's
// text, then the error's message and place.
std::vector<std::string> ReadThrough(TavJsonReader& reader) {
  TavXlateAssignmentData read;
  std::vector<std::string> seen;
  try {
    while (reader.Next(read)) seen.push_back(TavJsonText(read));
  } catch (const TavJsonError& e) {
    seen.push_back(std::string(e.what()) + " @" + std::to_string(e.Line()) + ":" +
                   std::to_string(e.Column()) + " #" + std::to_string(e.Record()));
  }
  return seen;
}

std::vector<std::string> ReadThrough(std::streambuf& buffer) {
  std::istream in(&buffer);
  TavJsonReader reader(in);
  return ReadThrough(reader);
}

// The same, read in place.
std::vector<std::string> ReadThrough(std::string_view text) {
  TavJsonReader reader(text);
  return ReadThrough(reader);
}

// However few bytes the buffer gives at a time, the same records and the
// same errors, at the same places: runs of blanks that end where a piece
// does, numbers and tokens across them.
TEST(TavJsonReader, WhatIsReadDoesNotDependOnThePiecesTheBufferGives) {
  const std::string good = TavJsonText(Record(3, {TavPath()}));
  const std::string run(5000, ' ');
  const std::string texts[] = {
      good + "\n" + good + "\n",
      "[" + good + "," + run + good + run + "]",
      "{" + run + "1 }\n",
      "{" + run + "1e999" + run + "}\n",
      "{\"resolutionData\":" + run + "01}",
      good + run + "\n" + good + run + " x\n",
      "{" + std::string(5000, '\n') + "\"resolutionData\"" + run + ":" + run + "{\"qType\":" + run +
          "0.5}}",
      "[" + good + "," + run + "7]",
      good + "\n" + std::string(70000, ' ') + "\n" + good + "\n",
      // Faults at a word, a key or a number that a piece cuts: the message
      // quotes all of it however the pieces fall.
      std::string(65516, ' ') + "{\"resolutionData\":abcdef}",
      "{qType:1}",
      "{\"resolutionData\":nulxyz}",
      "{\"resolutionData\":tru}",
      "{\"resolutionData\":" + std::string(70, 'q') + "}",
      std::string(65530, ' ') + "{\"resolutionData\":" + std::string(100, '7') + "}",
      "\xef\xbb" + std::string("qType"),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    const std::vector<std::string> expected = ReadThrough(std::string_view(text));
    std::stringbuf whole(text);
    EXPECT_EQ(ReadThrough(whole), expected);
    for (const std::size_t n :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{4096}}) {
      SCOPED_TRACE(std::to_string(n) + " bytes at a time");
      PieceBuffer pieces(text, n);
      EXPECT_EQ(ReadThrough(pieces), expected);
    }
  }
}

// The largest block asked of operator new while `read` runs.
template <typename Read>
std::size_t LargestBlock(Read read) {
  gLargest = 0;
  gCounting = true;
  read();
  gCounting = false;
  return gLargest;
}

// A value of 10 MB (a number, a string where none goes) is refused with its
// echo, over memory and over a stream of any piece size, while the reader
// holds no more of it at once than a piece of the text and the echo: never
// the whole value.
TEST(TavJsonReader, HoldsOfALongValueOnlyWhatItsMessageEchoes) {
  constexpr std::size_t kLength = 10'000'000;
  constexpr std::size_t kBound = std::size_t{1} << 20;
  const std::string good = TavJsonText(TavXlateAssignmentData());
  const std::string qType = "1:28: record #1 (line 1): resolutionData.qType: ";
  const std::string echo = " (" + std::to_string(kLength) + " characters)";
  const std::string ellipsis = "\xe2\x80\xa6";
  const std::string range = "(0 to 4294967295)";
  const std::string expected = "expected an integer from 0 to 4294967295, found the number ";
  const std::string zeros(kLength - 2, '0');
  struct Case {
    std::string number;
    std::string what;
  } const cases[] = {
      {std::string(kLength, '7'),
       qType + std::string(64, '7') + ellipsis + echo + " is out of range " + range},
      {"-" + std::string(kLength - 1, '3'),
       qType + "-" + std::string(63, '3') + ellipsis + echo + " is out of range " + range},
      {"0." + zeros.substr(1) + "1",
       qType + expected + "0." + zeros.substr(0, 62) + ellipsis + echo},
      {"1" + zeros.substr(8) + "e-" + std::to_string(kLength - 10),
       qType + expected + "1" + zeros.substr(0, 63) + ellipsis + echo},
      {"5" + zeros.substr(3) + ".0e1",
       qType + "5" + zeros.substr(0, 63) + ellipsis + echo + " is out of range " + range},
      {"\"" + zeros.substr(8) + "\\u00e9\\n\"",
       qType + "expected an integer from 0 to 4294967295, found a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number.substr(0, 20));
    ASSERT_EQ(c.number.size(), kLength);
    std::string text = good;
    text.replace(text.find("\"qType\":0") + 8, 1, c.number);
    std::vector<std::string> read;
    EXPECT_LT(LargestBlock([&] { read = ReadThrough(std::string_view(text)); }), kBound);
    EXPECT_THAT(read, ::testing::ElementsAre(c.what + " @1:28 #1"));
    for (const std::size_t n : {std::size_t{7}, std::size_t{4096}, text.size()}) {
      SCOPED_TRACE(std::to_string(n) + " bytes at a time");
      PieceBuffer pieces(text, n);
      EXPECT_LT(LargestBlock([&] { read = ReadThrough(pieces); }), kBound);
      EXPECT_THAT(read, ::testing::ElementsAre(c.what + " @1:28 #1"));
    }
  }
}

// A pipe that a writer fills one record at a time, each only once the one
// before has been handed out, read through a standard file buffer. A reader
// that waited for more than had arrived would wait for ever: the writer
// gives up after a minute, closes the pipe, and the test fails.
TEST(TavJsonReader, ReadsAPipeAsItsRecordsArrive) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::ifstream in("/proc/self/fd/" + std::to_string(ends[0]), std::ios::binary);
  ::close(ends[0]);
  ASSERT_TRUE(in.is_open());
  RandomRecords random(5);
  std::vector<std::string> texts;
  for (int i = 0; i < 4; ++i) texts.push_back(TavJsonText(random.Next()));
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t handed = 0;
  bool gaveUp = false;
  std::thread writer([&] {
    for (std::size_t i = 0; i < texts.size() && !gaveUp; ++i) {
      const std::string line = texts[i] + "\n";
      if (::write(ends[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
      std::unique_lock<std::mutex> lock(mutex);
      gaveUp = !changed.wait_for(lock, std::chrono::minutes(1), [&] { return handed > i; });
    }
    ::close(ends[1]);
  });
  TavJsonReader reader(in);
  TavXlateAssignmentData read;
  std::vector<std::string> got;
  while (reader.Next(read)) {
    got.push_back(TavJsonText(read));
    std::lock_guard<std::mutex> lock(mutex);
    ++handed;
    changed.notify_all();
  }
  writer.join();
  EXPECT_FALSE(gaveUp) << "a record that had arrived was not handed out";
  EXPECT_EQ(got, texts);
}

// A text that throws once, when its byte `at` is asked for, and would then
// give the rest of it, a few bytes at a time.
class ThrowingBuffer : public std::streambuf {
 public:
  ThrowingBuffer(std::string text, std::size_t at) : _text(std::move(text)), _at(at) {}

 protected:
  int_type underflow() override {
    if (_next == _at && !_thrown) {
      _thrown = true;
      throw std::runtime_error("the buffer failed");
    }
    if (_next == _text.size()) return traits_type::eof();
    std::size_t n = std::min<std::size_t>(5, _text.size() - _next);
    if (!_thrown && _next < _at) n = std::min(n, _at - _next);
    char* p = &_text[_next];
    setg(p, p, p + n);
    _next += n;
    return traits_type::to_int_type(*p);
  }

 private:
  std::string _text;
  std::size_t _at;
  std::size_t _next = 0;
  bool _thrown = false;
};

TEST(TavJsonReader, AfterTheBuffersExceptionItOnlyThrowsItAgain) {
  // What the buffer had given when it threw is lost with the parse: no later
  // call may take the rest for the text.
  std::vector<TavXlateAssignmentData> records;
  for (std::uint32_t q = 1; q <= 3; ++q) records.push_back(Record(q, {TavPath()}));
  std::string lines, array = "[";
  for (const TavXlateAssignmentData& r : records) {
    lines += TavJsonText(r) + "\n";
    array += (array.size() > 1 ? ", " : "") + TavJsonText(r);
  }
  array += "]";
  for (const std::string& text : {lines, array}) {
    for (std::size_t at = 0; at <= text.size(); ++at) {
      SCOPED_TRACE(text.substr(0, 1) + " at " + std::to_string(at));
      ThrowingBuffer buffer(text, at);
      std::istream in(&buffer);
      TavJsonReader reader(in);
      TavXlateAssignmentData read;
      std::size_t whole = 0;
      try {
        while (reader.Next(read)) {
          ASSERT_LT(whole, records.size());
          ExpectSame(read, records[whole++]);
        }
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the buffer failed");
      }
      for (int again = 0; again < 2; ++again) {
        try {
          reader.Next(read);
          ADD_FAILURE() << "read on after the exception";
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "the buffer failed");
        }
      }
      EXPECT_EQ(reader.Count(), whole);
    }
  }
}

// --- errors --------------------------------------------------------------------------

// The error `text` gives, read as one record.
TavJsonError RecordError(const std::string& text) {
  try {
    TavJsonParse(text);
  } catch (const TavJsonError& e) {
    return e;
  }
  ADD_FAILURE() << "no error for " << text;
  return TavJsonError(TavJsonFault{});
}

// The error `text` gives through the reader.
TavJsonError ReaderError(const std::string& text) {
  TavJsonReader reader{std::string_view(text)};
  TavXlateAssignmentData read;
  try {
    while (reader.Next(read)) {
    }
  } catch (const TavJsonError& e) {
    return e;
  }
  ADD_FAILURE() << "no error for " << text;
  return TavJsonError(TavJsonFault{});
}

// "LINE:COLUMN: " of `e`, with which its message begins.
std::string PlaceOf(const TavJsonError& e) {
  return std::to_string(e.Line()) + ":" + std::to_string(e.Column()) + ": ";
}

TEST(TavJsonError, EveryFieldIsCheckedAndNamed) {
  TavXlateAssignmentData r =
      Record(5, {TavPath(Str("n"), Str("g"), TavEntityType::Primary, {}, {}, 3)});
  r.activityKey.fullName = Str("act");
  const std::string base = TavJsonText(r);
  for (const JsonFault& c : kJsonFaults) {
    SCOPED_TRACE(c.to);
    std::string json = base;
    const std::size_t at = json.find(c.from);
    ASSERT_NE(at, std::string::npos);
    json.replace(at, std::strlen(c.from), c.to);
    const TavJsonError e = RecordError(json);
    EXPECT_THAT(e.what(), StartsWith(PlaceOf(e) + "record #1 (line 1): "));
    EXPECT_THAT(e.what(), HasSubstr(c.message));
    EXPECT_EQ(e.Field(), c.field);
    EXPECT_EQ(e.Record(), 1u);
    EXPECT_FALSE(e.IsSyntax());
    EXPECT_NE(e.Kind(), TavJsonErrorKind::Syntax);
    EXPECT_EQ(e.Line(), 1u);
    // The fault is within the text, at or after the change.
    EXPECT_GE(e.Column(), at);
    EXPECT_LE(e.Column(), json.size());
    EXPECT_EQ(e.Message("in.json"), "in.json:" + std::string(e.what()));
  }
}

TEST(TavJsonError, MalformedJsonIsPlacedByLineAndColumn) {
  struct Case {
    std::string text;
    std::size_t line, column;
    std::string what;
    std::size_t record;  // inside the object of the one record, or in none
  } const cases[] = {
      {"{\"resolutionData\":\n  {\"qType\": 01}}", 2, 14,
       "2:14: malformed JSON: '1' after a leading zero; expected '.', 'e' or the number's end", 1},
      {"1e", 1, 3, "1:3: malformed JSON: the end of the text in an exponent; expected a digit", 0},
      {"{\"resolutionData\" 1}", 1, 19, "1:19: malformed JSON: '1' after a key; expected ':'", 1},
      {std::string("{\0}", 3), 1, 2,
       "1:2: malformed JSON: a zero byte, which JSON text never holds", 1},
      {std::string("\0{}", 3), 1, 1,
       "1:1: malformed JSON: a zero byte, which JSON text never holds", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TavJsonError e = RecordError(c.text);
    EXPECT_EQ(e.what(), c.what);
    EXPECT_TRUE(e.IsSyntax());
    EXPECT_EQ(e.Kind(), TavJsonErrorKind::Syntax);
    EXPECT_EQ(e.Line(), c.line);
    EXPECT_EQ(e.Column(), c.column);
    EXPECT_EQ(e.Record(), c.record);
    EXPECT_EQ(e.Message("x"), "x:" + std::string(e.what()));
  }
}

// Runs of blanks of any length, across the reader's 64 KiB pieces, and the
// places after them stay exact.
TEST(TavJsonError, ALongRunOfBlanksIsPlacedExactly) {
  const std::string key = "{\"resolutionData\"";
  for (const char blank : {'\n', ' ', '\t'}) {
    for (const std::size_t n :
         {std::size_t{64}, std::size_t{4095}, std::size_t{4097}, std::size_t{65536 - 17},
          std::size_t{65536 - 16}, std::size_t{200000}}) {
      SCOPED_TRACE(std::to_string(n) + " of " + std::to_string(blank));
      for (const bool reader : {false, true}) {
        const TavJsonError e =
            (reader ? ReaderError : RecordError)(key + std::string(n, blank) + "x");
        const bool line = blank == '\n';
        EXPECT_EQ(e.Line(), line ? n + 1 : 1);
        EXPECT_EQ(e.Column(), line ? 1 : key.size() + n + 1);
        EXPECT_EQ(e.what(), PlaceOf(e) + "malformed JSON: 'x' after a key; expected ':'");
      }
    }
  }
  // Runs between the tokens, in a string, before a zero byte and at the end.
  const std::size_t kRun = 4096;
  const std::string run(3 * kRun, '\n');
  struct Case {
    std::string text;
    std::size_t line, column;
    std::string what;
  } const cases[] = {
      {"{" + run + "\"resolutionData\"" + run + ":" + run + "{\"qType\":" + run + "0.5}}",
       4 * 3 * kRun + 1, 1,
       "record #1 (line 1): resolutionData.qType: expected an integer from 0 to 4294967295, "
       "found the number 0.5"},
      {"{\"resolutionData\":\"" + std::string(3 * kRun, ' ') + "\n\"}", 1, 3 * kRun + 20,
       "malformed JSON: the control character 0x0a in a string; expected it escaped"},
      {"{\"resolutionData\"" + run + std::string("\0", 1), 3 * kRun + 1, 1,
       "malformed JSON: a zero byte, which JSON text never holds"},
      {"{\"resolutionData\":" + run, 1, 19,
       "malformed JSON: the end of the text where a value begins; expected a JSON value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool reader : {false, true}) {
      const TavJsonError e = (reader ? ReaderError : RecordError)(c.text);
      EXPECT_EQ(e.what(), PlaceOf(e) + c.what);
      EXPECT_EQ(e.Line(), c.line);
      EXPECT_EQ(e.Column(), c.column);
    }
  }
}

// Every message the reader makes, whole: what it found is named as typed
// (a number, a word, an escape with its one backslash), clipped and shown
// as tavix shows bytes; a value out of its field's range is placed at its
// first column; a fault in a record over several lines is placed on its
// own line, with the record's first line beside it.
TEST(TavJsonError, EachMessageSaysWhatWasFoundAsTyped) {
  const std::string good = TavJsonText(TavXlateAssignmentData());
  // `good` with the value of "qType" (0) replaced by `value`.
  auto withQType = [&](const std::string& value) {
    std::string text = good;
    text.replace(text.find("\"qType\":0") + 8, 1, value);
    return text;
  };
  // `good` with the value of "fullName" (null) replaced by `value`.
  auto withName = [&](const std::string& value) {
    std::string text = good;
    text.replace(text.find("\"fullName\":null") + 11, 4, value);
    return text;
  };
  const std::string digits4096(4096, '9');
  const std::string qType = "1:28: record #1 (line 1): resolutionData.qType: ";
  // The column of the value of "fullName", and a place `k` bytes after it.
  const std::size_t nameAt = good.find("\"fullName\":null") + 12;
  auto at = [&](std::size_t k) { return "1:" + std::to_string(nameAt + k) + ": malformed JSON: "; };
  const std::string name =
      "1:" + std::to_string(nameAt) + ": record #1 (line 1): activityKey.fullName: ";
  struct Case {
    std::string text;
    std::string what;
    TavJsonErrorKind kind;
    std::size_t record;
  } const cases[] = {
      // Numbers, as typed, at their first column.
      {withQType("99999999999999999999999999999"),
       qType + "99999999999999999999999999999 is out of range (0 to 4294967295)",
       TavJsonErrorKind::Range, 1},
      {withQType("18446744073709551616"),
       qType + "18446744073709551616 is out of range (0 to 4294967295)", TavJsonErrorKind::Range,
       1},
      {withQType("-18446744073709551616"),
       qType + "-18446744073709551616 is out of range (0 to 4294967295)", TavJsonErrorKind::Range,
       1},
      {withQType("-9223372036854775808"),
       qType + "-9223372036854775808 is out of range (0 to 4294967295)", TavJsonErrorKind::Range,
       1},
      {withQType("-18446744073709551615"),
       qType + "-18446744073709551615 is out of range (0 to 4294967295)", TavJsonErrorKind::Range,
       1},
      {withQType("4294967296"), qType + "4294967296 is out of range (0 to 4294967295)",
       TavJsonErrorKind::Range, 1},
      {withQType("1e400"), qType + "1e400 is out of range (0 to 4294967295)",
       TavJsonErrorKind::Range, 1},
      {withQType("-1e400"), qType + "-1e400 is out of range (0 to 4294967295)",
       TavJsonErrorKind::Range, 1},
      {withQType("42949672.96e2"), qType + "42949672.96e2 is out of range (0 to 4294967295)",
       TavJsonErrorKind::Range, 1},
      {withQType(digits4096),
       qType + digits4096.substr(0, 64) +
           "\xe2\x80\xa6 (4096 characters) is out of range (0 to "
           "4294967295)",
       TavJsonErrorKind::Range, 1},
      {withQType("1e-400"),
       qType + "expected an integer from 0 to 4294967295, found the number 1e-400",
       TavJsonErrorKind::Type, 1},
      {withQType("1E2"), qType + "expected an integer from 0 to 4294967295, found the number 1E2",
       TavJsonErrorKind::Type, 1},
      {withQType("-0.0"), qType + "expected an integer from 0 to 4294967295, found the number -0.0",
       TavJsonErrorKind::Type, 1},
      // Written otherwise than as integers, read from their digits: the value
      // of those past 64 bits, leading and trailing zeros, the exponent.
      {withQType("4294967295000.0e-3"),
       qType + "expected an integer from 0 to 4294967295, found the number 4294967295000.0e-3",
       TavJsonErrorKind::Type, 1},
      {withQType("4294967296000.0e-3"),
       qType + "4294967296000.0e-3 is out of range (0 to 4294967295)", TavJsonErrorKind::Range, 1},
      {withQType("0.0000000000000000000000000000001e31"),
       qType + "expected an integer from 0 to 4294967295, found the number " +
           "0.0000000000000000000000000000001e31",
       TavJsonErrorKind::Type, 1},
      {withQType("1000000000000000000000000000000.0e-30"),
       qType + "expected an integer from 0 to 4294967295, found the number " +
           "1000000000000000000000000000000.0e-30",
       TavJsonErrorKind::Type, 1},
      {withQType("12345678901234567890000e-3"),
       qType + "12345678901234567890000e-3 is out of range (0 to 4294967295)",
       TavJsonErrorKind::Range, 1},
      {withQType("123456789012345678901234567890e-10"),
       qType + "expected an integer from 0 to 4294967295, found the number " +
           "123456789012345678901234567890e-10",
       TavJsonErrorKind::Type, 1},
      {withQType("-1000000000000000000.0E+1"),
       qType + "-1000000000000000000.0E+1 is out of range (0 to 4294967295)",
       TavJsonErrorKind::Range, 1},
      {withQType("1" + std::string(100, '0') + "e-98"),
       qType + "expected an integer from 0 to 4294967295, found the number 1" +
           std::string(63, '0') + "\xe2\x80\xa6 (105 characters)",
       TavJsonErrorKind::Type, 1},
      {withName("12.50"),
       name + "expected a string, null or {\"hex\": ...}, found the number 12.50",
       TavJsonErrorKind::Type, 1},
      // Words and bytes where a value or a token goes.
      {withQType("tru"), "1:28: malformed JSON: 'tru' where a value begins; expected a JSON value",
       TavJsonErrorKind::Syntax, 1},
      {withQType(std::string(70, 't')),
       "1:28: malformed JSON: '" + std::string(64, 't') +
           "\xe2\x80\xa6 (70 characters)' where a value begins; expected a JSON value",
       TavJsonErrorKind::Syntax, 1},
      {"{qType:1}", "1:2: malformed JSON: 'qType' where a key begins; expected '\"'",
       TavJsonErrorKind::Syntax, 1},
      {"\xef\xbbqType", "1:3: malformed JSON: 'qType' inside a byte order mark; expected ef bb bf",
       TavJsonErrorKind::Syntax, 0},
      {withQType("-x"), "1:29: malformed JSON: 'x' in a number; expected a digit",
       TavJsonErrorKind::Syntax, 1},
      {withQType("1."), "1:30: malformed JSON: ',' after a decimal point; expected a digit",
       TavJsonErrorKind::Syntax, 1},
      {withQType("\x01"),
       "1:28: malformed JSON: the byte 0x01 where a value begins; expected a "
       "JSON value",
       TavJsonErrorKind::Syntax, 1},
      {"x", "1:1: malformed JSON: 'x' where a value begins; expected a JSON value",
       TavJsonErrorKind::Syntax, 0},
      {"", "1:1: malformed JSON: the end of the text where a record begins; expected an object",
       TavJsonErrorKind::Syntax, 0},
      {"\xef\xbb\xbf\xef",
       "1:4: malformed JSON: the byte 0xef where a value begins; expected a "
       "JSON value",
       TavJsonErrorKind::Syntax, 0},
      {"\xef\xbb",
       "1:3: malformed JSON: the end of the text inside a byte order mark; expected "
       "ef bb bf",
       TavJsonErrorKind::Syntax, 0},
      {good + " {}",
       "1:" + std::to_string(good.size() + 2) +
           ": malformed JSON: '{' after the record; expected the end of the text",
       TavJsonErrorKind::Syntax, 0},
      {"{\"resolutionData\":{\"qType\":0,}}",
       "1:30: malformed JSON: '}' where a key begins; expected '\"'", TavJsonErrorKind::Syntax, 1},
      {"{\"resolutionData\":{\"qType\":0 \"paths\"}}",
       "1:30: malformed JSON: '\"' after a member; expected ',' or '}'", TavJsonErrorKind::Syntax,
       1},
      // Strings: escapes echoed with their one backslash, bytes as shown.
      {withName("\"\\ud800\""),
       at(1) + "the lone surrogate \\ud800 in a string; "
               "expected \\udc00 to \\udfff after it",
       TavJsonErrorKind::Syntax, 1},
      {withName("\"a\\uD800\\u0041\""),
       at(2) + "the lone surrogate \\uD800 in a "
               "string; expected \\udc00 to \\udfff after it",
       TavJsonErrorKind::Syntax, 1},
      {withName("\"\\udc00\""),
       at(1) + "the lone surrogate \\udc00 in a string; "
               "expected a high one first",
       TavJsonErrorKind::Syntax, 1},
      {withName("\"\\u12g4\""),
       at(1) + "the escape \\u12g4 in a string; expected "
               "four hexadecimal digits after \\u",
       TavJsonErrorKind::Syntax, 1},
      {withName("\"\\x\""),
       at(1) + "the escape \\x in a string; expected one of "
               "\\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u",
       TavJsonErrorKind::Syntax, 1},
      {withName("\"\\\xe2\x82\xac\""),
       at(1) + "the escape \\\\xe2 in a string; "
               "expected one of \\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u",
       TavJsonErrorKind::Syntax, 1},
      {withName("\"a\tb\""),
       at(2) + "the control character 0x09 in a string; "
               "expected it escaped",
       TavJsonErrorKind::Syntax, 1},
      {withName("\"a\xc3(\""),
       at(2) + "the byte 0xc3 in a string begins no UTF-8 "
               "character",
       TavJsonErrorKind::Syntax, 1},
      {withName("\"\xed\xa0\x80\""),
       at(1) + "the byte 0xed in a string begins no "
               "UTF-8 character",
       TavJsonErrorKind::Syntax, 1},
      {good.substr(0, nameAt - 1) + "\"abc",
       at(4) + "the end of the text in a string; expected '\"'", TavJsonErrorKind::Syntax, 1},
      {withName("\"\\u0000\\ud83d\\ude00\\u00e9\\\\\\\"\""), "", TavJsonErrorKind::Syntax, 0},
      // Keys, clipped and quoted when they are no member name.
      {"{\"" + std::string(70, 'k') + "\":1}",
       "1:2: record #1 (line 1): " + std::string(64, 'k') +
           "\xe2\x80\xa6 (70 characters): unknown field (expected resolutionData, activityKey)",
       TavJsonErrorKind::Unknown, 1},
      {"{\"a\\u0000\\\"\":1}",
       "1:2: record #1 (line 1): \"a\\x00\\\"\": unknown field (expected resolutionData, "
       "activityKey)",
       TavJsonErrorKind::Unknown, 1},
      // A record over several lines: the fault's own line, and the record's.
      {good + "\n{\n\"resolutionData\":\n  {\"qType\": -5}}",
       "4:13: record #2 (line 2): resolutionData.qType: -5 is out of range (0 to 4294967295)",
       TavJsonErrorKind::Range, 2},
      {good + "\n\n{\"resolutionData\":{\"qType\":0,\n\"paths\":[]\n,\"lowerLevel\":0}}",
       "5:16: record #2 (line 3): resolutionData.upperLevel: missing field",
       TavJsonErrorKind::Missing, 2},
      {good + "\n{\"resolutionData\":\n{\"qType\":0,\"qType\":1}}",
       "3:12: record #2 (line 2): resolutionData.qType: duplicate field",
       TavJsonErrorKind::Duplicate, 2},
      {good + "\n" + good + "\n[]", "3:1: record #3 (line 3): expected an object, found an array",
       TavJsonErrorKind::Type, 3},
      {good + "\n{\"resolutionData\":\n\"x\"}",
       "3:1: record #2 (line 2): resolutionData: expected an object, found a string",
       TavJsonErrorKind::Type, 2},
      {good + "\n{\"resolutionData\":\n{\"qType\":\n1x}}",
       "4:2: malformed JSON: 'x' after a member; expected ',' or '}'", TavJsonErrorKind::Syntax, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    if (c.what.empty()) {
      // The control: escapes that are well formed read as their bytes.
      EXPECT_EQ(tavtest::Text(TavJsonParse(c.text).activityKey.fullName),
                std::string("\0\xf0\x9f\x98\x80\xc3\xa9\\\"", 9));
      continue;
    }
    const bool lines = c.text.find('\n') != std::string::npos;
    const TavJsonError e = lines ? ReaderError(c.text) : RecordError(c.text);
    EXPECT_EQ(e.what(), c.what);
    EXPECT_EQ(e.Kind(), c.kind);
    EXPECT_EQ(e.IsSyntax(), c.kind == TavJsonErrorKind::Syntax);
    EXPECT_EQ(e.Record(), c.record);
    EXPECT_EQ(PlaceOf(e), c.what.substr(0, c.what.find(' ') + 1));
  }
}

// A fault of each kind, one text each.
TEST(TavJsonError, KindNamesTheClassOfTheFault) {
  const std::string good = TavJsonText(TavXlateAssignmentData());
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    std::string text;
    TavJsonErrorKind kind;
  } const cases[] = {
      {"{", TavJsonErrorKind::Syntax},
      {replaced("\"qType\":0", "\"qType\":\"0\""), TavJsonErrorKind::Type},
      {replaced("\"paths\":[]", "\"paths\":{}"), TavJsonErrorKind::Type},
      {replaced("\"oid\":\"0", "\"oid\":\"x"), TavJsonErrorKind::Type},
      {replaced("\"block\":0", "\"block\":2147483648"), TavJsonErrorKind::Range},
      {replaced("\"block\":0,", ""), TavJsonErrorKind::Missing},
      {replaced("\"block\":0", "\"blocks\":0"), TavJsonErrorKind::Unknown},
      {replaced("\"block\":0", "\"block\":0,\"block\":0"), TavJsonErrorKind::Duplicate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RecordError(c.text).Kind(), c.kind);
  }
  // The former constructor's errors are of syntax or of type, as it said.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const TavJsonError syntax("1:1: malformed JSON: x", 1, 1, "", 0, true);
  const TavJsonError type("1:1: record #1 (line 1): x", 1, 1, "a", 1, false);
#pragma GCC diagnostic pop
  EXPECT_EQ(syntax.Kind(), TavJsonErrorKind::Syntax);
  EXPECT_EQ(type.Kind(), TavJsonErrorKind::Type);
  EXPECT_STREQ(type.what(), "1:1: record #1 (line 1): x");
  EXPECT_EQ(type.Field(), "a");
  // A copy keeps the kind.
  const TavJsonError copy = RecordError(cases[6].text);
  EXPECT_EQ(TavJsonError(copy).Kind(), TavJsonErrorKind::Unknown);
}

// The facts of a fault make its message, in either form.
TEST(TavJsonError, TheMessageIsMadeFromTheFacts) {
  TavJsonFault fault;
  fault.kind = TavJsonErrorKind::Range;
  fault.problem = "-1 is out of range (0 to 4294967295)";
  fault.line = 4;
  fault.column = 13;
  fault.field = "resolutionData.qType";
  fault.record = 2;
  fault.recordLine = 2;
  const TavJsonError range(fault);
  EXPECT_STREQ(range.what(),
               "4:13: record #2 (line 2): resolutionData.qType: -1 is out of range (0 to "
               "4294967295)");
  EXPECT_EQ(range.Message("in.jsonl"), "in.jsonl:" + std::string(range.what()));
  EXPECT_EQ(range.Line(), 4u);
  EXPECT_EQ(range.Column(), 13u);
  EXPECT_EQ(range.Record(), 2u);
  EXPECT_EQ(range.Field(), "resolutionData.qType");
  EXPECT_FALSE(range.IsSyntax());
  fault.kind = TavJsonErrorKind::Syntax;
  fault.problem = "'x' after a key; expected ':'";
  fault.field.clear();
  EXPECT_STREQ(TavJsonError(fault).what(), "4:13: malformed JSON: 'x' after a key; expected ':'");
  EXPECT_TRUE(TavJsonError(fault).IsSyntax());
  fault.kind = TavJsonErrorKind::Type;
  fault.problem = "expected an object, found an array";
  EXPECT_STREQ(TavJsonError(fault).what(),
               "4:13: record #2 (line 2): expected an object, found an array");
}

// Malformed JSON inside a record's object is in that record; between the
// records, after them and around an array's elements it is in none.
TEST(TavJsonError, MalformedJsonInsideARecordNamesTheRecord) {
  const std::string good = TavJsonText(TavXlateAssignmentData());
  struct Case {
    std::string json;
    std::size_t record;
  } const cases[] = {
      {good + "\n{\"resolutionData\": -1e}\n", 2},
      {good + "\n" + good + "\n{\"resolutionData\" 1}\n", 3},
      {"[" + good + ",{\"resolutionData\":{\"qType\":01}}]", 2},
      {good + "\n{\"resolutionData\":" + std::string(5000, '1') + ".}\n", 2},
      {good + "\n" + std::string("{\0}", 3), 2},
      {good + "\n" + good + " x\n", 0},
      {good + "\n" + std::string("\0", 1), 0},
      {"[" + good + ",\n  " + good + "\n", 0},
      {"[" + good + "] {}", 0},
      {"nul", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::istringstream in(c.json);
    TavJsonReader reader(in);
    TavXlateAssignmentData read;
    try {
      while (reader.Next(read)) {
      }
      ADD_FAILURE() << "no error";
    } catch (const TavJsonError& e) {
      EXPECT_TRUE(e.IsSyntax()) << e.what();
      EXPECT_EQ(e.Record(), c.record) << e.what();
    }
  }
}

TEST(TavJsonError, TheReaderNamesTheRecordThatFailsAfterHandingOutTheOthers) {
  const std::string good = TavJsonText(TavXlateAssignmentData());
  std::string bad = good;
  bad.replace(bad.find("\"kind\":0"), 8, "\"kind\":0.5");
  std::string dup = good;
  dup.replace(dup.find("\"block\":0"), 9, "\"block\":0,\"block\":0");
  struct Case {
    std::string json;
    std::size_t whole;  // records handed out before the error
    std::string what;
  } const cases[] = {
      {"[" + good + "," + good + "," + bad + "]", 2,
       "1:" + std::to_string(2 * good.size() + 4 + bad.find("0.5")) +
           ": record #3 (line 1): activityKey.kind"},
      {"[" + good + ",\n" + dup + "]", 1,
       "2:" + std::to_string(dup.find("\"block\":0,\"block\"") + 11) +
           ": record #2 (line 2): activityKey.block: duplicate field"},
      {good + "\n\n" + bad + "\n", 1,
       "3:" + std::to_string(bad.find("0.5") + 1) + ": record #2 (line 3): activityKey.kind"},
      {"[" + good + ", 7]", 1,
       "1:" + std::to_string(good.size() + 4) +
           ": record #2 (line 1): expected an object, found the number 7"},
      {"\"text\"", 0, "1:1: record #1 (line 1): expected an object, found a string"},
      {good + "\n" + good + " x\n", 2,
       "2:" + std::to_string(good.size() + 2) +
           ": malformed JSON: 'x' after the record; expected the end of the line"},
      {"[" + good + ",\n  " + good + "\n", 2,
       "2:" + std::to_string(good.size() + 3) +
           ": malformed JSON: the end of the text after a record; expected ',' or ']'"},
      {"[" + good + " " + good + "]", 1,
       "1:" + std::to_string(good.size() + 3) +
           ": malformed JSON: '{' after a record; expected ',' or ']'"},
      {"[" + good + "] {}", 1,
       "1:" + std::to_string(good.size() + 4) +
           ": malformed JSON: '{' after the array; expected the end of the text"},
      {"[" + good + ",]", 1,
       "1:" + std::to_string(good.size() + 3) +
           ": malformed JSON: ']' after ','; expected a record"},
      {"[", 0, "1:2: malformed JSON: the end of the text after '['; expected a record"},
      {good + "\n{\"resolutionData\": -1e99999}\n", 1,
       "2:20: record #2 (line 2): resolutionData: expected an object, found the number -1e99999"},
      {good + "\n\xef\xbb\xbf" + good + "\n", 1,
       "2:1: malformed JSON: the byte 0xef where a record begins; a byte order mark may only "
       "begin the text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::istringstream in(c.json);
    TavJsonReader reader(in);
    TavXlateAssignmentData read;
    std::size_t whole = 0;
    try {
      while (reader.Next(read)) ++whole;
      ADD_FAILURE() << "no error";
    } catch (const TavJsonError& e) {
      EXPECT_THAT(e.what(), StartsWith(c.what));
      // After an error the reader gives the same error again.
      EXPECT_THROW(reader.Next(read), TavJsonError);
    }
    EXPECT_EQ(whole, c.whole);
  }
}

}  // namespace
