// The tool's entry points called in the process, as the fuzz targets call
// them: sweeps over damaged captures and the JSON form's edge values.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tavixcli.h"
#include "tavixfields.h"
#include "tavixfieldtext.h"
#include "tavixreplace.h"
#include "tavixres.h"
#include "tavixres_json.h"
#include "tavtest.h"
#include "tavtest_json_faults.h"
#include "tavtest_shown.h"

namespace {

using tavtest::Bytes;
using tavtest::EdgeRecords;
using tavtest::JsonFault;
using tavtest::kJsonFaults;
using tavtest::OidFill;
using tavtest::SplitLines;
using tavtest::Str;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Streams the records back to back into one TavStream. The tests rely on a capture of the first n
// records being a prefix of the capture of them all, so its size is also the offset where record n
// ends.
std::vector<unsigned char> Capture(const std::vector<TavXlateAssignmentData>& records) {
  TavStream s;
  for (const auto& r : records) s << r;
  return s.Bytes();
}

// Sets the query type and appends the paths in the order given. The other fields keep their
// defaults, so a test that needs an activity key fills it in on the result.
TavXlateAssignmentData Record(std::uint32_t qType, std::vector<TavPath> paths) {
  TavXlateAssignmentData r;
  r.resolutionData.qType = qType;
  for (const TavPath& p : paths) r.resolutionData.AddPath(p);
  return r;
}

// --- the JSON form -------------------------------------------------------------------

TEST(TavixJson, DecodeThenEncodeGivesTheLibrarysOwnBytes) {
  const std::vector<unsigned char> capture = Capture(EdgeRecords());
  std::ostringstream json, err;
  ASSERT_EQ(tavixcli::Decode("edge", capture, true, json, err), 0) << err.str();
  // The JSON form puts one record on one line, so the number of lines must equal the number of
  // records.
  EXPECT_EQ(SplitLines(json.str()).size(), EdgeRecords().size());
  std::vector<unsigned char> again;
  ASSERT_EQ(tavixcli::Encode("edge", json.str(), again, err), 0) << err.str();
  EXPECT_EQ(again, capture);
}

TEST(TavixJson, EncodeAcceptsHexInEitherCaseAndTextForAnyString) {
  const std::string base = TavJsonText(TavXlateAssignmentData());
  std::string json = base;
  // The 15 is the length of "fullName":null, counted with its quotes. The count and the search
  // text have to change together, or the edit leaves stray characters that make the JSON
  // malformed.
  json.replace(json.find("\"fullName\":null"), 15, "\"fullName\":{\"hex\":\"4142Ff\"}");
  std::vector<unsigned char> capture;
  std::ostringstream err;
  ASSERT_EQ(tavixcli::Encode("x", json, capture, err), 0) << err.str();
  TavStream s(capture.data(), capture.size());
  TavXlateAssignmentData r;
  s >> r;
  EXPECT_EQ(tavtest::Text(r.activityKey.fullName), "AB\xff");
}

TEST(TavixJson, EveryFieldIsCheckedAndNamed) {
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
    std::vector<unsigned char> capture = {'k', 'e', 'p', 't'};
    std::ostringstream err;
    EXPECT_EQ(tavixcli::Encode("in.json", json, capture, err), 1);
    EXPECT_THAT(err.str(),
                ::testing::MatchesRegex("tavix: in.json:1:[0-9]+: record #1 \\(line 1\\): .*\n"));
    EXPECT_THAT(err.str(), HasSubstr(c.message));
    EXPECT_EQ(SplitLines(err.str()).size(), 1u);
    EXPECT_EQ(capture, (std::vector<unsigned char>{'k', 'e', 'p', 't'}));
  }
}

