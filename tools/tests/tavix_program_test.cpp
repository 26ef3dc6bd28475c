// The tavix program, run as a user runs it: its output, exit statuses and
// messages, and the files it leaves behind.
#include <acl/libacl.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tavix_run.h"
#include "tavixres.h"
#include "tavtest.h"

namespace {

using namespace tavix_run;  // NOLINT(google-build-using-namespace): the runner is this test's
                            // vocabulary

using tavtest::SplitLines;

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// TAVIX_EXAMPLES is a string macro set outside this source. It names the directory of the sample
// files without a final slash, so each use adds "/sample.tav" and the like.
const std::string kExamples = TAVIX_EXAMPLES;

// The sample's bytes, read on the first call and kept until the program ends, so the returned
// reference stays valid and later calls read no file. Tests that patch or cut the capture work on
// copies. The byte offsets in the expected messages belong to this one sample of three records and
// 545 bytes: change the sample and those offsets must be worked out again.
const std::string& SampleCapture() {
  static const std::string bytes = ReadFile(kExamples + "/sample.tav");
  return bytes;
}

// SIGPIPE ignored for its lifetime: a write to a tool that has gone fails
// with EPIPE instead of ending the test binary.
class IgnoredSigpipe {
 public:
  // Signal dispositions belong to the whole process, and an ignored signal stays ignored across
  // fork and exec. A tool started while one of these objects lives therefore inherits the setting,
  // unless the runner resets it in the child.
  IgnoredSigpipe() : _old(::signal(SIGPIPE, SIG_IGN)) {}
  // Puts back what the constructor found, not the default action, so that objects of this class
  // may nest.
  ~IgnoredSigpipe() { ::signal(SIGPIPE, _old); }
  // A copy would restore the old disposition a second time, perhaps while the first object still
  // needs the signal ignored.
  IgnoredSigpipe(const IgnoredSigpipe&) = delete;
  IgnoredSigpipe& operator=(const IgnoredSigpipe&) = delete;

 private:
  sighandler_t _old;
};

// An encode -o onto `out`, which held "old": with no `message`, a success
// that wrote the sample's capture; else that message and `out` as it was.
void ExpectReplacedOrRefused(const Result& r, const std::string& out, const std::string& message) {
  // An empty message stands for success, which lets a table of cases carry the expected result in
  // one string. The refusal branch compares the whole of stderr, so a second message or a
  // differently quoted name fails the test as well.
  if (message.empty()) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(out), SampleCapture());
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tavix: " + out + ": " + message + "\n");
    EXPECT_EQ(ReadFile(out), "old");
  }
}

// --- the shipped samples ---------------------------------------------------------

TEST(TavixSample, DecodePrintsTheExpectedText) {
  const Result r = Tavix({"decode", kExamples + "/sample.tav"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, IsEmpty());
  EXPECT_EQ(r.out, ReadFile(kExamples + "/sample.txt"));
}

TEST(TavixSample, DecodeReadsStandardInputForDashAndForNoFile) {
  // No FILE argument and "-" must mean the same thing; the bytes come in through the second
  // argument of Tavix, the tool's standard input.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"decode"}, std::vector<std::string>{"decode", "-"}}) {
    const Result r = Tavix(args, SampleCapture());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ReadFile(kExamples + "/sample.txt"));
  }
}

