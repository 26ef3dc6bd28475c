// The tool's entry points with each allocation failing in turn, the first,
// then the second, until the command succeeds: every failure ends the
// command with status 1 and the one message "tavix: NAME: record #R: out of
// memory" (R the record it was reading or writing), never an abort or a
// shorter line taken for a whole one, and what was written before it is
// whole lines (whole records) of what the command writes in full.
//
// This program replaces the global operator new and delete: once armed, the
// N-th allocation fails (tavtest_alloc.h).
#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tavixcli.h"
#include "tavixres.h"
#include "tavktrace.h"
#include "tavtest.h"
#include "tavtest_alloc.h"

namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::StartsWith;

// Swallows the trace without allocating: the dumps run in traced frames.
class NullSink : public TavKernelSink {
 public:
  void Trace(const char*, unsigned long, const char*, unsigned long, int, int,
             const char*) override {}
  void FrameExit(const char*, unsigned long, const char*) override {}
  void Report(TavReportKind, const char*, const char*, unsigned long) override {}
};

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream text;
  text << f.rdbuf();
  return text.str();
}

// One command on bytes in memory: its status, what it wrote and its messages.
using Command = std::function<int(const std::string& input, std::string& out, std::ostream& err)>;

struct Case {
  const char* what;
  std::string input;
  Command run;
  bool lines;                // the output is lines; else it is records of the capture
  bool lineIsRecord = true;  // of lines: one per record; else one per item
};

int Decode(tavixcli::DecodeForm form, const std::string& input, std::string& out,
           std::ostream& err) {
  tavixcli::MemoryInput in("c", input.data(), input.size());
  tavixcli::StringOutput sink(out);
  return tavixcli::Decode(in, form, sink, err);
}

std::vector<Case> Cases() {
  const std::string capture = ReadFile(std::string(TAVIX_EXAMPLES) + "/sample.tav");
  const std::string json = ReadFile(std::string(TAVIX_EXAMPLES) + "/sample.jsonl");
  const std::vector<std::string> records = tavtest::SplitLines(json);
  const std::string array = "[" + records[0] + ",\n" + records[1] + "," + records[2] + "]";
  auto encode = [](const std::string& input, std::string& out, std::ostream& err) {
    tavixcli::MemoryInput in("j", input.data(), input.size());
    tavixcli::StringOutput sink(out);
    return tavixcli::Encode(in, sink, err);
  };
  return {
      {"decode", capture,
       [](const std::string& i, std::string& o, std::ostream& e) {
         return Decode(tavixcli::DecodeForm::Text, i, o, e);
       },
       true},
      {"decode --json", capture,
       [](const std::string& i, std::string& o, std::ostream& e) {
         return Decode(tavixcli::DecodeForm::Json, i, o, e);
       },
       true},
      {"items", capture,
       [](const std::string& i, std::string& o, std::ostream& e) {
         tavixcli::MemoryInput in("c", i.data(), i.size());
         tavixcli::StringOutput sink(o);
         return tavixcli::Items(in, sink, e);
       },
       true, false},
      {"encode of JSON Lines", json, encode, false},
      {"encode of an array", array, encode, false},
  };
}

// Where each record of `capture` ends.
std::vector<std::size_t> RecordEnds(const std::string& capture) {
  std::vector<std::size_t> ends;
  TavStream s(capture.data(), capture.size());
  while (s.Tell() < capture.size()) {
    TavXlateAssignmentData r;
    s >> r;
    ends.push_back(s.Tell());
  }
  return ends;
}