TEST(TavixJson, DocumentsNameTheRecordThatFails) {
  const std::string good = TavJsonText(TavXlateAssignmentData());
  std::string bad = good;
  bad.replace(bad.find("\"kind\":0"), 8, "\"kind\":0.5");
  std::string dup = good;
  dup.replace(dup.find("\"block\":0"), 9, "\"block\":0,\"block\":0");
  struct Case {
    std::string json;
    std::string message;
  } const cases[] = {
      {"[" + good + "," + good + "," + bad + "]", "record #3 (line 1): activityKey.kind"},
      {"[" + good + ",\n" + dup + "]", "record #2 (line 2): activityKey.block: duplicate field"},
      {good + "\n\n" + bad + "\n", "record #2 (line 3): activityKey.kind"},
      {good + "\n" + dup + "\n", "record #2 (line 2): activityKey.block: duplicate field"},
      {"[" + good + ", 7]", "record #2 (line 1): expected an object, found the number 7"},
      {"\"text\"", "record #1 (line 1): expected an object, found a string"},
      {good + "\n" + good + " x\n", "x:2:"},
      {"[" + good + ",\n  " + good + "\n",
       "x:2:" + std::to_string(good.size() + 3) +
           ": malformed JSON: the end of the text after a record; expected ',' or ']'"},
      {"{\"resolutionData\":\n  {\"qType\": 01}}", "x:2:14: malformed JSON"},
      {"1e99999", "x:1:1: record #1 (line 1): expected an object, found the number 1e99999"},
      {good + "\n{\"resolutionData\": -1e99999}\n",
       "x:2:20: record #2 (line 2): resolutionData: expected an object, found the number "
       "-1e99999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::vector<unsigned char> capture;
    std::ostringstream err;
    EXPECT_EQ(tavixcli::Encode("x", c.json, capture, err), 1);
    EXPECT_THAT(err.str(), HasSubstr(c.message));
    EXPECT_EQ(SplitLines(err.str()).size(), 1u) << err.str();
  }
}

TEST(TavixJson, AnEmptyDocumentIsAnEmptyCapture) {
  for (const char* text : {"", "\n", "  \n\t\n", "[]"}) {
    // The byte already in the vector shows that a successful Encode replaces the contents: without
    // that, the result would still hold it.
    std::vector<unsigned char> capture = {1};
    std::ostringstream err;
    EXPECT_EQ(tavixcli::Encode("x", text, capture, err), 0) << err.str();
    EXPECT_THAT(capture, IsEmpty());
  }
}

// --- damaged captures ----------------------------------------------------------------

// The oracle of the text form: the library's dump shown, with every string
// that holds a zero byte shown whole, where the dump cuts it at the zero.
std::string TextOf(const TavXlateAssignmentData& record) {
  TavXlateAssignmentData marked = record;
  std::vector<std::pair<std::string, std::string>> whole;  // mark, shown string
  auto mark = [&whole](TavString& s) {
    if (s.IsNull()) return;
    const std::string bytes(s.C_str(), s.Length());
    if (bytes.find('\0') == std::string::npos) return;
    const std::string m = "@@" + std::to_string(whole.size()) + "@@";
    whole.emplace_back(m, tavtest::ShownOracle(bytes));
    s = m.c_str();
  };
  marked.resolutionData.paths.clear();
  for (TavPath path : record.resolutionData.paths) {
    mark(path.name);
    mark(path.systemGroup);
    marked.resolutionData.AddPath(path);
  }
  mark(marked.activityKey.fullName);
  std::string text = tavtest::ShownOracle(tavtest::Dump(marked));
  for (const auto& [m, shown] : whole) {
    const std::size_t at = text.find(m);  // not there when the dump leaves it out
    if (at != std::string::npos) text.replace(at, m.size(), shown);
  }
  return text;
}

TEST(TavixDecode, EveryPrefixDecodesTheWholeRecordsThenNamesTheCut) {
  // The oracle: the library's own dump of each record, one per line.
  const std::vector<TavXlateAssignmentData> records = EdgeRecords();
  const std::vector<unsigned char> capture = Capture(records);
  // ends[k] is the end of record k, while texts has one entry more and starts with the empty text.
  // With whole records complete, texts[whole] is therefore exactly the expected output, also when
  // whole is 0.
  std::vector<std::size_t> ends;   // where each record ends
  std::vector<std::string> texts;  // what decode prints for the first n records
  texts.push_back("");
  for (std::size_t n = 1; n <= records.size(); ++n) {
    ends.push_back(
        Capture({records.begin(), records.begin() + static_cast<std::ptrdiff_t>(n)}).size());
    texts.push_back(texts.back() + TextOf(records[n - 1]) + "\n");
  }
  // The range includes both the empty prefix and the full capture, which must succeed along with
  // every other record boundary.
  for (std::size_t size = 0; size <= capture.size(); ++size) {
    SCOPED_TRACE(size);
    const std::vector<unsigned char> prefix(capture.begin(),
                                            capture.begin() + static_cast<std::ptrdiff_t>(size));
    std::size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= size) ++whole;
    // After the loop, whole counts the records that end at or before the cut. The prefix is clean
    // only when the last of them ends exactly there; size 0 has no such record and is named
    // separately.
    const bool atBoundary = size == 0 || (whole > 0 && ends[whole - 1] == size);
    std::ostringstream out, err;
    const int status = tavixcli::Decode("c", prefix, false, out, err);
    // Checked on failure as well: the records before the cut must already be printed, and nothing
    // of the cut one.
    EXPECT_EQ(out.str(), texts[whole]);
    if (atBoundary) {
      EXPECT_EQ(status, 0);
      EXPECT_THAT(err.str(), IsEmpty());
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_THAT(err.str(),
                  StartsWith("tavix: c: record #" + std::to_string(whole + 1) + " at byte "));
      EXPECT_EQ(SplitLines(err.str()).size(), 1u);
    }
  }
}

TEST(TavixDecode, EveryByteDamagedIsCaughtOrDecodesLosslessly) {
  // Whatever a single byte becomes, decode either fails with one message or
  // gives JSON that encodes back to exactly the damaged bytes.
  const std::vector<unsigned char> capture = Capture({EdgeRecords()[0], EdgeRecords()[9]});
  const unsigned char values[] = {0x00, 0x01, 0x10, 0x80, 0xff, 'N', 'S', 'Z', 'B'};
  for (std::size_t i = 0; i < capture.size(); ++i) {
    for (const unsigned char v : values) {
      std::vector<unsigned char> damaged = capture;
      // The new value may equal the byte already there. The capture is then undamaged, and the
      // check below is the plain round trip.
      damaged[i] = v;
      std::ostringstream json, err;
      const int status = tavixcli::Decode("d", damaged, true, json, err);
      if (status != 0) {
        ASSERT_EQ(status, 1);
        ASSERT_EQ(SplitLines(err.str()).size(), 1u) << i;
        continue;
      }
      std::vector<unsigned char> again;
      ASSERT_EQ(tavixcli::Encode("d", json.str(), again, err), 0) << i << err.str();
      // The comparison is with the damaged bytes, not the capture they came from: a changed byte
      // that decode accepts has to survive in the JSON instead of being normalised away.
      ASSERT_EQ(again, damaged) << "byte " << i << " set to " << int{v};
    }
  }
}

TEST(TavixDecode, ALevelPastSixteenBitsIsAFaultNotATruncation) {
  // The first two values lie just outside the signed 16-bit range of -32768 to 32767. The third,
  // 65537, would turn into an innocent 1 if it were narrowed without a check.
  for (const long level : {32768L, -32769L, 65536L + 1}) {
    SCOPED_TRACE(level);
    TavStream s;
    // Written by hand, because the level is streamed here as a long that can exceed the range. The
    // query type and the path count come first at five bytes each, which places the level at byte
    // 10.
    s << 0L << 0L << level << -1L << 0L << 0L;
    s << TavActivityKey();
    std::ostringstream out, err;
    EXPECT_EQ(tavixcli::Decode("l", s.Bytes(), false, out, err), 1);
    EXPECT_THAT(err.str(), HasSubstr("record #1 at byte 10: resolutionData.lowerLevel: the level " +
                                     std::to_string(level) + " does not fit in 16 bits"));
  }
}

TEST(TavixDecode, AnOidBlockOfAnotherLengthIsAFaultAndReachesNoReporter) {
  TavStream s;
  // Six longs of five bytes make 30, and the three-letter string takes 8 more, so the block that
  // follows starts at byte 38, as the message must say.
  s << 0L << 0L << -1L << -1L << 0L << 0L << Str("act");
  const char bytes[17] = {};
  s.PutVarOpaque(bytes, 17);
  // The sink is set up before Decode runs, so that it is there to record a report. The count of 0
  // below shows that the tool finds the wrong length without the library reporting an error.
  tavtest::RecordingSink sink;
  std::ostringstream out, err;
  EXPECT_EQ(tavixcli::Decode("o", s.Bytes(), false, out, err), 1);
  EXPECT_THAT(err.str(), HasSubstr("record #1 at byte 38: activityKey.atid.oid: expected a "
                                   "16-byte block item (an OID), found a block of 17 bytes"));
  EXPECT_EQ(sink.Count(tavtest::Event::Report), 0u);
}