TEST(TavixSample, DecodeOfSeveralFilesPrintsThemInOrder) {
  const std::string tav = kExamples + "/sample.tav";
  // The dash stands between two named files, so standard input has to be read in its turn and the
  // later file still opened after it. All three inputs are the same capture, and the expected
  // output is the text three times over with nothing in between.
  const Result r = Tavix({"decode", tav, "-", tav}, SampleCapture());
  const std::string text = ReadFile(kExamples + "/sample.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, text + text + text);
}

// Guards the sample files themselves. Other tests rely on the sample to cover three entity types,
// a null string, text that JSON can only carry as hex, and bytes above 0x7f; a regenerated sample
// without one of these would leave those tests passing while they check less.
TEST(TavixSample, TheSamplesShowWhatTheyAreMeantToShow) {
  const std::string text = ReadFile(kExamples + "/sample.txt");
  EXPECT_THAT(text, AllOf(HasSubstr("type: 10,"), HasSubstr("type: 11,"), HasSubstr("type: 12,")));
  EXPECT_THAT(text, HasSubstr("system group: <null>"));
  const std::string json = ReadFile(kExamples + "/sample.jsonl");
  EXPECT_THAT(json, HasSubstr("\"fullName\":null"));
  EXPECT_THAT(json, HasSubstr("{\"hex\":"));
  bool high = false;
  // The cast matters where char is signed: there a byte such as 0xfc is negative, and a plain
  // comparison with 0x80 would never be true.
  for (const char c : SampleCapture()) high = high || static_cast<unsigned char>(c) >= 0x80;
  EXPECT_TRUE(high);
}

// --- the JSON round trip -----------------------------------------------------------

TEST(TavixRoundTrip, DecodeJsonGivesTheShippedJson) {
  const Result r = Tavix({"decode", "--json", kExamples + "/sample.tav"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ReadFile(kExamples + "/sample.jsonl"));
}

TEST(TavixRoundTrip, EncodeOfTheShippedJsonGivesTheCaptureByteForByte) {
  const Result r = Tavix({"encode", kExamples + "/sample.jsonl"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, SampleCapture());
}

TEST(TavixRoundTrip, DecodeJsonThenEncodeReproducesTheCapture) {
  // Feeds the tool's own JSON back to it, where the neighbouring tests compare each direction with
  // a shipped file. Stopping on a failed decode keeps the encode step from reporting a second,
  // misleading failure.
  const Result json = Tavix({"decode", "--json", "-"}, SampleCapture());
  ASSERT_EQ(json.status, 0) << json.err;
  const Result capture = Tavix({"encode", "-"}, json.out);
  EXPECT_EQ(capture.status, 0) << capture.err;
  EXPECT_EQ(capture.out, SampleCapture());
}

TEST(TavixRoundTrip, EncodeTakesAnArrayAndPrettyPrintedObjects) {
  // The three JSON Lines are reused as array elements: every element but the last gets a comma,
  // since JSON allows none before the closing bracket.
  const std::vector<std::string> records = SplitLines(ReadFile(kExamples + "/sample.jsonl"));
  std::string array = "[\n";
  for (std::size_t i = 0; i < records.size(); ++i) {
    array += "  " + records[i] + (i + 1 < records.size() ? ",\n" : "\n");
  }
  array += "]\n";
  Result r = Tavix({"encode", "-"}, array);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, SampleCapture());

  // One object over several lines is one record, not JSON Lines.
  r = Tavix({"encode", "-"},
            "{\n  \"resolutionData\":" + records[2].substr(records[2].find(':') + 1) + "\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // The single object is checked by decoding it again, because there is no shipped capture of
  // record 3 alone. records[2] was rebuilt with a line break after its opening brace, and the
  // decoded form must be back on one line.
  const Result back = Tavix({"decode", "--json"}, r.out);
  EXPECT_EQ(back.out, records[2] + "\n");
}

TEST(TavixRoundTrip, EncodeWritesTheOutputFile) {
  TempDir dir;
  const Result r = Tavix({"encode", "-o", dir / "out.tav", kExamples + "/sample.jsonl"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, IsEmpty());
  EXPECT_EQ(ReadFile(dir / "out.tav"), SampleCapture());
  // The directory listing is the check that no temporary file stays behind beside the output after
  // a success.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.tav"});
}

// --- items ---------------------------------------------------------------------------

TEST(TavixItems, ListsEveryItemWithItsOffsetKindValueAndField) {
  const Result r = Tavix({"items", kExamples + "/sample.tav"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Items come out one per line in the order of the capture, so an index into this vector is an
  // item's position. Record 1 has 3 paths and so 13 + 6 * 3 = 31 items, at indexes 0 to 30; index
  // 31 is the first item of record 2.
  const std::vector<std::string> lines = SplitLines(r.out);
  // Each record is 13 items and 6 per path; the sample's records have 3, 2
  // and 0 paths.
  ASSERT_EQ(lines.size(), 13u * 3 + 6 * 5);
  // Offsets count the bytes of the capture. A number item takes 5 bytes, a tag and four bytes of
  // value, so qType at 0 and the path count at 5 put the first path's name at 10, which is what
  // the third line shows.
  EXPECT_THAT(lines[0], AllOf(StartsWith("       0  number  26 (0x0000001a)"),
                              HasSubstr("record #1 resolutionData.qType")));
  EXPECT_THAT(lines[2], AllOf(StartsWith("      10  string  \"finance\""),
                              HasSubstr("record #1 resolutionData.paths[0].name")));
  EXPECT_THAT(lines[25],
              AllOf(StartsWith("     176  block   16 bytes 5f3a9c0e12d44b7d8e6f0a1b2c3d4e5f"),
                    HasSubstr("record #1 activityKey.atid.oid")));
  // The second record: an unsigned query type, a Latin-1 name, a null string.
  EXPECT_THAT(lines[31], AllOf(HasSubstr("number  4294967295 (0xffffffff)"),
                               HasSubstr("record #2 resolutionData.qType")));
  EXPECT_THAT(r.out, HasSubstr("string  \"M\\xfcller\""));
  EXPECT_THAT(r.out, HasSubstr("null    -"));
  EXPECT_THAT(lines.back(), HasSubstr("record #3 activityKey.kind"));
}

TEST(TavixItems, GoesOnListingPastARecordThatBreaks) {
  // The type item at byte 31 holds the number 10 in its four value bytes. With the tag changed to
  // that of a block, the same four bytes are read as a length, so the item becomes a block of 10
  // bytes that runs on over the items behind it.
  std::string capture = SampleCapture();
  capture[31] = 'B';  // record 1, path 0's type: a block of 10 bytes instead
  const Result r = Tavix({"items", "-"}, capture);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("record #1 at byte 31: resolutionData.paths[0].type: expected a "
                               "number item, found a block item"));
  const std::vector<std::string> lines = SplitLines(r.out);
  // Items 0 to 3 lie before the break and keep their field names. Item 4 is the block itself,
  // listed with its offset and kind but with no field, as the record's structure is lost from
  // there on. A sixth line shows that the listing went on after it.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_THAT(lines[3], HasSubstr("record #1 resolutionData.paths[0].systemGroup"));
  EXPECT_THAT(lines[4], StartsWith("      31  block   10 bytes"));
  EXPECT_THAT(lines[4], Not(HasSubstr("record #")));
}

// --- bad input -----------------------------------------------------------------------

// A capture or JSON text, a command on it, and what must come out.
struct BadInput {
  const char* what;
  // The replacement works on the prefix, so "IN.missing" becomes the input's path with ".missing"
  // added, a file that was never written.
  std::vector<std::string> args;  // "IN" is replaced by the input file
  std::string input;
  int status;
  // Several parts are given where the text between them, such as a column that depends on the
  // sample, is not worth fixing in the test. Parts may also start with "IN".
  std::vector<std::string> message;  // parts of the one line on stderr
};

// Overwrites bytes in place, so the length is unchanged and the offsets of all later items still
// hold. The place must lie within the bytes, since std::string::replace throws for a start past
// the end.
std::string Patched(std::string bytes, std::size_t at, const std::string& with) {
  return bytes.replace(at, with.size(), with);
}

TEST(TavixErrors, EachFaultNamesItsPlaceAndExitsWithItsStatus) {
  const std::string tav = SampleCapture();
  const std::string json = ReadFile(kExamples + "/sample.jsonl");
  const std::string firstJson = SplitLines(json)[0];
  // Replaces the first occurrence in the whole text, which decides the record a message must name:
  // "block":0 is first found in record 3, while the other patterns are found in record 1. A
  // pattern that is not there makes replace throw out_of_range, so a changed sample cannot quietly
  // turn a case into valid input.
  auto jsonWith = [&](const std::string& from, const std::string& to) {
    std::string text = json;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The offsets follow from items of one tag byte and a little-endian length or value. The cut at
  // 300 leaves 300 - 296 = 4 of a number's 5 bytes. Writing 0x0f at 177, the low length byte of
  // the block at 176, makes 16 into 15. Writing 1 at 139, the third value byte of the level at
  // 136, adds 65536 to its 2 and gives 65538. In the JSON case of column 19, the brace, the 16
  // characters of the quoted key and a space fill columns 1 to 18.
  const BadInput cases[] = {
      {"a truncated capture",
       {"decode", "IN"},
       tav.substr(0, 300),
       1,
       {"IN: record #2 at byte 296: resolutionData.paths[0].memberID: expected a number item of "
        "5 bytes, found only 4 bytes"}},
      {"a capture cut inside a number",
       {"decode", "IN"},
       tav.substr(0, 3),
       1,
       {"IN: record #1 at byte 0: resolutionData.qType: ", "found only 3 bytes"}},
      {"a wrong item kind",
       {"decode", "IN"},
       Patched(tav, 5, "S"),
       1,
       {"IN: record #1 at byte 5: resolutionData.paths (count): expected a number item, found a "
        "string item"}},
      {"an unknown tag",
       {"items", "IN"},
       Patched(tav, 22, "X"),
       1,
       {"IN: record #1 at byte 22: resolutionData.paths[0].systemGroup: ",
        "unknown item (tag 0x58)"}},
      {"an OID block that is not 16 bytes",
       {"decode", "IN"},
       Patched(tav, 177, std::string("\x0f", 1)),
       1,
       {"IN: record #1 at byte 176: activityKey.atid.oid: ", "block of 15 bytes"}},
      {"a level past 16 bits",
       {"decode", "IN"},
       Patched(tav, 139, std::string("\x01", 1)),
       1,
       {"IN: record #1 at byte 136: resolutionData.lowerLevel: the level 65538 does not fit in 16 "
        "bits"}},
      {"malformed JSON",
       {"encode", "IN"},
       json.substr(0, json.size() / 2) + "\n",
       1,
       {"IN:2:140: malformed JSON: the end of the text after a member; expected ',' or '}'"}},
      {"malformed JSON on a later line",
       {"encode", "IN"},
       firstJson + "\n" + firstJson + "\n{\"resolutionData\" 1}\n",
       1,
       {"IN:3:19: malformed JSON: '1' after a key; expected ':'"}},
      {"an unknown field",
       {"encode", "IN"},
       jsonWith("\"block\":0", "\"block\":0,\"colour\":1"),
       1,
       {"IN:3:", ": record #3 (line 3): activityKey.colour: unknown field"}},
      {"an out-of-range value",
       {"encode", "IN"},
       jsonWith("\"lowerLevel\":2,", "\"lowerLevel\":32768,"),
       1,
       {"IN:1:",
        ": record #1 (line 1): resolutionData.lowerLevel: 32768 is out of range (-32768 to "
        "32767)"}},
      {"a negative unsigned value",
       {"encode", "IN"},
       jsonWith("\"memberID\":7", "\"memberID\":-7"),
       1,
       {"IN:1:",
        ": record #1 (line 1): resolutionData.paths[0].memberID: -7 is out of range (0 to "
        "4294967295)"}},
      {"a misspelt field",
       {"encode", "IN"},
       jsonWith("\"kind\":1", "\"kinds\":1"),
       1,
       {"IN:1:", ": record #1 (line 1): activityKey.kinds: unknown field"}},
      {"a missing field",
       {"encode", "IN"},
       jsonWith(",\"kind\":1", ""),
       1,
       {"IN:1:", ": record #1 (line 1): activityKey.kind: missing field"}},
      {"a short OID",
       {"encode", "IN"},
       jsonWith("5f3a9c0e12d44b7d8e6f0a1b2c3d4e5f", "5f3a"),
       1,
       {"IN:1:", ": record #1 (line 1): activityKey.atid.oid: expected 32 hexadecimal digits"}},
      {"a missing capture",
       {"decode", "IN.missing"},
       "",
       1,
       {"IN.missing: cannot open: No such file"}},
      {"a missing JSON file", {"encode", "IN.missing"}, "", 1, {"IN.missing: cannot open"}},
      {"a missing file for items", {"items", "IN.missing"}, "", 1, {"IN.missing: cannot open"}},
      {"no command", {}, "", 2, {"subcommand"}},
      {"an unknown command", {"frobnicate"}, "", 2, {"tavix: frobnicate: not a command"}},
      {"a misspelt command", {"deocde", "IN"}, tav, 2, {"tavix: deocde: not a command"}},
      {"an unknown option", {"decode", "--yaml", "IN"}, tav, 2, {"--yaml"}},
      {"encode without a file", {"encode"}, "", 2, {"FILE"}},
      {"items with two files", {"items", "IN", "IN"}, tav, 2, {"not expected"}},
  };
  // Each case gets a directory of its own, and the input file is written even where the command
  // names no file or a missing one; those cases do not use it.
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string in = dir / "in";
    WriteFile(in, c.input);
    std::vector<std::string> args;
    for (const std::string& a : c.args)
      args.push_back(a.rfind("IN", 0) == 0 ? in + a.substr(2) : a);
    const Result r = Tavix(args);
    EXPECT_EQ(r.status, c.status);
    // The one-line rule is checked for status 1, bad data or files. Usage errors, status 2, are
    // only checked for the parts listed.
    if (c.status == 1) {
      ASSERT_EQ(SplitLines(r.err).size(), 1u) << r.err;
      EXPECT_THAT(r.err, StartsWith("tavix: "));
    }
    // Taken by value because the "IN" prefix is replaced by the input's path before the search.
    for (std::string part : c.message) {
      if (part.rfind("IN", 0) == 0) part.replace(0, 2, in);
      EXPECT_THAT(r.err, HasSubstr(part));
    }
  }
}

TEST(TavixErrors, RecordsBeforeAFaultArePrintedFirst) {
  const std::vector<std::string> text = SplitLines(ReadFile(kExamples + "/sample.txt"));
  const std::vector<std::string> json = SplitLines(ReadFile(kExamples + "/sample.jsonl"));
  // One byte less cuts the last number item of record 3, which starts at 540 and would end at 545.
  // Records 1 and 2 are whole and must reach standard output even though the command then fails.
  const std::string truncated = SampleCapture().substr(0, SampleCapture().size() - 1);
  Result r = Tavix({"decode", "-"}, truncated);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(SplitLines(r.out), std::vector<std::string>(text.begin(), text.begin() + 2));
  EXPECT_THAT(r.err, HasSubstr("record #3 at byte 540: activityKey.kind"));
  r = Tavix({"decode", "--json", "-"}, truncated);
  EXPECT_EQ(SplitLines(r.out), std::vector<std::string>(json.begin(), json.begin() + 2));
}

TEST(TavixErrors, DecodeStopsAtTheFirstFileThatFails) {
  TempDir dir;
  // Ten bytes are exactly two number items, the query type and the path count. The file ends
  // between items, so the failure is placed at byte 10, where the first path's name should begin.
  WriteFile(dir / "bad.tav", SampleCapture().substr(0, 10));
  const Result r =
      Tavix({"decode", kExamples + "/sample.tav", dir / "bad.tav", kExamples + "/sample.tav"});
  EXPECT_EQ(r.status, 1);
  // The sample's text appears once: the good file before the bad one is printed in full, and the
  // good file after it is not touched.
  EXPECT_EQ(r.out, ReadFile(kExamples + "/sample.txt"));
  EXPECT_THAT(r.err, HasSubstr("bad.tav: record #1 at byte 10: resolutionData.paths[0].name"));
}

// --- nothing half-written ------------------------------------------------------------

TEST(TavixOutput, BadJsonLeavesNoOutputAndNoTemporary) {
  TempDir dir;
  const std::string json = ReadFile(kExamples + "/sample.jsonl");
  // The first text loses its last 20 bytes and so ends inside record 3. The second is well-formed
  // JSON whose fourth record lacks its fields. In both, good records come before the fault, so an
  // encoder that created the output early would leave something behind.
  const std::string bad[] = {json.substr(0, json.size() - 20),
                             json + "{\"resolutionData\":{}}\n"};  // good records first
  for (const std::string& text : bad) {
    WriteFile(dir / "in.json", text);
    const Result r = Tavix({"encode", "-o", dir / "out.tav", dir / "in.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.json"});
  }
}

TEST(TavixOutput, AFailedEncodeKeepsTheOldOutputWhole) {
  TempDir dir;
  // The old content is not a capture, which makes any change to the file visible. The second half
  // runs the same directory through a success, with the long form of the option, to show that the
  // failure left nothing that blocks a later run.
  WriteFile(dir / "out.tav", "old capture");
  WriteFile(dir / "in.json", "{\"resolutionData\": 1}");
  Result r = Tavix({"encode", "-o", dir / "out.tav", dir / "in.json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile(dir / "out.tav"), "old capture");

  r = Tavix({"encode", "--output", dir / "out.tav", kExamples + "/sample.jsonl"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "out.tav"), SampleCapture());
  EXPECT_EQ(dir.Entries().size(), 2u);
}

TEST(TavixOutput, AnOutputThatCannotBeWrittenIsReportedAndLeavesNothing) {
  TempDir dir;
  // Two different failures: a directory that does not exist is noticed when the temporary file is
  // to be made, and a directory standing at the output's own name is refused as a target. Neither
  // may leave a file.
  Result r = Tavix({"encode", "-o", dir / "no/such/dir/out.tav", kExamples + "/sample.jsonl"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("no/such/dir/out.tav: cannot create a temporary file"));
  ::mkdir((dir / "taken").c_str(), 0700);
  r = Tavix({"encode", "-o", dir / "taken", kExamples + "/sample.jsonl"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("taken: cannot write"));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"taken"});
}

// --- help, version, tracing ----------------------------------------------------------

TEST(TavixCommandLine, VersionPrintsTheIdentificationText) {
  const Result r = Tavix({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(tavixresIdentification) + "\n");
}

TEST(TavixCommandLine, HelpNamesTheCommandsAndEachCommandHasItsOwn) {
  Result r = Tavix({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, AllOf(HasSubstr("decode"), HasSubstr("encode"), HasSubstr("items"),
                           HasSubstr("--version"), HasSubstr("--trace")));
  r = Tavix({"encode", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, AllOf(HasSubstr("tavix encode"), HasSubstr("-o,--output")));
  r = Tavix({"decode", "--help"});
  EXPECT_THAT(r.out, AllOf(HasSubstr("tavix decode"), HasSubstr("--json")));
}

TEST(TavixCommandLine, TraceReportsEntriesAndDetailsOnStandardError) {
  const std::string tav = kExamples + "/sample.tav";
  const std::string text = ReadFile(kExamples + "/sample.txt");
  // The option is accepted before the command and after it. The trace must go to standard error
  // alone: standard output is compared with the plain text, so that a traced decode can still be
  // piped.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--trace", "decode", tav},
        std::vector<std::string>{"decode", "--trace", tav}}) {
    const Result r = Tavix(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, text);
    EXPECT_THAT(r.err, AllOf(HasSubstr("src/tavixass"), HasSubstr(">entry"),
                             HasSubstr("Vector size is 3"), HasSubstr("Vector size is 0")));
  }
  // The contrast case: without the option a successful decode writes nothing to standard error, so
  // the text found above comes from tracing.
  EXPECT_THAT(Tavix({"decode", tav}).err, IsEmpty());
}

TEST(TavixCommandLine, TavkTraceWorksAsForAnyProgram) {
  // The fourth argument adds an entry to the tool's environment. With these settings the detail
  // lines appear and the entry lines do not, whereas --trace gives both.
  const Result r = Tavix({"decode", kExamples + "/sample.tav"}, "",
                         {"TAVK_TRACE=on,level=3,categories=0x40,components=0x40"});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.err, HasSubstr("Vector size is 2"));
  EXPECT_THAT(r.err, Not(HasSubstr(">entry")));
}

// --- every failure told, nothing lost ------------------------------------------------

const std::string& SampleJson() {
  // Cached like SampleCapture: read once, and the reference is good until the program ends.
  static const std::string text = ReadFile(kExamples + "/sample.jsonl");
  return text;
}

// Reserving the full size first avoids repeated copying, which counts for the cases with ten
// million characters. With n of 0 the result is empty.
std::string Repeated(const std::string& text, std::size_t n) {
  std::string all;
  all.reserve(text.size() * n);
  for (std::size_t i = 0; i < n; ++i) all += text;
  return all;
}

// One bad document for encode and what its one message must hold.
struct BadDocument {
  const char* what;
  std::string json;
  std::string message;
};

TEST(TavixInput, ADocumentIsReadToItsEndOrRefusedWithItsPlace) {
  const std::vector<std::string> records = SplitLines(SampleJson());
  const std::string array = "[" + records[0] + ",\n" + records[1] + "]";
  const BadDocument cases[] = {
      {"nesting 100 000 deep in an unknown field",
       "{\"a\":" + Repeated("[", 100000) + Repeated("]", 100000) + ",\"b\":1}",
       "record #1 (line 1): a: unknown field"},
      {"nesting 100 000 deep in a number field",
       "{\"resolutionData\":{\"qType\":" + Repeated("[", 100000) + Repeated("]", 100000) + "}}",
       "record #1 (line 1): resolutionData.qType: expected an integer from 0 to 4294967295, found "
       "an array"},
      {"ten million brackets", Repeated("[", 10000000),
       "record #1 (line 1): expected an object, found an array"},
      {"a zero byte after the first record",
       records[0] + "\n" + std::string(1, '\0') + "\n" + records[1] + "\n",
       ":2:1: malformed JSON: a zero byte"},
      {"a zero byte on the first record's line", records[0] + std::string(1, '\0') + "\n",
       ":1:" + std::to_string(records[0].size() + 1) + ": malformed JSON: a zero byte"},
      {"a zero byte after an array", array + "\n" + std::string(1, '\0'),
       ":3:1: malformed JSON: a zero byte"},
      {"a zero byte inside a string", "{\"resolutionData\":\"a" + std::string(1, '\0') + "\"}",
       ":1:21: malformed JSON: a zero byte"},
      {"bytes after an array", array + " []",
       ":2:" + std::to_string(records[1].size() + 3) +
           ": malformed JSON: '[' after the array; expected the end of the text"},
      {"a second record on the line of the first", records[0] + " " + records[1] + "\n",
       ":1:" + std::to_string(records[0].size() + 2) +
           ": malformed JSON: '{' after the record; expected the end of the line"},
      {"a control byte on the line of a record", records[0] + "\x1b\n",
       ":1:" + std::to_string(records[0].size() + 1) +
           ": malformed JSON: the byte 0x1b after the record; expected the end of the line"},
  };
  for (const BadDocument& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "in.json", c.json);
    // The output goes to a file so that the listing below can show that nothing was created, even
    // where the first record of the document was good.
    const Result r = Tavix({"encode", "-o", dir / "out.tav", dir / "in.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, AllOf(StartsWith("tavix: " + dir / "in.json"), HasSubstr(c.message)));
    EXPECT_EQ(SplitLines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.json"});
  }
}

TEST(TavixInput, AStandardInputThatCannotBeReadIsAFailure) {
  TempDir dir;
  WriteFile(dir / "keep.tav", "kept");
  // A directory can be opened for reading, but read on it fails with EISDIR. The failure thus
  // comes from the read itself, which a tool that treats a failed read as end of input would take
  // for an empty capture.
  const RunSetup fromDirectory = StdinFrom(dir.Path());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"encode", "-", "-o", dir / "keep.tav"},
        std::vector<std::string>{"decode"}, std::vector<std::string>{"decode", "--json", "-"},
        std::vector<std::string>{"items", "-"}}) {
    SCOPED_TRACE(args[0]);
    const Result r = Tavix(args, "", {}, fromDirectory);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tavix: <stdin>: cannot read: Is a directory\n");
  }
  // An unreadable input must not be taken for an empty document, which would replace the file by
  // an empty capture.
  EXPECT_EQ(ReadFile(dir / "keep.tav"), "kept");
}

TEST(TavixOutput, AnOutputThatFailsIsAFailureWithItsReason) {
  const std::string tav = kExamples + "/sample.tav";
  // The whole message is compared, so each case pins the system's reason as well as the tool's
  // words. /dev/full accepts the open and fails the write with ENOSPC, which also catches a tool
  // that ignores a failure of its last flush.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    RunSetup setup;
    std::string message;
  } const cases[] = {
      {"a full device",
       {"decode", tav},
       StdoutTo("/dev/full"),
       "tavix: cannot write to standard output: No space left on device\n"},
      {"a full device for JSON",
       {"decode", "--json", tav},
       StdoutTo("/dev/full"),
       "tavix: cannot write to standard output: No space left on device\n"},
      {"a closed standard output",
       {"items", tav},
       ClosedStdout(),
       "tavix: cannot write to standard output: Bad file descriptor\n"},
      {"a file size limit",
       {"decode", tav},
       FileSizeLimit(100),
       "tavix: cannot write to standard output: File too large\n"},
      {"encode to a full device",
       {"encode", kExamples + "/sample.jsonl"},
       StdoutTo("/dev/full"),
       "tavix: cannot write to standard output: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = Tavix(c.args, "", {}, c.setup);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
  }
}

TEST(TavixOutput, ABrokenPipeEndsQuietly) {
  // A reader that has gone: killed by SIGPIPE as coreutils are, or, with
  // the signal ignored, status 1 and no message.
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored);
    // The read end is closed before the tool starts, so its first write already finds no reader
    // and no timing is involved.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    RunSetup setup;
    setup.stdoutFd = fds[1];
    setup.ignorePipe = ignored;
    const Result r = Tavix({"decode", "-"}, Repeated(SampleCapture(), 1000), {}, setup);
    ::close(fds[1]);
    // The runner reports a death by signal as 128 plus the signal's number. In both cases stderr
    // must stay empty, since a reader that stops early, as head does, is no error worth a message.
    EXPECT_EQ(r.status, ignored ? 1 : 128 + SIGPIPE);
    EXPECT_EQ(r.err, "");
  }
}

TEST(TavixOutput, AFileSizeLimitUnderMinusOLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  WriteFile(dir / "in.json", Repeated(SampleJson(), 100));
  WriteFile(dir / "out.tav", "old");
  // The input encodes to 100 * 545 = 54,500 bytes, well past the limit of 4096, so the write of
  // the new file fails part of the way. The status of 1 also shows that SIGXFSZ, which ends a
  // process by default, did not end this one.
  const Result r =
      Tavix({"encode", "-o", dir / "out.tav", dir / "in.json"}, "", {}, FileSizeLimit(4096));
  EXPECT_EQ(r.status, 1);
  // The slash operator binds tighter than +, so the directory is joined with the name before the
  // message is put together. The same holds for the other messages built this way in these tests.
  EXPECT_EQ(r.err, "tavix: " + dir / "out.tav" + ": cannot write: File too large\n");
  EXPECT_EQ(ReadFile(dir / "out.tav"), "old");
  EXPECT_EQ(dir.Entries().size(), 2u);
}

mode_t ModeOf(const std::string& path) {
  // lstat looks at a symlink itself and not at its target, which the S_ISLNK check needs. The
  // struct starts zeroed, so a failed call gives mode 0, which passes none of the file type tests.
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode;
}

TEST(TavixOutput, WhatTheNameHoldsDecidesHowItIsWritten) {
  TempDir dir;
  const std::string json = kExamples + "/sample.jsonl";
  // A file of mode 0600 keeps it.
  WriteFile(dir / "private.tav", "old");
  ::chmod((dir / "private.tav").c_str(), 0600);
  // The umask alone would usually give a new file 0644, so 0600 here shows that the mode was taken
  // from the file being replaced.
  Result r = Tavix({"encode", "-o", dir / "private.tav", json});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ModeOf(dir / "private.tav") & 07777, 0600u);
  EXPECT_EQ(ReadFile(dir / "private.tav"), SampleCapture());

  // A symlink is followed, and stays a symlink; so is one that dangles.
  ::mkdir((dir / "sub").c_str(), 0700);
  // The first link is relative to the directory it stands in: "../target.tav" from sub is
  // target.tav in the parent. A tool that resolved it against its own working directory would
  // write somewhere else. The second link points to a name that does not exist yet, which encode
  // has to create.
  WriteFile(dir / "target.tav", "old");
  ::symlink("../target.tav", (dir / "sub/link.tav").c_str());
  ::symlink("new.tav", (dir / "dangling.tav").c_str());
  for (const char* link : {"sub/link.tav", "dangling.tav"}) {
    SCOPED_TRACE(link);
    r = Tavix({"encode", "-o", dir / link, json});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(S_ISLNK(ModeOf(dir / link)));
    EXPECT_EQ(ReadFile(dir / link), SampleCapture());
  }
  EXPECT_EQ(ReadFile(dir / "target.tav"), SampleCapture());

  // A character device is written in place.
  r = Tavix({"encode", "-o", "/dev/null", json});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));

  // "-" is standard output, not a file of that name.
  r = Tavix({"encode", "-o", "-", json});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, SampleCapture());

  // A directory, with or without its slash, is named as one.
  for (const std::string& name : {dir / "sub", dir / "sub/", dir / "none/"}) {
    r = Tavix({"encode", "-o", name, json});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tavix: " + name + ": cannot write: Is a directory\n");
  }
  r = Tavix({"encode", "-o", dir / "target.tav/", json});
  EXPECT_EQ(r.err, "tavix: " + dir / "target.tav/" + ": cannot write: Not a directory\n");
  // The five entries include new.tav, made through the dangling link. The names with a trailing
  // slash and the "-" added none.
  EXPECT_EQ(dir.Entries().size(), 5u);  // private.tav, sub, target.tav, dangling.tav, new.tav
  EXPECT_THAT(dir.Entries(), Not(testing::Contains(testing::HasSubstr("tavix-"))));
}

