// Malformed captures, exhaustively: every prefix and every single-byte change
// of each golden capture (and of a three-path capture built here) is read into
// records. Each read either succeeds or throws TavStreamError; none crashes,
// leaks or allocates more than a small multiple of the capture's size.
//
// This program replaces the global operator new and delete to count the live
// heap bytes and their peak (the replacement affects this program only).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "tavixres.h"
#include "tavtest.h"
#include "tavtest_new.h"

// ---------------------------------------------------------------------------
// Heap accounting: every block carries its size in front of it.

namespace {

constexpr std::size_t kHeader = alignof(std::max_align_t);

struct Heap {
  std::size_t live = 0;  // bytes in blocks not yet freed
  std::size_t peak = 0;  // the most `live` has been since ResetPeak
  std::uint64_t news = 0;
  std::uint64_t deletes = 0;
  void ResetPeak() { peak = live; }
};
Heap g_heap;

}  // namespace

void* tavtest::Allocate(std::size_t size) noexcept {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) return nullptr;
  *static_cast<std::size_t*>(block) = size;
  g_heap.live += size;
  g_heap.peak = std::max(g_heap.peak, g_heap.live);
  ++g_heap.news;
  return static_cast<char*>(block) + kHeader;
}

void tavtest::Free(void* p) noexcept {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - kHeader;
  g_heap.live -= *static_cast<std::size_t*>(block);
  ++g_heap.deletes;
  std::free(block);
}

namespace {

using Bytes = std::vector<unsigned char>;
using tavtest::Path;
using tavtest::Str;

// Swallows the reports that hostile input makes (a short identifier block is
// reported through tavkAssert) and counts them; without allocating.
class CountingSink : public TavKernelSink {
 public:
  CountingSink() : _previous(tavkSetSink(this)) {}
  ~CountingSink() override { tavkSetSink(_previous); }
  CountingSink(const CountingSink&) = delete;
  CountingSink& operator=(const CountingSink&) = delete;
  void Trace(const char*, unsigned long, const char*, unsigned long, int, int,
             const char*) override {}
  void FrameExit(const char*, unsigned long, const char*) override {}
  void Report(TavReportKind kind, const char*, const char*, unsigned long) override {
    ++(kind == TavReportKind::Assert ? asserts : others);
  }
  unsigned long asserts = 0;
  unsigned long others = 0;

