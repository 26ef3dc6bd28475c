// tavixres_json with each allocation failing in turn, the first, then the
// second, until the operation succeeds: every failure reaches the caller as
// std::bad_alloc (or, on the error path, the text's own TavJsonError), never
// as anything else; TavJsonAppend leaves its text as it was; a record that a
// parse or a reader was filling is a valid record that copies, is written,
// is destroyed and takes a later parse; a reader that failed throws the same
// again; and nothing leaks.
//
// This program replaces the global operator new and delete (the replacement
// affects this program only): once armed, the N-th allocation fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tavixres.h"
#include "tavixres_json.h"
#include "tavtest_json_faults.h"
#include "tavtest_new.h"
#include "tavtest_values.h"

namespace {

struct Injector {
  bool armed = false;
  bool fired = false;
  std::uint64_t countdown = 0;
  std::uint64_t live = 0;  // blocks handed out and not yet freed
};
Injector g_inject;

}  // namespace

void* tavtest::Allocate(std::size_t size) noexcept {
  if (g_inject.armed && !g_inject.fired && --g_inject.countdown == 0) {
    g_inject.fired = true;
    return nullptr;
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) ++g_inject.live;
  return p;
}

void tavtest::Free(void* p) noexcept {
  if (p == nullptr) return;
  --g_inject.live;
  std::free(p);
}