TEST(TavixOutput, AFifoIsWrittenInPlace) {
  TempDir dir;
  ::mkfifo((dir / "fifo").c_str(), 0600);
  // Opening a FIFO for writing waits until some process opens it for reading, so the reader has to
  // be a process of its own. It leaves by _exit, which runs no destructors of the test's objects
  // in the child; the temporary output stream has already been closed at the end of its statement.
  const pid_t reader = ::fork();
  if (reader == 0) {
    std::ifstream fifo(dir / "fifo", std::ios::binary);
    std::ofstream(dir / "got", std::ios::binary) << fifo.rdbuf();
    ::_exit(0);
  }
  const Result r = Tavix({"encode", "-o", dir / "fifo", kExamples + "/sample.jsonl"});
  // The reader ends only after the last writer has closed the FIFO and its copy is complete, so
  // "got" must not be read before this wait.
  Wait(reader);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(S_ISFIFO(ModeOf(dir / "fifo")));
  EXPECT_EQ(ReadFile(dir / "got"), SampleCapture());
}

// Whether process `pid` holds a file open in `dir` other than `except`: the
// new file of -o, named or not ("/dir/#123 (deleted)" for one of O_TMPFILE).
bool HoldsAFileIn(pid_t pid, const std::string& dir, const std::string& except) {
  // Linux lists a process's open descriptors here as symlinks to what they refer to. The error
  // code form gives an empty loop if the process is already gone, and the result is then false.
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(fds, ignored)) {
    char target[4096];
    // readlink adds no terminating zero, hence the string is built from the returned length. For a
    // pipe or socket the text is not a path, so the prefix test below rejects it.
    const ssize_t n = ::readlink(entry.path().c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string name(target, static_cast<std::size_t>(n));
    if (name.rfind(dir + "/", 0) == 0 && name != except) return true;
  }
  return false;
}