TEST(TavixDecode, AHugePathCountFailsAtTheEndOfTheCapture) {
  TavStream s;
  // The largest count allowed is not itself an error. Decode must go on to the first path and fail
  // there, at byte 10, where the capture ends.
  s << 0L << static_cast<long>(TavPathList::max_size());
  std::ostringstream out, err;
  EXPECT_EQ(tavixcli::Decode("h", s.Bytes(), false, out, err), 1);
  EXPECT_THAT(err.str(), HasSubstr("record #1 at byte 10: resolutionData.paths[0].name: expected "
                                   "a string item, found the end of the stream"));
}

TEST(TavixDecode, MorePathsThanTheListHoldsAreRefusedByTheirCountInEveryForm) {
  // Refused in the words encode uses, before any path is read.
  TavStream s;
  // One more than the limit. The fault is now placed on the count itself at byte 5, although no
  // path follows, which shows that the count is checked before any path is read.
  s << 0L << static_cast<long>(TavPathList::max_size() + 1);
  const std::string message =
      "tavix: h: record #1 at byte 5: resolutionData.paths (count): "
      "more than 44739242 paths\n";
  for (const bool json : {false, true}) {
    std::ostringstream out, err;
    EXPECT_EQ(tavixcli::Decode("h", s.Bytes(), json, out, err), 1);
    EXPECT_EQ(err.str(), message);
  }
  std::ostringstream out, err;
  EXPECT_EQ(tavixcli::Items("h", s.Bytes(), out, err), 1);
  EXPECT_EQ(err.str(), message);
}

TEST(TavixItemsInProcess, AnEmptyCaptureHasNoItems) {
  std::ostringstream out, err;
  EXPECT_EQ(tavixcli::Items("e", {}, out, err), 0);
  EXPECT_THAT(out.str(), IsEmpty());
  EXPECT_THAT(err.str(), IsEmpty());
}

TEST(TavixItemsInProcess, EveryPrefixListsTheItemsThatAreWhole) {
  const std::vector<unsigned char> capture = Capture({EdgeRecords()[0], EdgeRecords()[10]});
  std::ostringstream fullOut, fullErr;
  ASSERT_EQ(tavixcli::Items("c", capture, fullOut, fullErr), 0);
  const std::vector<std::string> full = SplitLines(fullOut.str());
  // Each line starts with its item's offset; an item ends where the next begins.
  std::vector<std::size_t> ends;
  for (std::size_t i = 1; i < full.size(); ++i) ends.push_back(std::stoul(full[i]));
  ends.push_back(capture.size());
  ASSERT_EQ(ends.size(), full.size());
  for (std::size_t size = 0; size < capture.size(); ++size) {
    SCOPED_TRACE(size);
    std::ostringstream out, err;
    tavixcli::Items("c", {capture.begin(), capture.begin() + static_cast<std::ptrdiff_t>(size)},
                    out, err);
    const auto whole = static_cast<std::size_t>(
        std::count_if(ends.begin(), ends.end(), [size](std::size_t end) { return end <= size; }));
    EXPECT_EQ(SplitLines(out.str()), std::vector<std::string>(full.begin(), full.begin() + whole));
  }
}

// --- each record as it arrives -----------------------------------------------------

// An input that gives one byte a read and, at each read, checks what the
// output has sent so far against `sentFor`: what the command writes for the
// bytes given before.
class TricklingInput : public tavixcli::Input {
 public:
  using SentFor = std::function<std::string(const std::string& given)>;
  TricklingInput(const std::string& bytes, const std::string& sent, SentFor sentFor)
      : Input("trickle"), _bytes(bytes), _sent(sent), _sentFor(std::move(sentFor)) {}

  std::size_t Read(unsigned char* p, std::size_t n) override {
    const std::string given = _bytes.substr(0, _given);
    const std::string expected = _sentFor(given);
    EXPECT_TRUE(_sent == expected) << "before reading byte " << _given << ": " << _sent.size()
                                   << " bytes sent, not " << expected.size();
    if (_given == _bytes.size() || n == 0) return 0;
    *p = static_cast<unsigned char>(_bytes[_given++]);
    return 1;
  }

 private:
  const std::string& _bytes;
  const std::string& _sent;
  SentFor _sentFor;
  std::size_t _given = 0;
};