 private:
  TavKernelSink* _previous;
};

void AppendWord(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A record with three paths of each string kind (text, empty, null), both
// levels set, and an activity key that is not null.
TavXlateAssignmentData ThreePathRecord() {
  TavXlateAssignmentData record;
  record.resolutionData.qType = 0x1a;
  record.resolutionData.AddPath(Path("dept", "sys1", 10, 2, 1, 7));
  record.resolutionData.AddPath(Path("", "grp", 11, -1, 0, 0xffffffffU));
  TavPath third = Path("x", "y", 12);
  third.systemGroup.SetNull();
  record.resolutionData.AddPath(third);
  record.resolutionData.lowerLevel = -3;
  record.resolutionData.upperLevel = 9;
  record.resolutionData.lowerLevelMember = 5;
  record.resolutionData.upperLevelMember = 0x80000000U;
  record.activityKey.fullName = Str("Approve order");
  record.activityKey.atid.oid = tavtest::OidFill(0x11);
  record.activityKey.atid.number = 42;
  record.activityKey.block = -5;
  record.activityKey.biid.oid1 = tavtest::OidFill(0xa0);
  record.activityKey.biid.oid2 = tavtest::OidFill(0xff);
  record.activityKey.kind = static_cast<TavActImplKind::Type>(3);
  return record;
}

Bytes WireOf(const TavXlateAssignmentData& record) {
  TavStream s;
  s << record;
  return s.Bytes();
}

struct Capture {
  std::string name;
  Bytes bytes;
};

// The golden captures of tests/data, and the three-path capture.
std::vector<Capture> Captures() {
  std::vector<Capture> out{{"built three-path record", WireOf(ThreePathRecord())}};
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(tavtest::DataPath(""), error)) {
    if (entry.path().extension() == ".tav") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) out.push_back({name, tavtest::ReadDataFile(name)});
  return out;
}

// What one read of hostile bytes did.
struct Outcome {
  bool threw = false;         // TavStreamError
  std::size_t records = 0;    // read whole
  std::size_t peakBytes = 0;  // live heap above the start, at its highest
  std::int64_t leakedBytes = 0;
  std::int64_t leakedBlocks = 0;
  std::int64_t leakedReps = 0;
  std::string unexpected;  // any other exception
};

// Reads records back to back until the data ends, as a capture file holds
// them, dumps each (a record left half-read by an error too) and destroys it.
Outcome ReadRecords(const Bytes& bytes) {
  Outcome out;
  const tavtest::RepLeakCheck reps;
  const std::size_t live = g_heap.live;
  const std::uint64_t news = g_heap.news, deletes = g_heap.deletes;
  g_heap.ResetPeak();
  {
    TavStream in(bytes.data(), bytes.size());
    try {
      while (in.NextKind() != TavStream::Kind::End) {
        TavXlateAssignmentData record;
        try {
          in >> record;
        } catch (...) {
          (void)tavtest::Dump(record);  // what was read so far is a valid value
          throw;
        }
        (void)tavtest::Dump(record);
        ++out.records;
      }
    } catch (const TavStreamError&) {
      out.threw = true;
    } catch (const std::exception& e) {
      out.unexpected = e.what();
    } catch (...) {
      out.unexpected = "an exception of unknown type";
    }
  }
  out.peakBytes = g_heap.peak - live;
  out.leakedBytes = static_cast<std::int64_t>(g_heap.live) - static_cast<std::int64_t>(live);
  out.leakedBlocks = static_cast<std::int64_t>(g_heap.news - news) -
                     static_cast<std::int64_t>(g_heap.deletes - deletes);
  out.leakedReps = reps.Live();
  return out;
}

// Generous for a record's in-memory form against its wire form (a path of
// 22 wire bytes is a TavPath in a list that grows by half), yet far from the
// gigabytes that a trusted length or count of 0xffffffff would ask for.
constexpr std::size_t kMultiple = 32;
constexpr std::size_t kSlack = 4096;

std::size_t Bound(std::size_t size) { return kMultiple * size + kSlack; }

void ExpectWellBehaved(const Outcome& o, std::size_t size) {
  EXPECT_EQ(o.unexpected, "") << "only TavStreamError may end a read";
  EXPECT_EQ(o.leakedBlocks, 0);
  EXPECT_EQ(o.leakedBytes, 0);
  EXPECT_EQ(o.leakedReps, 0);
  EXPECT_LE(o.peakBytes, Bound(size));
}

// The single-byte changes of one offset: each bit flipped, then the bytes
// 0x00, 0x7f, 0x80 and 0xff where they differ from the original.
std::vector<unsigned char> Changes(unsigned char original) {
  std::vector<unsigned char> out;
  for (int bit = 0; bit < 8; ++bit)
    out.push_back(static_cast<unsigned char>(original ^ (1U << bit)));
  for (unsigned char b : {0x00, 0x7f, 0x80, 0xff}) {
    if (b != original && std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
  }
  return out;
}

class HostileCapture : public testing::Test {
 protected:
  CountingSink sink;
  const std::vector<Capture> captures = Captures();
};

TEST_F(HostileCapture, TheCapturesThemselvesReadWhole) {
  for (const Capture& c : captures) {
    SCOPED_TRACE(c.name);
    const Outcome o = ReadRecords(c.bytes);
    EXPECT_FALSE(o.threw);
    EXPECT_GE(o.records, 1U);
    ExpectWellBehaved(o, c.bytes.size());
  }
  EXPECT_EQ(sink.others, 0U);
}

TEST_F(HostileCapture, EveryPrefixFailsCleanlyOrReadsWholeRecords) {
  std::size_t swept = 0;
  for (const Capture& c : captures) {
    SCOPED_TRACE(c.name);
    for (std::size_t n = 0; n < c.bytes.size(); ++n) {
      SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
      const Bytes prefix(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(n));
      const Outcome o = ReadRecords(prefix);
      ExpectWellBehaved(o, n);
      // A capture of one record: no strict prefix of it is a whole record.
      if (c.name == "built three-path record") {
        EXPECT_TRUE(o.threw || n == 0);
        EXPECT_EQ(o.records, 0U);
      }
      ++swept;
      if (HasFailure()) return;
    }
  }
  EXPECT_EQ(sink.others, 0U);
  RecordProperty("prefixes", static_cast<int>(swept));
}

TEST_F(HostileCapture, EverySingleByteChangeFailsCleanlyOrReads) {
  std::size_t swept = 0, failed = 0;
  std::size_t worstPeak = 0, worstSize = 1;
  for (const Capture& c : captures) {
    SCOPED_TRACE(c.name);
    Bytes bytes = c.bytes;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      const unsigned char original = bytes[at];
      for (unsigned char changed : Changes(original)) {
        SCOPED_TRACE("byte " + std::to_string(at) + " set to " + std::to_string(changed));
        bytes[at] = changed;
        const Outcome o = ReadRecords(bytes);
        ExpectWellBehaved(o, bytes.size());
        ++swept;
        failed += o.threw ? 1 : 0;
        if (o.peakBytes * worstSize > worstPeak * bytes.size()) {
          worstPeak = o.peakBytes;
          worstSize = bytes.size();
        }
        if (HasFailure()) return;
      }
      bytes[at] = original;
    }
  }
  EXPECT_EQ(sink.others, 0U) << "hostile bytes made a requirement or invariant report";
  RecordProperty("changes", static_cast<int>(swept));
  RecordProperty("changes_that_failed", static_cast<int>(failed));
  RecordProperty("worst_peak_bytes", static_cast<int>(worstPeak));
  RecordProperty("worst_capture_bytes", static_cast<int>(worstSize));
}

// Each 4-byte length or count word of the three-path capture set to 0xffffffff:
// nothing may be allocated for it before it is checked against the data.
TEST_F(HostileCapture, AllOnesInAnyWordAllocatesNothingForIt) {
  const Bytes good = WireOf(ThreePathRecord());
  std::size_t words = 0;
  for (std::size_t at = 0; at + 5 <= good.size(); ++at) {
    const unsigned char tag = good[at];
    if (tag != 'S' && tag != 'B' && tag != 'N') continue;
    Bytes bytes = good;
    std::memset(bytes.data() + at + 1, 0xff, 4);
    SCOPED_TRACE("word at byte " + std::to_string(at + 1));
    const Outcome o = ReadRecords(bytes);
    ExpectWellBehaved(o, bytes.size());
    ++words;
    if (HasFailure()) return;
  }
  EXPECT_GT(words, 20U);
}

// ---------------------------------------------------------------------------
// A path count that the data cannot back.

Bytes CountPastData(std::size_t paths) {
  Bytes out{'N'};
  AppendWord(out, 0x1a);
  out.push_back('N');
  AppendWord(out, 0xffffffffU);
  TavStream s;
  for (std::size_t i = 0; i < paths; ++i)
    s << Path("dept", "sys1", 10, 2, 1, static_cast<std::uint32_t>(i));
  out.insert(out.end(), s.Data(), s.Data() + s.Size());
  return out;
}

TEST_F(HostileCapture, AHugePathCountEndsWhenTheDataEndsInMemoryProportionalToIt) {
  for (std::size_t paths : {0, 1, 2, 10, 100, 1000}) {
    SCOPED_TRACE(std::to_string(paths) + " paths behind a count of 0xffffffff");
    const Bytes bytes = CountPastData(paths);
    TavStream in(bytes.data(), bytes.size());
    TavXlateAssignmentData record;
    const std::size_t live = g_heap.live;
    g_heap.ResetPeak();
    try {
      in >> record;
      ADD_FAILURE() << "read a record from " << paths << " paths and a count of 0xffffffff";
    } catch (const TavStreamError& e) {
      // The error is at the end of the data, where the next path would begin.
      EXPECT_EQ(e.Offset(), bytes.size());
      EXPECT_THAT(e.what(), testing::HasSubstr("the end of the stream"));
    }
    EXPECT_LE(g_heap.peak - live, Bound(bytes.size()));
    EXPECT_EQ(record.resolutionData.paths.size(), paths) << "the paths read stay appended";
  }
}

TEST_F(HostileCapture, AHugeStringLengthIsRefusedBeforeAnythingIsAllocated) {
  Bytes bytes{'S'};
  AppendWord(bytes, 0xffffffffU);
  bytes.insert(bytes.end(), {'a', 'b', 'c'});
  TavStream in(bytes.data(), bytes.size());
  TavString s = Str("kept");
  const std::uint64_t news = g_heap.news;
  const std::size_t live = g_heap.live;
  g_heap.ResetPeak();
  EXPECT_THROW(in >> s, TavStreamError);
  EXPECT_EQ(tavtest::Text(s), "kept");
  // The error's message is the only thing built.
  EXPECT_LE(g_heap.peak - live, 1024U);
  EXPECT_LE(g_heap.news - news, 8U);
}

}  // namespace