TEST(TavixOutput, ASignalDuringMinusOLeavesNoTemporary) {
  // SIGKILL included: the new file has no name until it replaces OUT.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGKILL, SIGQUIT, SIGPIPE, SIGALRM,
                        SIGUSR1, SIGUSR2, SIGXCPU, SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    WriteFile(dir / "out.tav", "old");
    ::mkfifo((dir / "in.json").c_str(), 0600);
    // Standard output and error go to the files "o" and "e" in the same directory, which is why
    // the final listing holds four names and not two.
    const pid_t pid = Start({"encode", "-o", dir / "out.tav", dir / "in.json"}, "/dev/null",
                            dir / "o", dir / "e");
    {
      // Half the input: the new file is open, and tavix waits for more.
      std::ofstream in(dir / "in.json", std::ios::binary);
      in << SplitLines(SampleJson())[0] << '\n' << std::flush;
      bool open = false;
      // Polls for at most 500 * 10 ms, about 5 seconds. The signal must come after the new file is
      // open, or the test would only show that nothing remains when nothing was made.
      for (int tries = 0; tries < 500 && !open; ++tries) {
        open = HoldsAFileIn(pid, dir.Path(), dir / "in.json");
        if (!open) ::usleep(10000);
      }
      EXPECT_TRUE(open);
      ::kill(pid, sig);
      // This signal alone does not stop the tool, so it gets another record. The stream then
      // closes at the end of the block, and the command has to end with a failure all the same.
      if (sig == SIGXFSZ) in << SplitLines(SampleJson())[1] << '\n';  // it goes on, then fails
    }
    const int status = Wait(pid);
    EXPECT_NE(status, 0);
    EXPECT_EQ(ReadFile(dir / "out.tav"), "old");
    // Sorted because a directory is listed in no fixed order.
    std::vector<std::string> left = dir.Entries();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"e", "in.json", "o", "out.tav"}));
  }
}

// Runs tavix with its standard output on `fd`, which the caller has
// written to before and writes to after.
Result TavixOnDescriptor(const std::vector<std::string>& args, int fd) {
  RunSetup setup;
  // The caller's descriptor and the tool's standard output share one open file description, and
  // with it the file offset: what the tool writes moves the place where the caller's next write
  // lands.
  setup.stdoutFd = fd;
  setup.stdoutPath = "/dev/null";
  return Tavix(args, "", {}, setup);
}

TEST(TavixOutput, ANameOfAnOpenDescriptorIsWrittenWhereItStands) {
  const std::string json = kExamples + "/sample.jsonl";
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    // Truncating and appending are the two ways a shell redirects, > and >>. Without O_APPEND the
    // shared offset decides where bytes go; with it each write goes to the end of the file.
    for (const int flags : {O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT | O_APPEND}) {
      SCOPED_TRACE(std::string(name) + ((flags & O_APPEND) != 0 ? " >>" : " >"));
      TempDir dir;
      WriteFile(dir / "log", (flags & O_APPEND) != 0 ? "earlier\n" : "");
      const int fd = ::open((dir / "log").c_str(), flags, 0600);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, "header\n", 7), 7);
      // If the tool opened the name afresh and truncated it, the header would be lost; if it
      // replaced the file by a rename, the footer would go to the old file. If it wrote at an
      // offset of its own, the footer, still placed at byte 7, would overwrite the capture. Only
      // writing through the inherited descriptor gives header, capture and footer in order.
      const Result r = TavixOnDescriptor({"encode", "-o", name, json}, fd);
      ASSERT_EQ(::write(fd, "footer\n", 7), 7);
      ::close(fd);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(ReadFile(dir / "log"), std::string((flags & O_APPEND) != 0 ? "earlier\n" : "") +
                                           "header\n" + SampleCapture() + "footer\n");
      EXPECT_EQ(dir.Entries(), std::vector<std::string>{"log"});
    }
  }
  // A descriptor whose file was deleted is still written, and no file is
  // made of its name.
  TempDir dir;
  const int fd = ::open((dir / "gone").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ::unlink((dir / "gone").c_str());
  // For a deleted file the link in /proc shows the old path with " (deleted)" behind it. A tool
  // that took that text for a file name would create such a file, which the empty listing below
  // rules out.
  const Result r = TavixOnDescriptor({"encode", "-o", "/dev/stdout", json}, fd);
  EXPECT_EQ(r.status, 0) << r.err;
  // The file has no name to read it by, so the shared offset tells how much was written: it
  // started at 0 and must stand at the capture's size.
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(SampleCapture().size()));
  ::close(fd);
  EXPECT_THAT(dir.Entries(), IsEmpty());
  // Standard error, by its name.
  const Result e = Tavix({"encode", "-o", "/dev/stderr", json});
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.err, SampleCapture());
}

TEST(TavixOutput, APipeByItsDescriptorNameIsWrittenInPlace) {
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(name);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The reader runs beside the tool, so the pipe cannot fill up and block it. The child closes
    // its copy of the write end, without which its own read would never see the end.
    const pid_t reader = ::fork();
    if (reader == 0) {
      ::close(fds[1]);
      std::string got;
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        got.append(buffer, static_cast<std::size_t>(n));
      ::_exit(got == SampleCapture() ? 0 : 1);
    }
    ::close(fds[0]);
    // The parent closes its write end after the run, so the reader reaches the end of the pipe and
    // can compare. Its exit status carries the verdict: 0 for the exact capture.
    const Result r = TavixOnDescriptor({"encode", "-o", name, kExamples + "/sample.jsonl"}, fds[1]);
    ::close(fds[1]);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Wait(reader), 0);
  }
}

TEST(TavixOutput, ATerminalIsRefusedByWhateverNameReachesIt) {
  // The master side of a new pseudo-terminal; O_NOCTTY keeps it from becoming the controlling
  // terminal of the test. A machine without pseudo-terminals skips the test.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal can be opened: " << std::strerror(errno);
  // The slave can be opened only after both calls have succeeded. A null name is turned into a
  // descriptor of -1, so one check covers every step that can fail.
  const char* name =
      ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
  const int slave = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY) : -1;
  if (slave < 0) {
    // Saved at once, as the close that follows may change errno before the message is made.
    const int error = errno;
    ::close(master);
    GTEST_SKIP() << "no pseudo-terminal can be opened: " << std::strerror(error);
  }
  // ptsname returns a buffer that later calls may overwrite, so the name is copied.
  const std::string terminal = name;
  const std::string json = kExamples + "/sample.jsonl";
  const Result byName = Tavix({"encode", "-o", terminal, json});
  const Result byDescriptor = TavixOnDescriptor({"encode", "-o", "/dev/stdout", json}, slave);
  for (const Result& r : {byName, byDescriptor}) {
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "tavix: encode: refusing to write a capture to a terminal; use -o OUT or redirect "
              "the output\n");
  }
  // Nothing reached the terminal.
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  char buffer[64];
  // With the master non-blocking, a read of an untouched terminal fails at once and returns -1
  // instead of waiting. A positive count would mean that part of the capture was written before
  // the refusal.
  EXPECT_LE(::read(master, buffer, sizeof buffer), 0);
  ::close(slave);
  ::close(master);
}

TEST(TavixOutput, AnEmptyOutputNameIsAUsageError) {
  const Result r = Tavix({"encode", "-o", "", kExamples + "/sample.jsonl"});
  // An empty name is what a script passes when a variable is unset. It is rejected as a mistake in
  // the command line, status 2, before any output.
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.out, IsEmpty());
  EXPECT_EQ(r.err,
            "tavix: encode: -o needs a file name, or '-' for standard output; run with --help "
            "for more information\n");
}