void Sweep(const Case& c) {
  std::string full;
  std::ostringstream fullErr;
  ASSERT_EQ(c.run(c.input, full, fullErr), 0) << fullErr.str();
  const std::vector<std::size_t> ends = c.lines ? std::vector<std::size_t>{} : RecordEnds(full);
  // The records whole before the last record: each is written by the time
  // its successor allocates.
  const std::size_t allButLast =
      c.lines ? full.rfind('\n', full.size() - 2) + 1 : ends[ends.size() - 2];
  std::size_t written = 0;  // by the failures so far, which come later and later
  for (std::uint64_t n = 1;; ++n) {
    std::string out;
    std::ostringstream err;
    int status = -1;
    bool fired = false;
    {
      const tavtest::Armed armed(n);
      status = c.run(c.input, out, err);
      fired = armed.Fired();
    }
    if (!fired) {
      EXPECT_EQ(status, 0) << err.str();
      EXPECT_EQ(out, full);
      EXPECT_GT(n, 1u) << "the command allocates nothing";
      EXPECT_GE(written, allButLast) << "the records before the last failure were not sent";
      return;
    }
    ASSERT_EQ(status, 1) << "allocation " << n;
    // The record after those sent whole, in the input's name.
    std::smatch place;
    const std::string message = err.str();
    ASSERT_TRUE(std::regex_match(message, place,
                                 std::regex("tavix: [cj]: record #([0-9]+): out of memory\n")))
        << "allocation " << n << ": " << message;
    const std::size_t sent =
        c.lines       ? static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'))
        : out.empty() ? 0
                      : static_cast<std::size_t>(std::find(ends.begin(), ends.end(), out.size()) -
                                                 ends.begin()) +
                            1;
    if (!c.lines || c.lineIsRecord) {
      ASSERT_EQ(std::stoul(place[1]), sent + 1) << "allocation " << n;
    }
    ASSERT_THAT(full, StartsWith(out)) << "allocation " << n;
    const bool whole =
        out.empty() || (c.lines ? out.back() == '\n'
                                : std::find(ends.begin(), ends.end(), out.size()) != ends.end());
    ASSERT_TRUE(whole) << "allocation " << n << " left part of a record: " << out;
    ASSERT_GE(out.size(), written) << "allocation " << n << " lost records sent before";
    written = out.size();
  }
}

TEST(TavixOutOfMemory, EveryFailingAllocationEndsWithOneMessageAndWholeRecords) {
  NullSink sink;
  TavKernelSink* old = tavkSetSink(&sink);
  for (const bool traced : {false, true}) {
    tavtest::ScopedTrace trace(traced, 3, 0x41, 0x40);
    for (const Case& c : Cases()) {
      SCOPED_TRACE(std::string(c.what) + (traced ? ", traced" : ""));
      Sweep(c);
    }
  }
  tavkSetSink(old);
}

// --- the whole program ---------------------------------------------------------------

struct MainRun {
  int status = -1;
  bool fired = false;    // the armed allocation came, and failed
  bool escaped = false;  // an exception left Main: the program would abort
  std::string out;
  std::string err;
};

// The standard error of the test while Main has its own, and the
// allocation that is to fail: where an abort says what ended it.
int g_testErr = -1;
std::uint64_t g_failAt = 0;

[[noreturn]] void Terminated() {
  const std::string text =
      "std::terminate in Main at allocation " + std::to_string(g_failAt) + "\n";
  (void)!::write(g_testErr, text.data(), text.size());
  std::abort();
}

