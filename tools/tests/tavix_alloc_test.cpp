// The tool's entry points with each allocation failing in turn, the first,
// then the second, until the command succeeds: every failure ends the
// command with status 1 and the one message "tavix: out of memory", never an
// abort or a shorter line taken for a whole one, and what was written before
// it is whole lines (whole records) of what the command writes in full.
//
// This program replaces the global operator new and delete: once armed, the
// N-th allocation fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tavixcli.h"
#include "tavixres.h"
#include "tavktrace.h"
#include "tavtest.h"
#include "tavtest_new.h"

namespace {

struct Injector {
  bool armed = false;
  bool fired = false;
  std::uint64_t countdown = 0;
};
Injector g_inject;

}  // namespace

void* tavtest::Allocate(std::size_t size) noexcept {
  if (g_inject.armed && !g_inject.fired && --g_inject.countdown == 0) {
    g_inject.fired = true;
    return nullptr;
  }
  return std::malloc(size == 0 ? 1 : size);
}

void tavtest::Free(void* p) noexcept { std::free(p); }

namespace {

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
  bool lines;  // the output is lines; else it is records of the capture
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
       true},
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
    g_inject = Injector{true, false, n};
    const int status = c.run(c.input, out, err);
    g_inject.armed = false;
    if (!g_inject.fired) {
      EXPECT_EQ(status, 0) << err.str();
      EXPECT_EQ(out, full);
      EXPECT_GT(n, 1u) << "the command allocates nothing";
      EXPECT_GE(written, allButLast) << "the records before the last failure were not sent";
      return;
    }
    ASSERT_EQ(status, 1) << "allocation " << n;
    ASSERT_EQ(err.str(), "tavix: out of memory\n") << "allocation " << n;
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

}  // namespace