TEST(TavixOutput, ANameOfAnyLengthGetsATemporaryThatFits) {
  TempDir dir;
  // Linux file systems commonly allow 255 bytes for one name, so a temporary name made by adding
  // to the output's own name would no longer fit for the longest of these. The output must still
  // be writable at any length that is itself valid.
  for (const std::size_t length : {200u, 241u, 242u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = dir / std::string(length, 'n');
    for (int run = 0; run < 2; ++run) {  // a new name, then the file it made
      const Result r = Tavix({"encode", "-o", name, kExamples + "/sample.jsonl"});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(ReadFile(name), SampleCapture());
    }
    ::unlink(name.c_str());
  }
  EXPECT_THAT(dir.Entries(), IsEmpty());
}

TEST(TavixOutput, AReadOnlyTargetIsReplacedAndItsOtherLinksKeepTheOldContent) {
  TempDir dir;
  WriteFile(dir / "out.tav", "old");
  ::chmod((dir / "out.tav").c_str(), 0444);
  ::link((dir / "out.tav").c_str(), (dir / "other").c_str());
  // Renaming a new file over the name needs write permission on the directory, not on the old
  // file, so mode 0444 is no obstacle. The second hard link tells replacement from writing in
  // place: it still leads to the old inode and must read "old".
  const Result r = Tavix({"encode", "-o", dir / "out.tav", kExamples + "/sample.jsonl"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "out.tav"), SampleCapture());
  EXPECT_EQ(ModeOf(dir / "out.tav") & 07777, 0444u);
  EXPECT_EQ(ReadFile(dir / "other"), "old");
}

TEST(TavixOutput, ADirectoryThatCannotBeSyncedIsRefusedBeforeTheTargetIsTouched) {
  // A drop box: its files can be made and renamed, but it cannot be opened
  // to sync the new name, so OUT is refused before anything is written,
  // not replaced under a status of 1.
  TempDir dir;
  const std::string box = dir / "box";
  ::mkdir(box.c_str(), 0700);
  WriteFile(box + "/out.tav", "old");
  ::chmod(box.c_str(), 0300);
  RunSetup setup;
  // Asks the runner to start the tool without root's right to pass permission checks. As root with
  // that right, the directory of mode 0300 would open and there would be nothing to refuse.
  setup.permissions = true;
  // One name that exists and one that does not: the refusal must come for both, and for the second
  // no file may appear.
  for (const std::string& name : {box + "/out.tav", box + "/new.tav"}) {
    SCOPED_TRACE(name);
    const Result r = Tavix({"encode", "-o", name, kExamples + "/sample.jsonl"}, "", {}, setup);
    if (r.status == kNoPermissions) GTEST_SKIP() << "root that cannot give up CAP_DAC_OVERRIDE";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tavix: " + name + ": cannot sync its directory: Permission denied\n");
  }
  ::chmod(box.c_str(), 0700);
  EXPECT_EQ(ReadFile(box + "/out.tav"), "old");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(box))
    left.push_back(entry.path().filename().string());
  // Listing the directory is possible only now that its owner has read permission back.
  EXPECT_EQ(left, std::vector<std::string>{"out.tav"});
}

TEST(TavixOutput, AFileOfAnotherOwnerKeepsItsSetIdBitsOnlyWhereItKeepsItsOwner) {
  // Replaced as the user's own, a set-user-ID file of another owner would run
  // as the user: where the owner cannot be kept, neither are the bits (as
  // cp -p leaves them).
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another owner: run as root";
  struct Case {
    bool noChown;
    uid_t owner;
    unsigned mode;
  };
  // 06755 is rwxr-xr-x with the set-user-ID and set-group-ID bits. With chown allowed, the
  // replacement belongs to 65534 again and keeps all of it. Without it the file belongs to root,
  // the user running the tool, and the bits must go, leaving 0755.
  const Case cases[] = {{false, 65534, 06755}, {true, 0, 0755}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noChown ? "owner not kept" : "owner kept");
    TempDir dir;
    const std::string out = dir / "out.tav";
    WriteFile(out, "old");
    ASSERT_EQ(::chown(out.c_str(), 65534, 65534), 0);
    // The mode is set after the owner because Linux clears the set-ID bits of an executable file
    // when its owner changes, even for root.
    ASSERT_EQ(::chmod(out.c_str(), 06755), 0);
    RunSetup setup;
    setup.noChown = c.noChown;
    const Result r = Tavix({"encode", "-o", out, kExamples + "/sample.jsonl"}, "", {}, setup);
    if (r.status == kNoPermissions) GTEST_SKIP() << "root that cannot give up CAP_CHOWN";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(out), SampleCapture());
    struct ::stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

// --- what -o keeps, and what it refuses ------------------------------------------------

RunSetup WithFault(const std::string& fault) {
  // The names used below are the strings that the preloaded fault library compares TAVIX_FAULT
  // with. A misspelt name would make no call fail, and the run would be an ordinary success.
  RunSetup setup;
  setup.fault = fault;
  return setup;
}

// The entries of `dir`, sorted.
std::vector<std::string> SortedEntries(const TempDir& dir) {
  std::vector<std::string> names = dir.Entries();
  std::sort(names.begin(), names.end());
  return names;
}

// The text of `path`'s ACL of `type`; "" where it has none to show.
std::string AclText(const std::string& path, acl_type_t type) {
  const acl_t acl = ::acl_get_file(path.c_str(), type);
  // A file system without ACL support gives null here, so it is treated as no ACL; callers that
  // need one first check that SetAcl worked.
  if (acl == nullptr) return "";
  // Numeric IDs keep the text independent of the machine's user names: 65534 is shown as a number
  // even where the system has a name for it, so texts can be compared and searched for.
  char* text = ::acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
  std::string shown = text != nullptr ? text : "";
  ::acl_free(text);
  ::acl_free(acl);
  return shown;
}

// Sets `text` as `path`'s ACL of `type`; false where the file system keeps none.
bool SetAcl(const std::string& path, acl_type_t type, const char* text) {
  const acl_t acl = ::acl_from_text(text);
  // False covers both a text that does not parse and a file system that refuses the ACL. Callers
  // skip on it, so a typing error in an ACL text would show up as a skipped test.
  const bool set = acl != nullptr && ::acl_set_file(path.c_str(), type, acl) == 0;
  if (acl != nullptr) ::acl_free(acl);
  return set;
}

std::string Attribute(const std::string& path, const char* name) {
  char value[256];
  const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? "<none>" : std::string(value, static_cast<std::size_t>(n));
}

