// What `tavix --trace` reports for each command, as README.md and tavix(1)
// say: the program is run on the shipped samples and its standard error is
// compared, line for line, with what the library's own calls named there
// report when this process makes them on the same records.
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tavix_run.h"
#include "tavixres.h"
#include "tavktrace.h"
#include "tavtest.h"

namespace {

using ::testing::IsEmpty;
using ::testing::Not;

const std::string kExamples = TAVIX_EXAMPLES;

using tavix_run::ReadFile;
using tavix_run::Result;
using tavix_run::Tavix;

// A record of the shipped capture, with what the calls below read: its
// encoding, and its paths and activity key on a stream of their own.
struct Sample {
  TavXlateAssignmentData record;
  TavStream whole;
  TavStream parts;
};

// The shipped capture's records, read and written with tracing off.
std::vector<Sample> Samples() {
  const std::string capture = ReadFile(kExamples + "/sample.tav");
  TavStream s(reinterpret_cast<const unsigned char*>(capture.data()), capture.size());
  std::vector<Sample> samples;
  while (s.Tell() < s.Size()) {
    Sample& sample = samples.emplace_back();
    s >> sample.record;
    sample.whole << sample.record;
    for (const TavPath& path : sample.record.resolutionData.paths) sample.parts << path;
    sample.parts << sample.record.activityKey;
  }
  return samples;
}

// The lines the default sink writes for `events` (docs/tracing.md).
std::string SinkLines(const std::vector<tavtest::Event>& events) {
  std::ostringstream lines;
  for (const tavtest::Event& e : events) {
    lines << "tavk: " << e.file << ':' << e.line << ' ' << e.function;
    if (e.kind == tavtest::Event::Exit) {
      lines << " <exit\n";
    } else {
      lines << " [level " << e.level << ", category 0x" << std::hex << e.category
            << ", component 0x" << e.component << std::dec << ']' << e.message << '\n';
    }
  }
  return lines.str();
}

// What the calls `made` report with the settings --trace sets, made on each
// record of the shipped capture in turn.
std::string Reports(void (*made)(Sample&)) {
  std::vector<Sample> samples = Samples();
  tavtest::RecordingSink sink;
  TavTrace::_On = true;
  TavTrace::_Level = 3;
  TavTrace::_Categories = 0x41;
  TavTrace::_Components = 0x40;
  for (Sample& sample : samples) made(sample);
  TavTrace::_On = false;
  TavTrace::_Level = 0;
  TavTrace::_Categories = 0;
  TavTrace::_Components = 0;
  return SinkLines(sink.events);
}

// The record's extraction, then its text dump.
void ReadAndDump(Sample& sample) {
  TavXlateAssignmentData read;
  sample.whole >> read;
  std::ostringstream os;
  os << read;
}

// The extraction of each of the record's paths and of its activity key, and
// of nothing else.
void ReadPathsAndKey(Sample& sample) {
  for (std::size_t i = 0; i < sample.record.resolutionData.paths.size(); ++i) {
    TavPath path;
    sample.parts >> path;
  }
  TavActivityKey key;
  sample.parts >> key;
}

// The record's insertion.
void Write(Sample& sample) {
  TavStream s;
  s << sample.record;
}

void Nothing(Sample&) {}

struct Claim {
  const char* name;
  std::vector<std::string> args;  // after --trace, the sample's file name last
  void (*made)(Sample&);
};

void PrintTo(const Claim& claim, std::ostream* os) { *os << claim.name; }

class TavixTrace : public ::testing::TestWithParam<Claim> {};

TEST_P(TavixTrace, ReportsWhatTheManualSays) {
  const Claim& claim = GetParam();
  std::vector<std::string> args = {"--trace"};
  args.insert(args.end(), claim.args.begin(), claim.args.end());
  const Result r = Tavix(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, Not(IsEmpty()));
  EXPECT_EQ(r.err, Reports(claim.made));
}

// The same command without --trace reports nothing.
TEST_P(TavixTrace, ReportsNothingWithoutTheOption) {
  const Result r = Tavix(GetParam().args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, IsEmpty());
}

const std::string kCapture = kExamples + "/sample.tav";
const std::string kJson = kExamples + "/sample.jsonl";

INSTANTIATE_TEST_SUITE_P(
    EachCommand, TavixTrace,
    ::testing::Values(Claim{"decode", {"decode", kCapture}, ReadAndDump},
                      Claim{"decode_raw", {"decode", "--raw", kCapture}, ReadAndDump},
                      Claim{"decode_json", {"decode", "--json", kCapture}, ReadPathsAndKey},
                      Claim{"encode", {"encode", kJson}, Write},
                      Claim{"encode_to_file", {"encode", "-o", "/dev/stdout", kJson}, Write},
                      Claim{"items", {"items", kCapture}, Nothing},
                      Claim{"version", {"--version"}, Nothing}, Claim{"help", {"--help"}, Nothing},
                      Claim{"decode_help", {"decode", "--help"}, Nothing}),
    [](const ::testing::TestParamInfo<Claim>& info) { return std::string(info.param.name); });

}  // namespace