namespace {

using tavtest::EdgeRecords;
using tavtest::JsonFault;
using tavtest::kJsonFaults;
using tavtest::Str;
using ::testing::StartsWith;

// Arms the injector for its lifetime: the n-th allocation from now fails.
class Armed {
 public:
  explicit Armed(std::uint64_t n) {
    g_inject.countdown = n;
    g_inject.fired = false;
    g_inject.armed = true;
  }
  ~Armed() { g_inject.armed = false; }
  Armed(const Armed&) = delete;
  Armed& operator=(const Armed&) = delete;
};

// Runs `step` with its first allocation failing, then its second, until it
// runs with none failing; `step` gets the number of the allocation that
// fails, and sets `threw` when std::bad_alloc reached it: exactly when the
// allocation failed, none swallowed. Each step must leave no block behind
// it. An operation that may find the room it needs already there may
// allocate nothing.
void Sweep(const std::function<void(std::uint64_t n, bool& threw)>& step, bool allocates = true) {
  for (std::uint64_t n = 1;; ++n) {
    const std::uint64_t before = g_inject.live;
    bool failed = false;
    bool threw = false;
    {
      SCOPED_TRACE("allocation " + std::to_string(n));
      Armed armed(n);
      step(n, threw);
      failed = g_inject.fired;
    }
    // The step's own checks run disarmed, inside it; what it kept is gone.
    EXPECT_EQ(g_inject.live, before) << "allocation " << n << ": blocks leaked";
    EXPECT_EQ(threw, failed) << "allocation " << n
                             << (failed ? ": the failed allocation was swallowed"
                                        : ": std::bad_alloc without a failed allocation");
    if (!failed) {
      if (allocates) {
        EXPECT_GT(n, 1u) << "the operation allocates nothing";
      }
      return;
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Disarms the injector for its lifetime, for a step's checks.
class Disarmed {
 public:
  Disarmed() : _was(g_inject.armed) { g_inject.armed = false; }
  ~Disarmed() { g_inject.armed = _was; }
  Disarmed(const Disarmed&) = delete;
  Disarmed& operator=(const Disarmed&) = delete;

 private:
  bool _was;
};

TavXlateAssignmentData Record(std::uint32_t qType, const std::vector<TavPath>& paths) {
  TavXlateAssignmentData r;
  r.resolutionData.qType = qType;
  for (const TavPath& p : paths) r.resolutionData.AddPath(p);
  return r;
}

// A record of three paths and a name, for a record to hold before a parse.
TavXlateAssignmentData Held() {
  TavXlateAssignmentData r =
      Record(9, {TavPath(Str("held one"), Str("grp"), TavEntityType::Primary, {}, {}, 1),
                 TavPath(Str("held two"), Str(""), TavEntityType::Qualified, {}, {}, 2),
                 TavPath(Str("held three, a longer name than fits in place"), Str("g"),
                         TavEntityType::Primary, {}, {}, 3)});
  r.activityKey.fullName = Str("held.activity");
  return r;
}

// The edge records, then one of more paths than Held() has, one of them
// named by more bytes than the reader takes at a time (64 KiB) and than the
// writer gathers (a few KiB).
std::vector<TavXlateAssignmentData> Records() {
  std::vector<TavXlateAssignmentData> records = EdgeRecords();
  const std::string wide(70 * 1024, 'w');
  TavXlateAssignmentData r;
  r.resolutionData.qType = 4;
  for (std::uint32_t i = 0; i < 5; ++i) {
    const std::string name = i == 2 ? wide : "path " + std::to_string(i);
    r.resolutionData.AddPath(
        TavPath(Str(name.c_str()), Str("g"), TavEntityType::Primary, {}, {}, i));
  }
  r.activityKey.fullName = Str("wide");
  records.push_back(r);
  return records;
}

// `record` is a valid record: it copies, its copy and it are written alike,
// what is written reads back as written, and a later parse into it gives
// `next`. Runs disarmed.
void ExpectValid(TavXlateAssignmentData& record, const TavXlateAssignmentData& next) {
  Disarmed disarmed;
  {
    const TavXlateAssignmentData copy = record;
    const std::string text = TavJsonText(copy);
    EXPECT_EQ(TavJsonText(record), text);
    EXPECT_EQ(TavJsonText(TavJsonParse(text)), text);
  }
  TavJsonParse(TavJsonText(next), record);
  EXPECT_EQ(TavJsonText(record), TavJsonText(next));
  EXPECT_TRUE(record.strings.empty());
}

TEST(TavJsonOutOfMemory, AppendLeavesTheTextAsItWas) {
  for (const TavXlateAssignmentData& r : Records()) {
    const std::string whole = TavJsonText(r);
    // A short text that must grow, and one with room for the record.
    for (const bool room : {false, true}) {
      SCOPED_TRACE(whole.substr(0, 300) + (room ? ", with room" : ""));
      Sweep(
          [&](std::uint64_t n, bool& threw) {
            std::string text;
            {
              Disarmed disarmed;
              text = "{\"before\":1}\n";
              if (room) text.reserve(text.size() + whole.size() + 1);
            }
            const std::string before = text;
            try {
              TavJsonAppend(text, r);
            } catch (const std::bad_alloc&) {
              threw = true;
              Disarmed disarmed;
              EXPECT_EQ(text, before) << "allocation " << n;
              return;
            }
            Disarmed disarmed;
            EXPECT_EQ(text, before + whole);
          },
          !room);
    }
  }
}

TEST(TavJsonOutOfMemory, ParseLeavesTheRecordValid) {
  const TavXlateAssignmentData held = Held();
  for (const TavXlateAssignmentData& r : Records()) {
    const std::string text = TavJsonText(r);
    SCOPED_TRACE(text.substr(0, 300));
    Sweep([&](std::uint64_t, bool& threw) {
      TavXlateAssignmentData record;
      {
        Disarmed disarmed;
        record = held;
      }
      try {
        TavJsonParse(text, record);
      } catch (const std::bad_alloc&) {
        threw = true;
        ExpectValid(record, r);
        Disarmed disarmed;
        record = TavXlateAssignmentData();
        return;
      }
      Disarmed disarmed;
      EXPECT_EQ(TavJsonText(record), text);
      EXPECT_TRUE(record.strings.empty());
      record = TavXlateAssignmentData();
    });
  }
}

// Three records, as JSON Lines and as an array.
std::vector<std::string> ReaderTexts(const std::vector<std::string>& lines) {
  return {lines[0] + "\n" + lines[1] + "\n\n" + lines[2] + "\n",
          "[" + lines[0] + ",\n" + lines[1] + "," + lines[2] + "]\n"};
}

TEST(TavJsonOutOfMemory, AFailedReaderThrowsAgainAndLeavesTheRecordValid) {
  // Two edge records with the wide one between them.
  const std::vector<TavXlateAssignmentData> all = Records();
  const std::vector<TavXlateAssignmentData> edges = {all[0], all.back(), all[1]};
  std::vector<std::string> lines;
  for (const TavXlateAssignmentData& r : edges) lines.push_back(TavJsonText(r));
  const TavXlateAssignmentData held = Held();
  for (const std::string& input : ReaderTexts(lines)) {
    for (const bool stream : {false, true}) {
      SCOPED_TRACE(std::string(stream ? "a stream: " : "memory: ") + input.substr(0, 300));
      Sweep([&](std::uint64_t, bool& threw) {
        std::istringstream in;
        TavXlateAssignmentData record;
        {
          Disarmed disarmed;
          in.str(input);
          record = held;
        }
        std::size_t read = 0;
        try {
          TavJsonReader reader =
              stream ? TavJsonReader(in) : TavJsonReader(std::string_view(input));
          try {
            while (reader.Next(record)) {
              Disarmed disarmed;
              ASSERT_LT(read, lines.size());
              EXPECT_EQ(TavJsonText(record), lines[read]);
              ++read;
            }
          } catch (const std::bad_alloc&) {
            threw = true;
            Disarmed disarmed;
            EXPECT_THROW(reader.Next(record), std::bad_alloc);
            EXPECT_THROW(reader.Next(record), std::bad_alloc);
            EXPECT_EQ(reader.Count(), read);
            ExpectValid(record, edges[0]);
            record = TavXlateAssignmentData();
            return;
          }
          Disarmed disarmed;
          EXPECT_EQ(read, lines.size());
          EXPECT_EQ(reader.Count(), lines.size());
          EXPECT_FALSE(reader.Next(record));
        } catch (const std::bad_alloc&) {
          // The reader's construction failed.
          threw = true;
          Disarmed disarmed;
          EXPECT_EQ(read, 0u);
        }
        Disarmed disarmed;
        record = TavXlateAssignmentData();
      });
    }
  }
}

// The texts with a fault: each broken field, then malformed JSON.
std::vector<std::string> FaultyTexts() {
  TavXlateAssignmentData r =
      Record(5, {TavPath(Str("n"), Str("g"), TavEntityType::Primary, {}, {}, 3)});
  r.activityKey.fullName = Str("act");
  const std::string base = TavJsonText(r);
  std::vector<std::string> texts;
  for (const JsonFault& c : kJsonFaults) {
    std::string json = base;
    const std::size_t at = json.find(c.from);
    if (at == std::string::npos) continue;  // the JSON tests check the table
    json.replace(at, std::strlen(c.from), c.to);
    texts.push_back(json);
  }
  texts.push_back(base.substr(0, base.size() / 2));
  texts.push_back(base + "x");
  texts.push_back("{\"resolutionData\":" + std::string(200, '[') + "}");
  texts.push_back("{\"resolutionData\":{\"qType\":5,\"pa\xff\":1}}");
  return texts;
}

// The error of `run` with no allocation failing.
TavJsonError ErrorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const TavJsonError& e) {
    return e;
  }
  ADD_FAILURE() << "no error";
  return TavJsonError(TavJsonFault{});
}

void SweepError(const std::function<void()>& run) {
  const TavJsonError expected = ErrorOf(run);
  Sweep([&](std::uint64_t n, bool& threw) {
    try {
      run();
      Disarmed disarmed;
      ADD_FAILURE() << "allocation " << n << ": no error";
    } catch (const std::bad_alloc&) {
      threw = true;
    } catch (const TavJsonError& e) {
      Disarmed disarmed;
      EXPECT_STREQ(e.what(), expected.what()) << "allocation " << n;
      EXPECT_EQ(e.Kind(), expected.Kind());
      EXPECT_EQ(e.Field(), expected.Field());
      EXPECT_EQ(e.Line(), expected.Line());
      EXPECT_EQ(e.Column(), expected.Column());
    } catch (...) {
      Disarmed disarmed;
      ADD_FAILURE() << "allocation " << n << ": neither std::bad_alloc nor the TavJsonError";
    }
  });
}

TEST(TavJsonOutOfMemory, AFaultGivesItsErrorOrBadAlloc) {
  const TavXlateAssignmentData held = Held();
  for (const std::string& text : FaultyTexts()) {
    SCOPED_TRACE(text);
    SweepError([&] {
      TavXlateAssignmentData record;
      {
        Disarmed disarmed;
        record = held;
      }
      TavJsonParse(text, record);
    });
    SweepError([&] { TavJsonParse(text); });
    // Through a reader, after a record read whole.
    std::string lines;
    {
      Disarmed disarmed;
      lines = TavJsonText(held) + "\n" + text + "\n";
    }
    SweepError([&] {
      TavJsonReader reader{std::string_view(lines)};
      TavXlateAssignmentData record;
      while (reader.Next(record)) {
      }
    });
  }
}

TEST(TavJsonOutOfMemory, AFailedWriteLeavesPartOfTheLineAndTheWriterUsable) {
  for (const TavXlateAssignmentData& r : Records()) {
    const std::string whole = TavJsonText(r) + "\n";
    SCOPED_TRACE(whole.substr(0, 300));
    Sweep([&](std::uint64_t n, bool& threw) {
      std::ostringstream out;
      // A failure in the string's own growth is caught by the stream, which
      // then rethrows it rather than only setting badbit.
      out.exceptions(std::ios::badbit);
      TavJsonWriter writer(out);
      try {
        writer.Write(r);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      Disarmed disarmed;
      const std::string begun = out.str();
      EXPECT_THAT(whole, StartsWith(begun)) << "allocation " << n;
      if (!g_inject.fired) {
        EXPECT_EQ(begun, whole);
        return;
      }
      // The writer then writes a line whole after what it had begun.
      out.clear();
      writer.Write(r);
      EXPECT_EQ(out.str(), begun + whole) << "allocation " << n;
    });
  }
}

}  // namespace