// tavixcli::Main in this process, as the program runs it, with allocation
// `failAt` failing (0: none): its standard output and error go to files in
// `dir`, and the descriptors it closes are put back.
MainRun RunMain(const std::vector<std::string>& args, std::uint64_t failAt,
                const std::string& dir) {
  std::vector<const char*> argv = {"tavix"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const std::string outPath = dir + "/stdout";
  const std::string errPath = dir + "/stderr";
  std::fflush(stdout);
  std::fflush(stderr);
  const int savedOut = ::dup(STDOUT_FILENO);
  const int savedErr = ::dup(STDERR_FILENO);
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(err, STDERR_FILENO);
  ::close(out);
  ::close(err);
  MainRun run;
  g_testErr = savedErr;
  g_failAt = failAt;
  const std::terminate_handler oldTerminate = std::set_terminate(Terminated);
  {
    std::optional<tavtest::Armed> armed;
    if (failAt != 0) armed.emplace(failAt);
    try {
      run.status = tavixcli::Main(static_cast<int>(argv.size() - 1), argv.data());
    } catch (...) {
      run.escaped = true;
    }
    run.fired = armed && armed->Fired();
  }
  std::set_terminate(oldTerminate);
  ::dup2(savedOut, STDOUT_FILENO);
  ::dup2(savedErr, STDERR_FILENO);
  ::close(savedOut);
  ::close(savedErr);
  run.out = ReadFile(outPath);
  run.err = ReadFile(errPath);
  return run;
}

TEST(TavixOutOfMemory, TheWholeProgramEndsWithOneMessageWhateverAllocationFails) {
  // From the standard descriptors Main wraps and the command line it
  // parses to the -o file it commits: status 1, one message, what was
  // written a start of the whole output, and -o's target untouched. Not
  // --help or a usage error: CLI11 builds their text in string streams of
  // its own, which drop what they cannot find room for.
  namespace fs = std::filesystem;
  const fs::path io = fs::temp_directory_path() / ("tavix-main-" + std::to_string(::getpid()));
  const fs::path target = io / "out" / "capture.tav";
  fs::create_directories(target.parent_path());
  const std::string examples = TAVIX_EXAMPLES;
  const std::vector<std::vector<std::string>> commands = {
      {"decode", examples + "/sample.tav"},
      {"decode", "--json", examples + "/sample.tav"},
      {"items", examples + "/sample.tav"},
      {"encode", "-o", target.string(), examples + "/sample.jsonl"},
      {"--version"},
      {"--trace", "decode", examples + "/sample.tav"},
      {"--trace", "encode", examples + "/sample.jsonl"},
      {"decode", "--no-such-option"},
      {"decode", "--json", "--raw", examples + "/sample.tav"},
      {"no-such-command"},
  };
  NullSink sink;
  TavKernelSink* old = tavkSetSink(&sink);
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::ofstream(target, std::ios::binary) << "old";
    const MainRun full = RunMain(args, 0, io.string());
    for (std::uint64_t n = 1;; ++n) {
      std::ofstream(target, std::ios::binary) << "old";
      const MainRun run = RunMain(args, n, io.string());
      ASSERT_FALSE(run.escaped) << "allocation " << n << " threw out of Main";
      if (!run.fired) {
        EXPECT_EQ(run.status, full.status) << run.err;
        EXPECT_GT(n, 1u) << "the program allocates nothing";
        break;
      }
      if (full.status == 2 && run.status == 2) {
        // CLI11's words of a usage error may come out shorter, on one line.
        ASSERT_THAT(run.err, AllOf(StartsWith("tavix: "), EndsWith("more information\n")))
            << "allocation " << n;
        continue;
      }
      ASSERT_EQ(run.status, 1) << "allocation " << n << ": " << run.err;
      // The file being worked on and its record, where there is one.
      ASSERT_TRUE(std::regex_match(
          run.err, std::regex("tavix: ([^:]+(\\.tav|\\.jsonl): (record #[0-9]+: )?)?out of "
                              "memory\n")))
          << "allocation " << n << ": " << run.err;
      ASSERT_THAT(full.out, StartsWith(run.out)) << "allocation " << n;
      ASSERT_EQ(ReadFile(target.string()), "old") << "allocation " << n;
      std::vector<std::string> left;
      for (const auto& entry : fs::directory_iterator(target.parent_path()))
        left.push_back(entry.path().filename().string());
      ASSERT_THAT(left, ElementsAre("capture.tav")) << "allocation " << n;
    }
  }
  tavkSetSink(old);
  std::error_code ignored;
  fs::remove_all(io, ignored);
}

}  // namespace