TEST(TavixArrivalInProcess, BeforeEachReadTheOutputHoldsTheWholeRecordsGivenAndNoMore) {
  const std::vector<unsigned char> captureBytes = Capture(EdgeRecords());
  const std::string capture(captureBytes.begin(), captureBytes.end());
  std::ostringstream jsonOut, jsonErr;
  ASSERT_EQ(tavixcli::Decode("c", captureBytes, true, jsonOut, jsonErr), 0) << jsonErr.str();
  const std::string json = jsonOut.str();
  using Command = std::function<int(tavixcli::Input&, tavixcli::Output&, std::ostream&)>;
  auto decode = [](tavixcli::DecodeForm form) {
    return [form](tavixcli::Input& in, tavixcli::Output& out, std::ostream& err) {
      return tavixcli::Decode(in, form, out, err);
    };
  };
  struct Case {
    const char* what;
    Command command;
    const std::string& input;
    // The input is JSON Lines: a record is whole at its closing brace,
    // before its line ends.
    bool byLines;
  };
  const Case cases[] = {
      {"decode", decode(tavixcli::DecodeForm::Text), capture, false},
      {"decode --json", decode(tavixcli::DecodeForm::Json), capture, false},
      {"decode --raw", decode(tavixcli::DecodeForm::Raw), capture, false},
      {"items",
       [](tavixcli::Input& in, tavixcli::Output& out, std::ostream& err) {
         return tavixcli::Items(in, out, err);
       },
       capture, false},
      {"encode",
       [](tavixcli::Input& in, tavixcli::Output& out, std::ostream& err) {
         return tavixcli::Encode(in, out, err);
       },
       json, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What the command writes for a prefix read whole from memory.
    auto sentFor = [&c](const std::string& given) {
      std::size_t size = given.size();
      if (c.byLines) {
        size = 0;
        for (std::size_t end = c.input.find('\n'); end != std::string::npos && end <= given.size();
             end = c.input.find('\n', end + 1))
          size = end;
      }
      const std::string whole = given.substr(0, size);
      tavixcli::MemoryInput in("m", whole.data(), whole.size());
      std::string text;
      tavixcli::StringOutput out(text);
      std::ostringstream err;
      c.command(in, out, err);
      return text;
    };
    std::string sent;
    tavixcli::StringOutput out(sent);
    TricklingInput in(c.input, sent, sentFor);
    std::ostringstream err;
    EXPECT_EQ(c.command(in, out, err), 0) << err.str();
    EXPECT_TRUE(sent == sentFor(c.input));
  }
}

// One byte a read, counting the bytes given.
class OneByteInput : public tavixcli::Input {
 public:
  explicit OneByteInput(const std::vector<unsigned char>& bytes) : Input("b"), _bytes(bytes) {}
  std::size_t Read(unsigned char* p, std::size_t n) override {
    if (_given == _bytes.size() || n == 0) return 0;
    *p = _bytes[_given++];
    return 1;
  }
  std::size_t Given() const { return _given; }

 private:
  const std::vector<unsigned char>& _bytes;
  std::size_t _given = 0;
};

TEST(TavixArrivalInProcess, AnItemOfTheWrongKindIsRefusedOnceItsTagHasArrived) {
  // Each item claims far more payload than follows: a reader that waited
  // for it would read to the input's end.
  const unsigned char huge[] = {0xff, 0xff, 0xff, 0x7f};
  struct Case {
    const char* what;
    std::size_t numbers;  // the numbers before the item
    bool act;             // and the activity's name, a string
    unsigned char tag;
    const char* problem;
  };
  const Case cases[] = {
      {"a string for a number", 0, false, 'S', "expected a number item, found a string item"},
      {"a block for a number", 3, false, 'B', "expected a number item, found a block item"},
      {"a block for a string", 6, false, 'B', "expected a string item, found a block item"},
      {"a string for a block", 6, true, 'S', "expected a block item"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TavStream s;
    for (std::size_t i = 0; i < c.numbers; ++i) s << 0L;
    if (c.act) s << Str("act");
    std::vector<unsigned char> bytes = s.Bytes();
    const std::size_t tagAt = bytes.size();
    bytes.push_back(c.tag);
    bytes.insert(bytes.end(), std::begin(huge), std::end(huge));
    bytes.insert(bytes.end(), 64, 'x');
    OneByteInput in(bytes);
    std::string text;
    tavixcli::StringOutput out(text);
    std::ostringstream err;
    EXPECT_EQ(tavixcli::Decode(in, tavixcli::DecodeForm::Text, out, err), 1);
    EXPECT_THAT(err.str(), HasSubstr("at byte " + std::to_string(tagAt)));
    EXPECT_THAT(err.str(), HasSubstr(c.problem));
    EXPECT_EQ(in.Given(), tagAt + 1);
  }
}

// An input that gives one byte a read and, before each, looks whether a
// file in `dir` holds a byte yet.
class WatchingInput : public tavixcli::Input {
 public:
  WatchingInput(const std::string& bytes, const std::string& dir)
      : Input("watch"), _bytes(bytes), _dir(dir) {}
  std::size_t Read(unsigned char* p, std::size_t n) override {
    for (const auto& entry : std::filesystem::directory_iterator(_dir)) {
      if (entry.file_size() != 0 && _firstWritten == std::string::npos) _firstWritten = _given;
    }
    if (_given == _bytes.size() || n == 0) return 0;
    *p = static_cast<unsigned char>(_bytes[_given++]);
    return 1;
  }
  /// The bytes given when a file in `dir` first held some; npos: never.
  std::size_t FirstWritten() const { return _firstWritten; }

 private:
  const std::string& _bytes;
  std::string _dir;
  std::size_t _given = 0;
  std::size_t _firstWritten = std::string::npos;
};

TEST(TavixArrivalInProcess, AFileNoOneSeesUntilItIsWholeIsNotWrittenBeforeEachRead) {
  // encode -o OUT: what is sent before the rename is seen by no one, so
  // the records wait in the buffer, not in the temporary, here a named one.
  std::string json;
  for (const TavXlateAssignmentData& r : EdgeRecords()) json += TavJsonText(r) + "\n";
  std::string pattern = ::testing::TempDir() + "tavixout-XXXXXX";
  const std::string dir = ::mkdtemp(pattern.data());
  const std::string target = dir + "/out.tav";
  {
    tavixcli::FileOutput out(target, false);
    EXPECT_FALSE(out.SeenAsSent());
    WatchingInput in(json, dir);
    std::ostringstream err;
    ASSERT_EQ(tavixcli::Encode(in, out, err), 0) << err.str();
    EXPECT_EQ(in.FirstWritten(), std::string::npos) << "of " << json.size() << " bytes";
    EXPECT_EQ(out.Commit(), "");
  }
  std::vector<unsigned char> expected;
  std::ostringstream err;
  ASSERT_EQ(tavixcli::Encode("j", json, expected, err), 0) << err.str();
  std::ifstream file(target, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
  EXPECT_TRUE(written == std::string(expected.begin(), expected.end()));
  std::filesystem::remove_all(dir);
  // Written in place, a device shows each record as it is sent.
  EXPECT_TRUE(tavixcli::FileOutput("/dev/null").SeenAsSent());
}

// --- the output's buffer -------------------------------------------------------------

TEST(TavixOutput, SendWholeSendsTheWholeRecordsAndKeepsThePartThatFollows) {
  std::string sink;
  tavixcli::StringOutput out(sink);
  out.Write("a\n");
  out.EndRecord();
  out.Write("b");
  out.SendWhole();
  EXPECT_EQ(sink, "a\n");
  out.Flush();
  EXPECT_EQ(sink, "a\nb");
}

// --- the command line in the process -------------------------------------------------

int RunTool(std::vector<const char*> args, const std::string& input, std::string& out,
            std::string& err, bool terminal = false) {
  // Run takes its arguments in the form of main, with the program name first, so callers pass only
  // what follows it.
  args.insert(args.begin(), "tavix");
  tavixcli::MemoryInput in("<stdin>", input.data(), input.size());
  out.clear();
  tavixcli::StringOutput o(out);
  std::ostringstream e;
  const int status =
      tavixcli::Run(static_cast<int>(args.size()), args.data(), {in, o, e, terminal});
  // Output still held by o has to reach out before the caller looks at it, and Run has returned by
  // then.
  o.Flush();
  err = e.str();
  return status;
}

TEST(TavixRun, EncodeRefusesToWriteACaptureToATerminal) {
  const std::string json = TavJsonText(TavXlateAssignmentData());
  std::string out, err;
  // Output goes to standard output both by default and when -o names it with a dash, and both ways
  // must be refused.
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"encode", "-"},
        std::vector<const char*>{"encode", "-o", "-", "-"}}) {
    // The refusal has status 2, unlike the 1 that bad input gives in the other tests. Nothing may
    // have been written by then.
    EXPECT_EQ(RunTool(args, json, out, err, true), 2);
    EXPECT_THAT(out, IsEmpty());
    EXPECT_THAT(err, HasSubstr("refusing to write a capture to a terminal"));
  }
  EXPECT_EQ(RunTool({"encode", "-"}, json, out, err, false), 0) << err;
  EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.end()),
            Capture({TavXlateAssignmentData()}));
}