TEST(TavixOutput, AFailedCloseLeavesTheTargetAsItWas) {
  // What a close reports (NFS, a full disk) comes before the rename.
  for (const bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "a file replaced" : "a new name");
    TempDir dir;
    if (existed) WriteFile(dir / "out.tav", "old");
    // The injected fault closes the descriptor and still reports EIO. All the writes have worked
    // by then, so only the result of close tells the tool that the data may be lost.
    const Result r = Tavix({"encode", "-o", dir / "out.tav", kExamples + "/sample.jsonl"}, "", {},
                           WithFault("close-eio"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tavix: " + dir / "out.tav" + ": cannot write: Input/output error\n");
    EXPECT_EQ(SortedEntries(dir),
              existed ? std::vector<std::string>{"out.tav"} : std::vector<std::string>{});
    // With a new name the directory is empty after the failure, so there is no file to read.
    if (existed) {
      EXPECT_EQ(ReadFile(dir / "out.tav"), "old");
    }
  }
}

TEST(TavixOutput, ADirectoryThatFailsToSyncAfterTheRenameIsAWarning) {
  // OUT is the new capture by then: the status says so, the message says
  // what was not made durable.
  TempDir dir;
  WriteFile(dir / "out.tav", "old");
  // The same system call failure that stops a run before the rename cannot be undone after it. A
  // status of 1 would tell a script that the old file is still there, so the test expects 0
  // together with the message.
  const Result r = Tavix({"encode", "-o", dir / "out.tav", kExamples + "/sample.jsonl"}, "", {},
                         WithFault("fsync-directory-eio"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "tavix: " + dir / "out.tav" +
                       ": replaced, but its directory could not be synced: Input/output error\n");
  EXPECT_EQ(ReadFile(dir / "out.tav"), SampleCapture());
  EXPECT_EQ(SortedEntries(dir), std::vector<std::string>{"out.tav"});
}

TEST(TavixOutput, ASignalBeforeTheRenameCancelsIt) {
  // SIGTERM comes while the new file is being linked beside OUT, with the
  // signals held: it ends the run before the rename, and OUT stays.
  TempDir dir;
  WriteFile(dir / "out.tav", "old");
  const Result r = Tavix({"encode", "-o", dir / "out.tav", kExamples + "/sample.jsonl"}, "", {},
                         WithFault("signal-in-link"));
  // The run must look to its parent like a death by SIGTERM, not like an ordinary failure with
  // status 1, so that a calling shell or script can tell that it was interrupted.
  EXPECT_EQ(r.status, 128 + SIGTERM);
  EXPECT_EQ(ReadFile(dir / "out.tav"), "old");
  EXPECT_EQ(SortedEntries(dir), std::vector<std::string>{"out.tav"});
}

TEST(TavixOutput, TheNewFileCarriesTheOldOnesAclAndAttributes) {
  TempDir dir;
  const std::string out = dir / "out.tav";
  WriteFile(out, "old");
  ::chmod(out.c_str(), 0640);
  // The entries deny user 65534, let user 1 read and cap the group class at r--. The file's mode
  // then shows the mask in its group bits, which is why 0640 is still expected at the end. Giving
  // the attribute in the same condition skips the test where either kind is unsupported.
  if (!SetAcl(out, ACL_TYPE_ACCESS, "u::rw-,u:65534:---,u:1:r--,g::r--,m::r--,o::---") ||
      ::setxattr(out.c_str(), "user.origin", "lab", 3, 0) != 0)
    GTEST_SKIP() << "the file system keeps no ACL or user attribute here";
  // Taken from the file system and not from the literal above, so the comparison does not depend
  // on how the library orders or spells the entries.
  const std::string acl = AclText(out, ACL_TYPE_ACCESS);
  const Result r = Tavix({"encode", "-o", out, kExamples + "/sample.jsonl"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(out), SampleCapture());
  EXPECT_EQ(AclText(out, ACL_TYPE_ACCESS), acl);
  EXPECT_EQ(Attribute(out, "user.origin"), "lab");
  EXPECT_EQ(ModeOf(out) & 07777, 0640u);
}

TEST(TavixOutput, WhatTheFileSystemWillNotKeepIsRefusedBeforeTheTargetIsTouched) {
  // Setting an attribute fails as on a file system without them: a file
  // that carries one is not replaced by one that carries less; a plain
  // file's permissions are only its mode.
  struct Case {
    const char* what;
    const char* acl;        // besides the mode's, or null
    const char* attribute;  // a user attribute, or null
    std::string message;    // after "tavix: OUT: "; "" for success
  } const cases[] = {
      {"an ACL", "u::rw-,u:65534:---,g::r--,m::r--,o::r--", nullptr,
       "cannot keep its ACL: Operation not supported"},
      {"an attribute", nullptr, "user.origin",
       "cannot keep its extended attributes: Operation not supported"},
      {"neither", nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string out = dir / "out.tav";
    WriteFile(out, "old");
    // The attributes are set by the test itself, outside the fault, which applies only to the tool
    // started below. Otherwise the preparation would fail with the very error being tested.
    if ((c.acl != nullptr && !SetAcl(out, ACL_TYPE_ACCESS, c.acl)) ||
        (c.attribute != nullptr && ::setxattr(out.c_str(), c.attribute, "lab", 3, 0) != 0))
      GTEST_SKIP() << "the file system keeps no ACL or user attribute here";
    // Both an ACL and a user attribute are set through fsetxattr on the new file's descriptor, so
    // one fault covers the first two cases. The third succeeds because it has nothing beyond the
    // mode to carry over.
    const Result r = Tavix({"encode", "-o", out, kExamples + "/sample.jsonl"}, "", {},
                           WithFault("fsetxattr-enotsup"));
    ExpectReplacedOrRefused(r, out, c.message);
    EXPECT_EQ(SortedEntries(dir), std::vector<std::string>{"out.tav"});
  }
}

TEST(TavixOutput, AFileTheUserMayNotReadKeepsItsAclButNotAttributesItCannotRead) {
  // Write-only to its owner: its ACL is read by its name, but a user
  // attribute needs the file to be readable, and is not lost silently.
  struct Case {
    const char* what;
    const char* attribute;  // a user attribute, or null
    std::string message;    // after "tavix: OUT: "; "" for success
  } const cases[] = {
      {"an ACL", nullptr, ""},
      {"an ACL and an attribute", "user.origin",
       "cannot keep its extended attributes: Permission denied"},
  };
  RunSetup setup;
  setup.permissions = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string out = dir / "out.tav";
    WriteFile(out, "old");
    // The owner may write but not read. User attributes can be read only by someone who may read
    // the file, while an ACL can be looked up by name without that right; the two cases differ in
    // just this.
    if (!SetAcl(out, ACL_TYPE_ACCESS, "u::-w-,u:65534:---,g::---,m::---,o::---") ||
        (c.attribute != nullptr && ::setxattr(out.c_str(), c.attribute, "lab", 3, 0) != 0))
      GTEST_SKIP() << "the file system keeps no ACL or user attribute here";
    const std::string acl = AclText(out, ACL_TYPE_ACCESS);
    const Result r = Tavix({"encode", "-o", out, kExamples + "/sample.jsonl"}, "", {}, setup);
    if (r.status == kNoPermissions) GTEST_SKIP() << "root that cannot give up CAP_DAC_OVERRIDE";
    // Compared before the chmod below, which rewrites the owner, mask and other entries of the ACL
    // and would hide a difference.
    EXPECT_EQ(AclText(out, ACL_TYPE_ACCESS), acl);
    ::chmod(out.c_str(), 0600);  // readable again, to the test as a user too
    ExpectReplacedOrRefused(r, out, c.message);
    EXPECT_EQ(SortedEntries(dir), std::vector<std::string>{"out.tav"});
  }
}

TEST(TavixOutput, ANewFileIsMadeAsTheShellMakesOne) {
  // The umask and the directory's default ACL, as open(O_CREAT) applies
  // them to the twin the shell's > would make.
  for (const int umask : {022, 077}) {
    SCOPED_TRACE(umask);
    TempDir dir;
    // A default ACL on the directory is given to the files created in it and takes the place of
    // the umask. Both umasks must thus lead to the same permissions, and a tool that applied the
    // umask by itself would differ from the twin.
    if (!SetAcl(dir.Path(), ACL_TYPE_DEFAULT, "u::rwx,u:65534:rw-,g::r-x,m::rwx,o::---"))
      GTEST_SKIP() << "the file system keeps no ACL here";
    // The qualified name reaches the function, since the loop variable hides it. The umask is set
    // for the whole process, so it is held only for this one open and then put back; the tool gets
    // its own through the setup.
    const mode_t old = ::umask(static_cast<mode_t>(umask));
    const int twin = ::open((dir / "twin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ::umask(old);
    ASSERT_GE(twin, 0);
    ::close(twin);
    RunSetup setup;
    setup.umask = umask;
    const Result r =
        Tavix({"encode", "-o", dir / "new.tav", kExamples + "/sample.jsonl"}, "", {}, setup);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ModeOf(dir / "new.tav") & 07777, ModeOf(dir / "twin") & 07777);
    EXPECT_EQ(AclText(dir / "new.tav", ACL_TYPE_ACCESS), AclText(dir / "twin", ACL_TYPE_ACCESS));
    // Without this line the comparison with the twin would also hold if neither file had received
    // the inherited entry.
    EXPECT_THAT(AclText(dir / "new.tav", ACL_TYPE_ACCESS), HasSubstr("user:65534:rw-"));
  }
}

TEST(TavixOutput, TheUsersOwnFileKeepsItsSetIdBits) {
  // Set after the last write, which clears them for a process without
  // CAP_FSETID: a user's, or root's without it.
  for (const unsigned mode : {04755u, 02755u, 06750u, 0755u}) {
    // The cases are set-user-ID, set-group-ID, both, and neither; the last shows that no such bit
    // is added to a plain file.
    SCOPED_TRACE(mode);
    TempDir dir;
    const std::string out = dir / "out.tav";
    WriteFile(out, "old");
    ASSERT_EQ(::chmod(out.c_str(), mode), 0);
    RunSetup setup;
    // With CAP_FSETID a write leaves the set-ID bits alone, and a tool that set the mode before
    // writing would pass unnoticed. Without it the order matters: contents first, mode after.
    setup.noFsetid = true;
    const Result r = Tavix({"encode", "-o", out, kExamples + "/sample.jsonl"}, "", {}, setup);
    if (r.status == kNoPermissions) GTEST_SKIP() << "root that cannot give up CAP_FSETID";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(out), SampleCapture());
    EXPECT_EQ(ModeOf(out) & 07777, mode);
  }
}

// Sets the inode flags of `dir` while it lives, and clears them after.
// The kernel reads and writes an int at the address these requests take, but
// they are declared with a long, whose whole width valgrind checks: the int
// lives at the start of a long that is all set.
class DirectoryFlags {
 public:
  // Adds `flags` to those the directory has. Each step depends on the one before; if any fails,
  // Set() is false, the directory is as it was, and the caller skips its test.
  DirectoryFlags(const std::string& dir, int flags) {
    _fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    long word = 0;
    if (_fd >= 0 && ::ioctl(_fd, FS_IOC_GETFLAGS, &word) == 0) {
      // The untouched word is kept for the destructor, so flags that the directory had before
      // survive, which clearing only the added ones would not ensure if they were already set.
      _old = word;
      int set = 0;
      std::memcpy(&set, &word, sizeof set);
      set |= flags;
      std::memcpy(&word, &set, sizeof set);
      _set = ::ioctl(_fd, FS_IOC_SETFLAGS, &word) == 0;
    }
  }
  ~DirectoryFlags() {
    // Runs only if the flags were really changed, and before the descriptor it needs is closed.
    // Without it the test's directory could not be emptied or removed.
    if (_set) ::ioctl(_fd, FS_IOC_SETFLAGS, &_old);
    if (_fd >= 0) ::close(_fd);
  }
  DirectoryFlags(const DirectoryFlags&) = delete;
  DirectoryFlags& operator=(const DirectoryFlags&) = delete;
  bool Set() const { return _set; }

 private:
  int _fd = -1;
  long _old = 0;
  bool _set = false;
};

TEST(TavixOutput, AnAppendOnlyOrImmutableDirectoryIsRefusedBeforeAnythingIsMade) {
  // Nothing made in such a directory could be removed again: an old file
  // is refused, and a new name is linked at once or not at all.
  struct Case {
    int flags;
    bool existed;
    std::string message;  // after "tavix: OUT: "; "" for success
  } const cases[] = {
      {FS_APPEND_FL, true,
       "cannot write: its directory is append-only, where a file cannot be replaced"},
      {FS_APPEND_FL, false, ""},
      {FS_IMMUTABLE_FL, true, "cannot write: its directory is immutable"},
      {FS_IMMUTABLE_FL, false, "cannot write: its directory is immutable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << (c.existed ? " old file" : " new name"));
    TempDir dir;
    const std::string out = dir / "out.tav";
    if (c.existed) WriteFile(out, "old");
    // Declared outside the block so that the results outlive the flags, which are lifted before
    // anything is checked and before the temporary directory goes away.
    std::vector<std::string> entries;
    Result r;
    {
      // An append-only directory accepts new names but lets none be removed or renamed; an
      // immutable one accepts no change at all. Hence the one success in the table is a new name
      // in an append-only directory. GTEST_SKIP returns from the test, and the flags are cleared
      // on that way out too.
      DirectoryFlags flags(dir.Path(), c.flags);
      if (!flags.Set())
        GTEST_SKIP() << "cannot make a directory append-only or immutable here (needs root "
                        "and a file system that keeps the flags)";
      r = Tavix({"encode", "-o", out, kExamples + "/sample.jsonl"});
      entries = SortedEntries(dir);
    }
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(ReadFile(out), SampleCapture());
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "tavix: " + out + ": " + c.message + "\n");
    }
    // One expression for four cases: the name is there if it existed before or if the run was to
    // succeed, and otherwise the directory is empty. A temporary file left over would show up as
    // an additional entry.
    EXPECT_EQ(entries, (c.existed || c.message.empty() ? std::vector<std::string>{"out.tav"}
                                                       : std::vector<std::string>{}));
    if (c.existed) {
      EXPECT_EQ(ReadFile(out), "old");
    }
  }
}

TEST(TavixOutput, WhereTheKernelRefusesTheShellItRefusesTavix) {
  // Another user's symlink, file or FIFO in a sticky, world-writable
  // directory: with fs.protected_symlinks, fs.protected_regular and
  // fs.protected_fifos on, the shell's > is refused, and so is -o, before
  // anything is written. The kernel's answer to the shell's open decides;
  // the settings are the machine's, and are not changed here.
  if (::geteuid() != 0) GTEST_SKIP() << "needs files of another owner: run as root";
  struct Case {
    const char* what;
    std::string message;  // after "tavix: OUT: "
  } const cases[] = {
      {"symlink", "cannot write: Permission denied"},
      {"regular", "cannot write: another user's file in a sticky directory (fs.protected_regular)"},
      {"fifo", "cannot write: another user's file in a sticky directory (fs.protected_fifos)"},
  };
  int refused = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string sticky = dir / "tmp";
    ASSERT_EQ(::mkdir(sticky.c_str(), 0700), 0);
    // A separate chmod because the mode given to mkdir is reduced by the umask, which would
    // usually take away the write bits for others that the kernel's rule depends on.
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const std::string victim = dir / "victim";
    WriteFile(victim, "root's");
    const std::string out = sticky + "/out";
    const std::string what = c.what;
    if (what == "symlink") {
      ASSERT_EQ(::symlink(victim.c_str(), out.c_str()), 0);
    } else if (what == "regular") {
      WriteFile(out, "planted");
      ::chmod(out.c_str(), 0666);
    } else {
      ASSERT_EQ(::mkfifo(out.c_str(), 0666), 0);
    }
    // lchown changes the symlink itself; chown would follow it and give away the victim file, and
    // the link would still be root's, to which the protection does not apply.
    ASSERT_EQ(::lchown(out.c_str(), 65534, 65534), 0);
    // The shell's open, without a reader for the FIFO and without truncating.
    const int shell = ::open(out.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    // Kept before close can change errno. EACCES is the protection speaking; a FIFO without a
    // reader that is not protected fails with ENXIO instead and is passed over.
    const int error = errno;
    if (shell >= 0) ::close(shell);
    if (shell >= 0 || error != EACCES) continue;  // the protection is off here
    // Counts the cases that were really tested. The settings are independent, so some may be
    // checked while others are off; with none on, the test is reported as skipped and not as
    // passed.
    ++refused;
    const Result r = Tavix({"encode", "-o", out, kExamples + "/sample.jsonl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tavix: " + out + ": " + c.message + "\n");
    EXPECT_EQ(ReadFile(victim), "root's");
    struct stat st {};
    ASSERT_EQ(::lstat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    // Only the regular file is read back: opening the FIFO to read it would wait for a writer that
    // never comes.
    if (what == "regular") {
      EXPECT_EQ(ReadFile(out), "planted");
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(sticky))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"out"});
  }
  if (refused == 0)
    GTEST_SKIP() << "fs.protected_symlinks, fs.protected_regular and fs.protected_fifos are off";
}

// --- one line is one record ----------------------------------------------------------

// A reset record with `count` paths of `name` in `group`, member IDs 0 on.
TavXlateAssignmentData RecordOfPaths(const char* name, const char* group, int count) {
  // Reset gives the other fields their starting values, so records made from the same arguments
  // encode to the same bytes.
  TavXlateAssignmentData record;
  record.Reset();
  TavString n, g;
  n = name;
  g = group;
  for (int i = 0; i < count; ++i)
    record.resolutionData.AddPath(TavPath(n, g, TavEntityType::Qualified, {}, {}, i));
  return record;
}

std::string CaptureOf(const TavXlateAssignmentData& record) {
  TavStream s;
  s << record;
  // The bytes are copied out with their length, as a capture may contain zero bytes and the stream
  // dies with this function.
  return std::string(reinterpret_cast<const char*>(s.Data()), s.Size());
}

TEST(TavixText, ControlBytesAndBackslashesAreEscapedUnlessRaw) {
  // The name holds a newline followed by text like the dump's own, an escape sequence and a
  // backslash. Printed as it is, one record would take two lines, the second looking like output
  // of the tool. In the expected text the real backslash is doubled, so it cannot be mistaken for
  // the start of an escape.
  const TavXlateAssignmentData record =
      RecordOfPaths("a\nwith qtype: 00000000\x1b[2J\\b", "\x7f", 1);
  const std::string capture = CaptureOf(record);
  std::ostringstream dump;
  dump << record;

  Result r = Tavix({"decode"}, capture);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(SplitLines(r.out).size(), 1u);
  EXPECT_THAT(r.out, HasSubstr("with name a\\x0awith qtype: 00000000\\x1b[2J\\\\b, system group: "
                               "\\x7f, type: 10"));
  r = Tavix({"decode", "--raw"}, capture);
  // --raw is compared with the library's own dump of the record, newline and control bytes
  // included.
  EXPECT_EQ(r.out, dump.str() + "\n");
  r = Tavix({"decode", "--json"}, capture);
  EXPECT_THAT(r.out, HasSubstr("\"name\":\"a\\nwith qtype: 00000000\\u001b[2J\\\\b\""));
  r = Tavix({"decode", "--raw", "--json"}, capture);
  // The two options ask for different forms of output, so giving both is a usage error and not a
  // silent choice of one.
  EXPECT_EQ(r.status, 2);
}

// --- each record as it arrives -------------------------------------------------------

// A command fed the sample one record at a time over a pipe.
struct ArrivalCase {
  const char* name;
  // Without the file argument: the test adds "-" so that the input comes from the pipe.
  std::vector<std::string> args;
  bool json;  // the input is the sample's JSON Lines, else its capture
};

// GoogleTest finds this overload by the parameter's type and prints the case's name in place of
// the raw bytes of the struct.
void PrintTo(const ArrivalCase& c, std::ostream* os) { *os << c.name; }

class TavixArrival : public ::testing::TestWithParam<ArrivalCase> {};

// Each input record by itself: a line of the sample's JSON Lines, or the
// capture encoded from it.
std::vector<std::string> SampleRecords(bool json) {
  std::vector<std::string> records;
  for (const std::string& line : SplitLines(SampleJson())) {
    if (json) {
      records.push_back(line + "\n");
    } else {
      // Encoding one line at a time gives the bytes of that record alone, so the test needs no
      // knowledge of where records end inside the sample's capture.
      const Result r = Tavix({"encode", "-"}, line);
      EXPECT_EQ(r.status, 0) << r.err;
      records.push_back(r.out);
    }
  }
  return records;
}

// How a wait for output ended.
enum class Arrival { kArrived, kEnded, kSilent };

// Reads `fd` until `got` holds `size` bytes or more, or `fd` ends, or
// nothing comes for a minute, which only a tool that holds its output back
// until its input ends would take.
Arrival ReadAtLeast(int fd, std::size_t size, std::string& got) {
  constexpr int kPatienceMs = 60 * 1000;
  // `got` keeps what earlier calls have read, and `size` counts from the start of the output, not
  // from this call. Passing npos therefore means reading until the end.
  while (got.size() < size) {
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, kPatienceMs);
    // A signal that interrupts the wait is no result, and the wait starts over with its full time.
    // A timeout and any other error of poll both count as silence.
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return Arrival::kSilent;
    char buffer[4096];
    // Returns what is there, up to the buffer's size, and may take `got` beyond `size`; the
    // caller's comparison with the exact text then fails. A closed pipe makes poll return and read
    // give 0, which is the normal end.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return Arrival::kEnded;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return Arrival::kArrived;
}

// The handshake: the test writes record i, waits until the output shows
// what the command writes for records 1 to i read from a file, then writes
// record i + 1. No clock decides the outcome: a record's output that never
// comes fails only after a minute.
TEST_P(TavixArrival, EachRecordsOutputComesBeforeTheNextRecordIsWritten) {
  const ArrivalCase& c = GetParam();
  const std::vector<std::string> records = SampleRecords(c.json);
  ASSERT_EQ(records.size(), 3u);
  std::vector<std::string> expected;  // the output for records 1 to i, from a file
  std::string input;
  std::vector<std::string> args = c.args;
  args.push_back("-");
  // Entry i holds the output for records 1 to i + 1 together, as the input grows with each turn.
  // The test can thus compare everything received so far, not just the latest piece.
  for (const std::string& record : records) {
    input += record;
    const Result r = Tavix(args, input);
    ASSERT_EQ(r.status, 0) << r.err;
    expected.push_back(r.out);
  }
  int in[2];
  int out[2];
  // Close-on-exec keeps the tool from inheriting the test's ends of the pipes. If it held the
  // write end of its own input, it would never see that input end.
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  TempDir dir;
  RunSetup setup;
  setup.stdinFd = in[0];
  setup.stdoutFd = out[1];
  const pid_t pid = Start(args, "/dev/null", "/dev/null", dir / "err", {}, setup);
  ::close(in[0]);
  ::close(out[1]);
  std::string got;
  std::size_t written = 0;
  const IgnoredSigpipe ignored;  // a tool that ended early fails a case, not the binary
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE("record #" + std::to_string(i + 1));
    // Each record fits in the pipe: the write does not wait for the tool.
    const bool sent = ::write(in[1], records[i].data(), records[i].size()) ==
                      static_cast<ssize_t>(records[i].size());
    EXPECT_TRUE(sent) << std::strerror(errno);
    if (!sent) break;
    written = i + 1;
    const bool arrived = ReadAtLeast(out[0], expected[i].size(), got) == Arrival::kArrived;
    EXPECT_TRUE(arrived) << "the output of the records written so far did not come";
    // Compared with EXPECT_TRUE, which does not print both texts. Equality also catches output for
    // a record that has not been sent yet.
    EXPECT_TRUE(got == expected[i]);
    if (!arrived) break;
  }
  ::close(in[1]);
  // Closing the input is what lets the tool finish. Anything it still writes is collected, so the
  // last check also covers surplus output after the final record.
  const bool ended = ReadAtLeast(out[0], std::string::npos, got) == Arrival::kEnded;
  ::close(out[0]);
  EXPECT_TRUE(ended) << "the tool went on after its input was closed";
  // Without the kill, the Wait below could block for good on a tool that does not stop.
  if (!ended) ::kill(pid, SIGKILL);
  EXPECT_EQ(Wait(pid), 0) << ReadFile(dir / "err");
  EXPECT_TRUE(got == (written == 0 ? std::string() : expected[written - 1]));
}

INSTANTIATE_TEST_SUITE_P(Commands, TavixArrival,
                         ::testing::Values(ArrivalCase{"decode", {"decode"}, false},
                                           ArrivalCase{"decode_json", {"decode", "--json"}, false},
                                           ArrivalCase{"decode_raw", {"decode", "--raw"}, false},
                                           ArrivalCase{"items", {"items"}, false},
                                           ArrivalCase{"encode", {"encode"}, true}),
                         [](const ::testing::TestParamInfo<ArrivalCase>& info) {
                           // Parameter names in GoogleTest may hold only letters, digits and
                           // underscores, hence decode_json in the table and not the command line
                           // itself.
                           return info.param.name;
                         });

// --- any size --------------------------------------------------------------------------

TEST(TavixSize, ARecordOfManyPathsEncodesAndDecodesWhole) {
  // A generator: one record whose array holds 20 000 paths, as JSON Lines
  // and as one array, both to the same capture.
  const std::string capture = CaptureOf(RecordOfPaths("finance", "acme", 20000));
  const Result json = Tavix({"decode", "--json"}, capture);
  ASSERT_EQ(json.status, 0) << json.err;
  // The same record once as a line and once inside brackets, so both ways of reading JSON are
  // taken through an array of 20,000 elements.
  for (const std::string& text : {json.out, "[" + json.out + "]"}) {
    const Result again = Tavix({"encode", "-"}, text);
    EXPECT_EQ(again.status, 0) << again.err;
    // A plain comparison on purpose: on failure EXPECT_EQ would print two captures of this size.
    EXPECT_TRUE(again.out == capture);
  }
  const Result items = Tavix({"items", "-"}, capture);
  EXPECT_EQ(items.status, 0);
  // The item count follows the rule of the sample listing, 13 per record and 6 per path: 13 + 6 *
  // 20,000 = 120,013 lines.
  EXPECT_EQ(SplitLines(items.out).size(), 13u + 6 * 20000);
}

// --- messages ----------------------------------------------------------------------------

TEST(TavixMessages, AnEchoedValueIsClippedToSixtyFourCharacters) {
  const std::string good = SplitLines(SampleJson())[0];
  // Changes the first match in record 1, and throws if the pattern is missing, so a case cannot
  // run on unchanged, valid JSON.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string digits(4000, '7');
  const std::string key(1000000, 'k');
  // The message must give the full length beside the 64 characters shown; the bytes e2 80 a6 are
  // an ellipsis in UTF-8. The key with an escaped newline counts 1,000,001 characters, as the
  // escape stands for one, and is shown in quotes. In the last case 19 characters come before the
  // million, so the end of the text is at column 1,000,020.
  const BadDocument cases[] = {
      {"a number of 4 000 digits", with("\"qType\":26", "\"qType\":" + digits),
       "resolutionData.qType: " + std::string(64, '7') +
           "\xe2\x80\xa6 (4000 characters) is out of range (0 to 4294967295)"},
      {"a float of 400 digits", with("\"qType\":26", "\"qType\":0." + std::string(400, '1')),
       "found the number 0.1111"},
      {"a key of a million characters", with("\"kind\":1", "\"kind\":1,\"" + key + "\":1"),
       "activityKey." + std::string(64, 'k') + "\xe2\x80\xa6 (1000000 characters): unknown field"},
      {"a quoted key", with("\"kind\":1", "\"kind\":1,\"" + key + "\\n\":1"),
       "activityKey.\"" + std::string(64, 'k') +
           "\"\xe2\x80\xa6 (1000001 characters): unknown field"},
      {"an OID of a million characters",
       with("\"5f3a9c0e12d44b7d8e6f0a1b2c3d4e5f\"", "\"" + key + "\""),
       "activityKey.atid.oid: expected 32 hexadecimal digits, found \"" + std::string(64, 'k') +
           "\"\xe2\x80\xa6 (1000000 characters)"},
      {"a string cut by the end of the text", "{\"resolutionData\":\"" + key,
       ":1:1000020: malformed JSON: the end of the text in a string; expected '\"'"},
  };
  for (const BadDocument& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = Tavix({"encode", "-"}, c.json);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    // Bounds the whole message, so an echo of the long value in some other part of it would be
    // noticed; the failure text is cut for the same reason.
    EXPECT_LT(r.err.size(), 400u) << r.err.substr(0, 400);
  }
}

// --- limits and channels -----------------------------------------------------------------

TEST(TavixLimits, AStringLongerThanAStringCanBeIsRefusedByItsHead) {
  // A sparse file: the item claims 4294967295 bytes and they are all there.
  TempDir dir;
  // The first 10 bytes are the query type and a path count of 1, so the next item read is the
  // first path's name. The five bytes added there are a string's tag and the length 0xffffffff,
  // one more than the longest string allowed.
  std::string head = CaptureOf(RecordOfPaths("x", "y", 1)).substr(0, 10);
  head += std::string("S\xff\xff\xff\xff", 5);
  WriteFile(dir / "big.tav", head);
  // Extends the file to 15 + 4,294,967,295 bytes without storing them. The claimed bytes really
  // are present, so the tool cannot refuse the item as cut short and has to judge the length by
  // itself, before it reads or allocates that much.
  ASSERT_EQ(::truncate((dir / "big.tav").c_str(), static_cast<off_t>(head.size() + 0xffffffffu)),
            0);
  const std::string message = "tavix: " + dir / "big.tav" +
                              ": record #1 at byte 10: resolutionData.paths[0].name: a string of "
                              "4294967295 bytes, longer than a string can be (4294967294 bytes)\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"decode", dir / "big.tav"},
        std::vector<std::string>{"decode", "--json", dir / "big.tav"},
        std::vector<std::string>{"decode", "--raw", dir / "big.tav"},
        std::vector<std::string>{"items", dir / "big.tav"}}) {
    SCOPED_TRACE(args[1]);
    const Result r = Tavix(args);
    EXPECT_EQ(r.status, 1);
    // All commands must give the same single message, so the limit does not depend on the form of
    // output.
    EXPECT_EQ(r.err, message);
  }
}