TEST(TavixRun, TraceSwitchesOnTheLibrarysEntryAndDetailReports) {
  tavtest::ScopedTrace keep(false, 0, 0, 0);
  tavtest::RecordingSink sink;
  // The single path is what makes the library's detail message say that the vector size is 1.
  const std::vector<unsigned char> capture = Capture({Record(1, {TavPath()})});
  std::string out, err;
  ASSERT_EQ(RunTool({"--trace", "decode"}, std::string(capture.begin(), capture.end()), out, err),
            0);
  EXPECT_TRUE(TavTrace::_On);
  EXPECT_EQ(TavTrace::_Level, 3u);
  // 0x41 combines the two categories looked for below: 1 for the entry report and 0x40 for the
  // detail report. These settings are static members, so they can still be read after RunTool
  // returns.
  EXPECT_EQ(TavTrace::_Categories, 0x41u);
  EXPECT_EQ(TavTrace::_Components, 0x40u);
  bool entry = false, detail = false;
  for (const auto& e : sink.Of(tavtest::Event::Trace)) {
    entry = entry || (e.category == 1 && e.message == " >entry");
    detail = detail || (e.category == 0x40 && e.message == "Vector size is 1");
  }
  EXPECT_TRUE(entry);
  EXPECT_TRUE(detail);
}

// --- places, marks and limits of the JSON text ---------------------------------------

std::string EncodeError(const std::string& json) {
  std::vector<unsigned char> capture;
  std::ostringstream err;
  EXPECT_EQ(tavixcli::Encode("j", json, capture, err), 1);
  EXPECT_EQ(SplitLines(err.str()).size(), 1u) << err.str();
  return err.str();
}

TEST(TavixJsonPlace, AnErrorAtAPieceBoundaryIsPlacedOnTheBytesCounted) {
  // The text is read 64 KiB at a time; the token that fails ends the first
  // piece, and is placed where it begins.
  struct Case {
    std::string last;  // ends at byte 65536
    std::string message;
  } const cases[] = {
      {"1", ":1:65536: malformed JSON: '1' where a key begins; expected '\"'"},
      {"1e999", ":1:65532: malformed JSON: '1' where a key begins; expected '\"'"},
      {"0123", ":1:65533: malformed JSON: '0' where a key begins; expected '\"'"},
      {"\"key\" 1", ":1:65530: record #1 (line 1): key: unknown field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    const std::string json = "{" + std::string(65535 - c.last.size(), ' ') + c.last + " }\n";
    EXPECT_THAT(EncodeError(json), HasSubstr("tavix: j" + c.message));
  }
}

TEST(TavixJsonPlace, TheEndOfTheTextIsItsLastByteThatIsNotBlankInAnyPiece) {
  // The head is 39 bytes long. With the open brace after 100000 blanks, the brace is at column
  // 100040 and the error one past it, at 100041. With the brace right after the head, the error is
  // at 41, however many blanks or newlines follow.
  const std::string head = "{\"resolutionData\":{\"qType\":26,\"paths\":[";
  // More than one piece of 65536 bytes, so the last byte that counts and the end of the text are
  // read in different pieces.
  const std::string blanks(100000, ' ');
  EXPECT_THAT(EncodeError(head + blanks + "{\n"), HasSubstr("tavix: j:1:100041: malformed JSON"));
  EXPECT_THAT(EncodeError(head + "{" + blanks + "\n"), HasSubstr("tavix: j:1:41: malformed JSON"));
  EXPECT_THAT(EncodeError(head + "{\n" + blanks + "\n" + blanks),
              HasSubstr("tavix: j:1:41: malformed JSON"));
}

TEST(TavixJsonPlace, EveryOffsetOfAnErrorIsPlacedWhereItIs) {
  // A control byte, never JSON text, at each offset across two piece
  // boundaries: its place is its line and column, counted by the oracle.
  const std::string record = TavJsonText(TavXlateAssignmentData());
  std::string lines;
  while (lines.size() < 3 * 65536) lines += record + "\n";
  // Covers the eight bytes before and the eight from the boundary on. The inner loop repeats them
  // one piece later, up to offset 131079, which is well within the three pieces of text built
  // above.
  for (std::size_t at = 65536 - 8; at < 65536 + 8; ++at) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}}) {
      const std::size_t offset = at + (piece - 1) * 65536;
      std::string json = lines;
      const std::size_t line = std::count(json.begin(), json.begin() + offset, '\n');
      // The search starts at offset - 1 so that only newlines before the damaged byte count. The
      // column is then one-based from the byte after that newline.
      const std::size_t start = line == 0 ? 0 : json.rfind('\n', offset - 1) + 1;
      // Overwriting a newline would join two records on one line, so these offsets are skipped.
      if (json[offset] == '\n') continue;
      json[offset] = '\x01';
      SCOPED_TRACE(offset);
      EXPECT_THAT(EncodeError(json),
                  HasSubstr("tavix: j:" + std::to_string(line + 1) + ":" +
                            std::to_string(offset - start + 1) + ": malformed JSON"));
    }
  }
}