TEST(TavixInput, AWriterThatSendsOneByteAtATimeGivesTheWholeCapture) {
  // A record with strings of 100 kB through a pipe in one-byte writes, and
  // the JSON of it the same way.
  TavXlateAssignmentData record = RecordOfPaths(std::string(100000, 'n').c_str(), "g", 2);
  const std::string capture = CaptureOf(record);
  const Result json = Tavix({"decode", "--json"}, capture);
  ASSERT_EQ(json.status, 0) << json.err;
  for (const bool encode : {false, true}) {
    SCOPED_TRACE(encode);
    const std::string& input = encode ? json.out : capture;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
      ::close(fds[0]);
      for (const char c : input) {
        // The child reports a failed write by its status and ends by _exit, without running the
        // test's own cleanup a second time.
        if (::write(fds[1], &c, 1) != 1) ::_exit(1);
      }
      ::_exit(0);
    }
    ::close(fds[1]);
    RunSetup setup;
    // The parent's write end is closed by now, so the writer holds the only one and its exit is
    // the end of the tool's input.
    setup.stdinFd = fds[0];
    const Result r = Tavix(encode ? std::vector<std::string>{"encode", "-"}
                                  : std::vector<std::string>{"decode", "--json", "-"},
                           "", {}, setup);
    ::close(fds[0]);
    Wait(writer);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == (encode ? capture : json.out));
  }
}