TEST(TavixJsonMark, AByteOrderMarkIsTakenAtTheStartOfEveryFormAndNowhereElse) {
  const std::string bom = "\xef\xbb\xbf";
  const std::string record = TavJsonText(TavXlateAssignmentData());
  const std::vector<unsigned char> one = Capture({TavXlateAssignmentData()});
  const std::vector<unsigned char> two =
      Capture({TavXlateAssignmentData(), TavXlateAssignmentData()});
  struct Case {
    // A null pointer stands for an empty capture, which is what a byte order mark with nothing
    // after it gives.
    std::string json;
    const std::vector<unsigned char>* capture;
  } const taken[] = {
      {bom + record, &one},
      {bom + "[" + record + "]", &one},
      {bom + " \n[" + record + "," + record + "]", &two},
      {bom + record + "\n" + record + "\n", &two},
      {bom, nullptr},
  };
  for (const Case& c : taken) {
    SCOPED_TRACE(c.json.substr(0, 8));
    std::vector<unsigned char> capture;
    std::ostringstream err;
    EXPECT_EQ(tavixcli::Encode("j", c.json, capture, err), 0) << err.str();
    EXPECT_EQ(capture, c.capture ? *c.capture : std::vector<unsigned char>{});
  }
  EXPECT_THAT(EncodeError(record + "\n" + bom + record + "\n"),
              HasSubstr("j:2:1: malformed JSON: the byte 0xef where a record begins"));
  // Columns count bytes here: the first mark takes columns 1 to 3, so the second begins at 4.
  EXPECT_THAT(EncodeError(bom + bom + record), HasSubstr("j:1:4: malformed JSON: the byte 0xef"));
  EXPECT_THAT(EncodeError("[" + bom + record + "]"), HasSubstr("j:1:2: malformed JSON"));
  // With the third byte of the mark absent, the fault is at the byte found in its place, the brace
  // at column 3.
  EXPECT_THAT(EncodeError("\xef\xbb" + record),
              HasSubstr("j:1:3: malformed JSON: '{' inside a byte order mark"));
}

TEST(TavixJsonText, WhatTheReaderEchoesIsShownOnOneLine) {
  // Bytes the JSON library puts in its own text as they are: C1 controls,
  // bytes that are not UTF-8, DEL, a backslash.
  for (const std::string& token :
       {std::string("\xc2\x9b"
                    "31m"),
        std::string("\xff\xfe"), std::string("\x7f"), std::string("\\q")}) {
    // The first token is written as two literals because a hex escape takes in every hex digit
    // after it, and the 31 would become part of \x9b.
    SCOPED_TRACE(token);
    const std::string message = EncodeError("{\"resolutionData\":" + token + "}");
    // The newline that ends the message is left out of the check. What remains must be printable
    // ASCII, so that a control byte in the input cannot act on a terminal.
    for (const char c : message.substr(0, message.size() - 1)) {
      const auto b = static_cast<unsigned char>(c);
      EXPECT_TRUE(b >= 0x20 && b < 0x7f) << message;
    }
  }
}

TEST(TavixJsonText, ANumberOfAnyLengthIsRefusedWhereItBegins) {
  // Valid JSON however long, and in whatever piece: out of its field's
  // range, placed at its first column and echoed clipped; digits in a
  // string, escaped quotes included, are no number.
  const std::string head = "{\"resolutionData\":{\"qType\":";
  const std::string range = " is out of range (0 to 4294967295)";
  for (const std::size_t blanks : {std::size_t{0}, std::size_t{65530}}) {
    struct Case {
      std::string number;
      std::string problem;
    } const cases[] = {
        {std::string(4097, '1'), std::string(64, '1') + "\xe2\x80\xa6 (4097 characters)" + range},
        {"-" + std::string(100000, '1'),
         "-" + std::string(63, '1') + "\xe2\x80\xa6 (100001 characters)" + range},
        {"1." + std::string(200000, '0'),
         "expected an integer from 0 to 4294967295, found the number 1." + std::string(62, '0') +
             "\xe2\x80\xa6 (200002 characters)"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.number.size());
      EXPECT_THAT(EncodeError(std::string(blanks, ' ') + head + c.number + ",\"paths\":[]}}"),
                  HasSubstr("j:1:" + std::to_string(blanks + head.size() + 1) +
                            ": record #1 (line 1): resolutionData.qType: " + c.problem));
    }
  }
  EXPECT_THAT(EncodeError(head + std::string(4096, '1') + "}}"), HasSubstr(range));
  TavXlateAssignmentData record =
      Record(1, {TavPath(Str(std::string(100000, '7').c_str()), Str("\"1111\\"),
                         TavEntityType::Qualified, {}, {}, 0)});
  const std::vector<unsigned char> capture = Capture({record});
  std::vector<unsigned char> again;
  std::ostringstream err;
  EXPECT_EQ(tavixcli::Encode("j", TavJsonText(record), again, err), 0) << err.str();
  EXPECT_EQ(again, capture);
}

// --- the text form ---------------------------------------------------------------------

TEST(TavixTextInProcess, EveryByteOfAStringIsShownAZeroIncluded) {
  TavXlateAssignmentData record =
      Record(1, {TavPath(Bytes(std::string("admin\0; rm -rf /", 16)), Bytes(std::string("\0", 1)),
                         TavEntityType::Qualified, {}, {}, 0)});
  record.activityKey.fullName = Bytes(std::string("a\0\xc2\x9b\xe2\x82\xac\xff", 8));
  record.activityKey.atid.oid = OidFill(0x01);  // a key that is not null is printed
  record.activityKey.kind = static_cast<TavActImplKind::Type>(1);
  std::ostringstream out, err;
  ASSERT_EQ(tavixcli::Decode("z", Capture({record}), false, out, err), 0) << err.str();
  EXPECT_THAT(out.str(), HasSubstr("with name admin\\x00; rm -rf /, system group: \\x00, type"));
  EXPECT_THAT(out.str(), HasSubstr("a\\x00\\xc2\\x9b\xe2\x82\xac\\xff"));
  EXPECT_EQ(out.str(), TextOf(record) + "\n");
  // Two records that differ after a zero byte print differently.
  TavXlateAssignmentData other = record;
  other.activityKey.fullName = Bytes(std::string("a\0b", 3));
  std::ostringstream otherOut;
  ASSERT_EQ(tavixcli::Decode("z", Capture({other}), false, otherOut, err), 0);
  EXPECT_NE(out.str(), otherOut.str());
}

// Strings that a zero byte cuts, or that hold the byte 0x01, long and short,
// many in one record, so that their text crosses the dump's buffer at every
// kind of place, each shown whole.
TEST(TavixTextInProcess, ManyLongAndCutStringsAreEachShownWhole) {
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += static_cast<char>(i * 7 % 256);
  std::vector<TavPath> paths;
  for (std::size_t k = 0; k < 300; ++k) {
    const std::string name = k % 3 != 0 ? std::string("a\1b", 3) : bytes.substr(k, 50 + k * 3);
    const std::string group = k % 2 != 0 ? std::string("x") : std::string("\0\1\\", 3);
    paths.push_back(TavPath(Bytes(name), Bytes(group), TavEntityType::Qualified, {}, {}, 0));
  }
  paths.push_back(
      TavPath(Bytes(bytes), Bytes(bytes.substr(5, 9000)), TavEntityType::Qualified, {}, {}, 0));
  TavXlateAssignmentData record = Record(1, paths);
  record.activityKey.fullName = Bytes(bytes.substr(100));
  record.activityKey.atid.oid = OidFill(0x01);  // a key that is not null is printed
  record.activityKey.kind = static_cast<TavActImplKind::Type>(1);
  std::ostringstream out, err;
  ASSERT_EQ(tavixcli::Decode("z", Capture({record, record}), false, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), TextOf(record) + "\n" + TextOf(record) + "\n");
}

// --- one hostile name through every path that shows it -----------------------------

// A name whose characters are well-formed UTF-8, controls among them, so
// that JSON text can carry it too: C0 controls and a zero byte, DEL, C1
// controls (CSI among them), a backslash, a double quote, letters, a
// noncharacter and a character of four bytes.
const std::string kHostileText =
    std::string("\x01\x07\t\n\x1b[2J\x7f\xc2\x80\xc2\x9b\\\"Ren\xc3\xa9 ") +
    "\xe6\x9d\xb1\xef\xbf\xbe\xf0\x9f\x98\x80" + std::string("k\0ey", 4);
// Then bytes that are not well-formed UTF-8: a byte that begins nothing, a
// lone continuation byte, a character cut short, overlong forms, a
// surrogate, a value past U+10FFFF, and a character cut by the end.
const std::string kHostileBytes =
    "\xff\x80\xe2\x82x\xc0\xaf\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80\xf0\x9f\x98";
// How every path shows them; the same between double quotes, but for the
// double quote.
const std::string kShownText =
    "\\x01\\x07\\x09\\x0a\\x1b[2J\\x7f\\xc2\\x80\\xc2\\x9b\\\\\"Ren\xc3\xa9 "
    "\xe6\x9d\xb1\xef\xbf\xbe\xf0\x9f\x98\x80k\\x00ey";
const std::string kQuotedText =
    "\\x01\\x07\\x09\\x0a\\x1b[2J\\x7f\\xc2\\x80\\xc2\\x9b\\\\\\\"Ren\xc3\xa9 "
    "\xe6\x9d\xb1\xef\xbf\xbe\xf0\x9f\x98\x80k\\x00ey";
const std::string kShownBytes =
    "\\xff\\x80\\xe2\\x82x\\xc0\\xaf\\xe0\\x80\\xaf\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80\\xf0\\x9f"
    "\\x98";

// `text` as a JSON string: controls as \u00XX, a quote and a backslash escaped.
std::string JsonString(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string json = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += {'\\', c};
    } else if (b < 0x20) {
      json += {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xf]};
    } else {
      json += c;
    }
  }
  return json + "\"";
}