TEST(TavixCommandLine, AFlagGivenAValueIsAUsageError) {
  // CLI11 would take --json=0 and --json=false for no --json at all.
  const std::string tav = kExamples + "/sample.tav";
  const std::vector<std::string> cases[] = {
      {"decode", "--json=0", tav},
      {"decode", "--json=false", tav},
      {"decode", "--json=-1", tav},
      {"decode", "--json=1", tav},
      {"decode", "--raw=true", tav},
      {"--trace=0", "decode", tav},
      {"--version=no"},
      {"decode", "--help=0"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const Result r = Tavix(args);
    // The faulty option is the first argument when it stands before the command, and otherwise the
    // second. The expected message repeats it in full after naming the flag, which is the part
    // before the equals sign.
    const std::string& given = args[0].rfind("--", 0) == 0 ? args[0] : args[1];
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.out, IsEmpty());
    EXPECT_EQ(r.err, "tavix: " + given.substr(0, given.find('=')) + " takes no value: " + given +
                         "; run with --help for more information\n");
  }
  // After "--" it is a file's name.
  const Result r = Tavix({"decode", "--", "--json=0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tavix: --json=0: cannot open: No such file or directory\n");
}

// Whether process `pid` comes to wait in poll, where a non-blocking
// descriptor has nothing for it; false once it has ended (left to be reaped).
bool ComesToPoll(pid_t pid) {
  for (int tries = 0; tries < 1000; ++tries) {
    // Zeroed first because waitid with WNOHANG also returns 0 when the process is still running;
    // si_pid then stays 0 and does not match. WNOWAIT leaves an ended process for the caller's own
    // Wait to collect.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid)
      return false;
    // The first word of this file is the number of the system call the process is blocked in.
    // While the process runs, the file holds a word instead, the extraction fails, and the loop
    // tries again, for 1000 * 10 ms in all.
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    if (syscall >> number) {
#ifdef SYS_poll
      if (number == SYS_poll) return true;
#endif
      // Some architectures have no plain poll call and use ppoll for it, so either number counts
      // as waiting and the first is tested only where it is defined.
      if (number == SYS_ppoll) return true;
    }
    ::usleep(10000);
  }
  return false;
}

TEST(TavixInput, NonBlockingStandardDescriptorsAreWaitedFor) {
  // As an event loop leaves them: the pipe empty when the input is first
  // read, and full before the output is read. The flags, which the parent
  // shares, stay as they were.
  const std::string capture = Repeated(SampleCapture(), 1000);
  const Result whole = Tavix({"decode", "-"}, capture);
  ASSERT_EQ(whole.status, 0) << whole.err;
  // 65,536 bytes is the usual capacity of a pipe on Linux. Output larger than this cannot fit
  // while nobody reads, so the tool is certain to meet a full pipe.
  ASSERT_GT(whole.out.size(), 65536u);
  const IgnoredSigpipe ignored;  // a reader that gave up
  for (const bool input : {true, false}) {
    SCOPED_TRACE(input ? "standard input" : "standard output");
    TempDir dir;
    WriteFile(dir / "in.tav", capture);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);  // tavix holds only its own end
    // The end that the tool gets. O_NONBLOCK belongs to the open file description, so setting it
    // here changes the tool's end, while the test's own end of the pipe keeps blocking.
    const int shared = input ? fds[0] : fds[1];
    ASSERT_EQ(::fcntl(shared, F_SETFL, ::fcntl(shared, F_GETFL) | O_NONBLOCK), 0);
    RunSetup setup;
    (input ? setup.stdinFd : setup.stdoutFd) = shared;
    const pid_t pid = Start({"decode", "-"}, input ? "/dev/null" : dir / "in.tav", dir / "out",
                            dir / "err", {}, setup);
    // For output the test must drop its copy of the write end, or its read loop would never end.
    // For input the descriptor stays open, because its flags are looked at once the tool has
    // finished.
    if (!input) ::close(shared);
    const bool waits = ComesToPoll(pid);
    EXPECT_TRUE(waits);
    std::string got;
    // A tool that did not wait may be gone already; the pipe is closed without writing so that the
    // run can end and the failure is reported once.
    if (input && !waits) {
      ::close(fds[1]);
    } else if (input) {
      // One blocking write takes the whole input, far more than the pipe holds, and returns only
      // when the tool has read enough of it.
      EXPECT_EQ(::write(fds[1], capture.data(), capture.size()),
                static_cast<ssize_t>(capture.size()));
      ::close(fds[1]);
    } else {
      char buffer[65536];
      ssize_t n;
      while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        got.append(buffer, static_cast<std::size_t>(n));
      ::close(fds[0]);
    }
    const int status = Wait(pid);
    EXPECT_EQ(status, 0) << ReadFile(dir / "err");
    EXPECT_TRUE((input ? ReadFile(dir / "out") : got) == whole.out);
    if (input) {
      // A tool that cleared the flag to make its reads block would change it for the process that
      // shares the description as well.
      EXPECT_NE(::fcntl(shared, F_GETFL) & O_NONBLOCK, 0);
      ::close(shared);
    }
  }
}

// --- what messages echo ------------------------------------------------------------------

TEST(TavixMessages, WhatAMessageEchoesIsShownOnOneLine) {
  // The name holds a newline, an escape sequence, a two-byte control character in UTF-8, a byte
  // that is not valid UTF-8 and a backslash. The literal is split after \x9b because a hex escape
  // takes in all the hex digits that follow it and would swallow the 2.
  const std::string sneaky =
      "a\nb\x1b[31m\xc2\x9b"
      "2J\xff\\";
  // Bytes outside printable ASCII are expected as \x and two hex digits, each byte by itself, and
  // a backslash is doubled, so what is shown can be read back without doubt.
  const std::string shown = "a\\x0ab\\x1b[31m\\xc2\\x9b2J\\xff\\\\";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } const cases[] = {
      {{"decode", sneaky}, "tavix: " + shown + ": cannot open: No such file or directory\n"},
      {{"encode", sneaky}, "tavix: " + shown + ": cannot open: No such file or directory\n"},
      {{"encode", "-o", "/nonexistent/" + sneaky, kExamples + "/sample.jsonl"},
       "tavix: /nonexistent/" + shown + ": cannot create a temporary file in /nonexistent: "},
      {{sneaky}, "tavix: " + shown + ": not a command"},
      {{"decode", "--" + sneaky}, "--" + shown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const Result r = Tavix(c.args);
    EXPECT_NE(r.status, 0);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    // The newline inside the name is what would break this. One line per message lets scripts read
    // stderr line by line, whatever a file or command is called.
    EXPECT_EQ(SplitLines(r.err).size(), 1u) << r.err;
  }
}

}  // namespace