TEST(TavixShown, OneHostileNameShowsTheSameInEveryPath) {
  const std::string name = kHostileText + kHostileBytes;
  const std::string shown = kShownText + kShownBytes;
  const std::string quoted = kQuotedText + kShownBytes;
  ASSERT_EQ(tavtest::ShownOracle(name), shown);  // the table agrees with the oracle
  ASSERT_EQ(tavtest::ShownOracle(name, true), quoted);

  // decode: the text form, the name as a path's name and system group and
  // as the activity's name (the dump cuts it at its zero; decode does not).
  TavXlateAssignmentData record =
      Record(1, {TavPath(Bytes(name), Bytes(name), TavEntityType::Qualified, {}, {}, 0)});
  record.activityKey.fullName = Bytes(name);
  record.activityKey.atid.oid = OidFill(0x01);  // a key that is not null is printed
  const std::vector<unsigned char> capture = Capture({record});
  {
    std::ostringstream out, err;
    ASSERT_EQ(tavixcli::Decode("c", capture, false, out, err), 0) << err.str();
    EXPECT_THAT(out.str(), HasSubstr("with name " + shown + ", system group: " + shown + ", "));
    EXPECT_THAT(out.str(), HasSubstr(": " + shown + ", "));  // the activity's name
  }
  // items: the string items between double quotes.
  {
    std::ostringstream out, err;
    ASSERT_EQ(tavixcli::Items("c", capture, out, err), 0) << err.str();
    EXPECT_THAT(out.str(), HasSubstr("  string  \"" + quoted +
                                     "\"  record #1 "
                                     "resolutionData.paths[0].name\n"));
    EXPECT_THAT(out.str(), HasSubstr("  string  \"" + quoted +
                                     "\"  record #1 "
                                     "activityKey.fullName\n"));
  }
  // A message of the tool: the input named by the name, its capture cut.
  {
    std::ostringstream out, err;
    EXPECT_EQ(tavixcli::Decode(name, {capture.begin(), capture.begin() + 3}, false, out, err), 1);
    EXPECT_THAT(err.str(), StartsWith("tavix: " + shown + ": record #1 at byte 0: "));
  }
  // The JSON library's messages, the key and the value it echoes between
  // quotes, and the tool's messages that carry them. JSON text carries
  // scalar values only, so these show the name's well-formed part.
  TavXlateAssignmentData r = Record(5, {});
  const std::string base = TavJsonText(r);
  std::string badKey = base;
  badKey.replace(badKey.find("\"kind\":0"), 8, "\"kind\":0," + JsonString(kHostileText) + ":1");
  std::string badValue = base;
  const std::string oid = "\"oid1\":\"00000000000000000000000000000000\"";
  badValue.replace(badValue.find(oid), oid.size(), "\"oid1\":" + JsonString(kHostileText));
  const struct {
    const std::string& json;
    std::string message;
    std::string field;
  } cases[] = {
      {badKey, "activityKey.\"" + kQuotedText + "\": unknown field",
       "activityKey.\"" + kQuotedText + "\""},
      {badValue,
       "activityKey.biid.oid1: expected 32 hexadecimal digits, found \"" + kQuotedText + "\"",
       "activityKey.biid.oid1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::istringstream is(c.json);
    TavJsonReader reader(is);
    TavXlateAssignmentData read;
    try {
      reader.Next(read);
      ADD_FAILURE() << "read";
    } catch (const TavJsonError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
      EXPECT_EQ(e.Field(), c.field);
    }
    std::vector<unsigned char> encoded;
    std::ostringstream err;
    EXPECT_EQ(tavixcli::Encode("j", c.json, encoded, err), 1);
    EXPECT_THAT(err.str(), HasSubstr(c.message));
  }
}

TEST(TavixItemsInProcess, AStringsFieldFollowsAtTheSameColumnHoweverItsCharactersAreMade) {
  // Each name shows as five characters: ASCII, a letter of two bytes, one of
  // three, a byte shown as \xNN. The field follows at one column, counted
  // in characters.
  std::vector<std::size_t> columns;
  for (const std::string& name : {std::string("Renee"),
                                  std::string("Ren\xc3\xa9"
                                              "e"),
                                  std::string("R\xe6\x9d\xb1nee"), std::string("R\x07")}) {
    SCOPED_TRACE(name);
    const std::vector<unsigned char> capture =
        Capture({Record(1, {TavPath(Bytes(name), Str("g"), TavEntityType::Qualified, {}, {}, 0)})});
    std::ostringstream out, err;
    ASSERT_EQ(tavixcli::Items("c", capture, out, err), 0) << err.str();
    const std::string line = SplitLines(out.str()).at(2);
    ASSERT_THAT(line, HasSubstr("\"" + tavixcli::Shown(name) + "\" "));
    const std::size_t tail = line.find("record #1 resolutionData.paths[0].name");
    ASSERT_NE(tail, std::string::npos) << line;
    columns.push_back(static_cast<std::size_t>(
        std::count_if(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(tail),
                      [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; })));
  }
  EXPECT_THAT(columns, testing::Each(columns[0]));
}

// --- limits, the same both ways ----------------------------------------------------------

TEST(TavixLimitsInProcess, EncodeAndDecodeRefuseInTheSameWords) {
  EXPECT_EQ(tavixfields::TooLong(4294967294u), "");
  EXPECT_EQ(tavixfields::TooLong(4294967295u),
            "a string of 4294967295 bytes, longer than a string can be (4294967294 bytes)");
  const tavixfields::Field& paths = tavixfields::RecordField().members[0].members[1];
  EXPECT_EQ(tavixfields::TooMany(paths, TavPathList::max_size()), "");
  EXPECT_EQ(tavixfields::TooMany(paths, TavPathList::max_size() + 1), "more than 44739242 paths");
}

// The inline tests that the walk and the JSON library make on every item
// pass exactly the values whose refusal text is empty.
TEST(TavixLimitsInProcess, EachTestPassesWhatItsTextLetsBy) {
  const std::uint64_t most = tavixfields::kStringMost;
  for (const std::uint64_t length :
       {std::uint64_t{0}, most - 1, most, most + 1, ~std::uint64_t{0}}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(tavixfields::FitsString(length), tavixfields::TooLong(length).empty());
    EXPECT_EQ(tavixfields::FitsString(length), length <= 4294967294u);
  }
  for (const std::int64_t level :
       {std::int64_t{-65537}, std::int64_t{-32769}, std::int64_t{-32768}, std::int64_t{0},
        std::int64_t{32767}, std::int64_t{32768}, std::int64_t{65537}}) {
    SCOPED_TRACE(level);
    EXPECT_EQ(tavixfields::FitsLevel(level), tavixfields::TooWide(level).empty());
    EXPECT_EQ(tavixfields::FitsLevel(level), level >= -32768 && level <= 32767);
  }
  const tavixfields::Field& data = tavixfields::RecordField().members[0];
  const tavixfields::Field& paths = data.members[1];
  const std::uint64_t pathsMost = TavPathList::max_size();
  struct Row {
    const tavixfields::Field* field;
    std::uint64_t count;
    bool fits;
  } const rows[] = {{&paths, 0, true},
                    {&paths, pathsMost, true},
                    {&paths, pathsMost + 1, false},
                    {&paths, ~std::uint64_t{0}, false},
                    {&data, ~std::uint64_t{0}, true}};  // no Sequence: no limit
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.field->name) + " " + std::to_string(row.count));
    EXPECT_EQ(tavixfields::FitsCount(*row.field, row.count), row.fits);
    EXPECT_EQ(tavixfields::TooMany(*row.field, row.count).empty(), row.fits);
  }
}

// --- the new file of -o ----------------------------------------------------------------

TEST(TavixFileOutput, ATemporaryNameAlwaysFitsNameMax) {
  for (const std::size_t length : {1u, 100u, 241u, 242u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = tavixcli::TemporaryName("/tmp/" + std::string(length, 'n'), "XXXXXX");
    EXPECT_EQ(name.rfind("/tmp/.", 0), 0u);
    EXPECT_LE(name.size() - 5, std::size_t{NAME_MAX});
    EXPECT_THAT(name, testing::EndsWith(".tavix-XXXXXX"));
  }
  // A cut falls between characters.
  std::string euros;
  for (int i = 0; i < 85; ++i) euros += "\xe2\x82\xac";
  const std::string name = tavixcli::TemporaryName(euros, "XXXXXX");
  EXPECT_EQ(tavixcli::Shown(name), name);  // well-formed UTF-8, nothing to show otherwise
  EXPECT_LE(name.size(), std::size_t{NAME_MAX});
}

TEST(TavixFileOutput, ANamedTemporaryGoesWithEverySignalThatEndsTheProcess) {
  // Where O_TMPFILE is not offered: the named temporary, removed by the
  // handler of each signal before the signal ends the process.
  for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                        SIGXCPU, SIGSEGV, SIGABRT, SIGBUS, SIGVTALRM, SIGPROF, SIGRTMIN}) {
    SCOPED_TRACE(sig);
    std::string pattern = ::testing::TempDir() + "tavixout-XXXXXX";
    // Each signal gets a new directory, so anything found in it at the end was left by this one
    // child.
    const std::string dir = ::mkdtemp(pattern.data());
    const std::string target = dir + "/out.tav";
    const pid_t pid = ::fork();
    if (pid == 0) {
      tavixcli::FileOutput out(target, false);
      // The data is written and flushed before the signal, so the process ends with its output
      // partly done.
      out.Write("partial", 7);
      out.Flush();
      ::kill(::getpid(), sig);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child must die of the signal itself. If it survived, it would reach _exit(0) and fail
    // here, as it would if a handler turned the signal into an ordinary exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    // rmdir succeeds only on an empty directory, so this one call shows that neither the temporary
    // nor the target was left behind.
    EXPECT_EQ(::rmdir(dir.c_str()), 0) << "left in " << dir;
  }
}

}  // namespace
