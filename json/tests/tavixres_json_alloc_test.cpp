// tavixres_json with each allocation failing in turn, the first, then the
// second, until the operation succeeds: every failure reaches the caller as
// std::bad_alloc (or, on the error path, the text's own TavJsonError), never
// as anything else; TavJsonAppend leaves its text as it was; a record that a
// parse or a reader was filling is a valid record that copies, is written,
// is destroyed and takes a later parse; a reader that failed throws the same
// again; and nothing leaks.
//
// This program replaces the global operator new and delete (the replacement
// affects this program only): once armed, the N-th allocation fails
// (tavtest_alloc.h).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tavixres.h"
#include "tavixres_json.h"
#include "tavtest_alloc.h"
#include "tavtest_json_faults.h"
#include "tavtest_values.h"

namespace {

using tavtest::EdgeRecords;
using tavtest::FailsAt;
using tavtest::JsonFault;
using tavtest::kJsonFaults;
using tavtest::Paused;
using tavtest::Str;
using tavtest::Sweep;
using ::testing::StartsWith;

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
// `next`. Runs paused.
void ExpectValid(TavXlateAssignmentData& record, const TavXlateAssignmentData& next) {
  const Paused paused;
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
          [&](std::uint64_t n) {
            std::string text;
            {
              const Paused paused;
              text = "{\"before\":1}\n";
              if (room) text.reserve(text.size() + whole.size() + 1);
            }
            const std::string before = text;
            const bool failed = FailsAt(n, [&] { TavJsonAppend(text, r); });
            const Paused paused;
            EXPECT_EQ(text, failed ? before : before + whole);
            return failed;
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
    Sweep(
        [&](std::uint64_t n) {
          TavXlateAssignmentData record;
          {
            const Paused paused;
            record = held;
          }
          if (FailsAt(n, [&] { TavJsonParse(text, record); })) {
            ExpectValid(record, r);
            return true;
          }
          const Paused paused;
          EXPECT_EQ(TavJsonText(record), text);
          EXPECT_TRUE(record.strings.empty());
          return false;
        },
        true);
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
      Sweep(
          [&](std::uint64_t n) {
            std::istringstream in;
            TavXlateAssignmentData record;
            {
              const Paused paused;
              in.str(input);
              record = held;
            }
            return FailsAt(n, [&] {
              // A failure in the reader's construction comes straight out.
              TavJsonReader reader =
                  stream ? TavJsonReader(in) : TavJsonReader(std::string_view(input));
              std::size_t read = 0;
              try {
                while (reader.Next(record)) {
                  const Paused paused;
                  ASSERT_LT(read, lines.size());
                  EXPECT_EQ(TavJsonText(record), lines[read]);
                  ++read;
                }
              } catch (const std::bad_alloc&) {
                {
                  const Paused paused;
                  EXPECT_THROW(reader.Next(record), std::bad_alloc);
                  EXPECT_THROW(reader.Next(record), std::bad_alloc);
                  EXPECT_EQ(reader.Count(), read);
                  ExpectValid(record, edges[0]);
                }
                throw;
              }
              const Paused paused;
              EXPECT_EQ(read, lines.size());
              EXPECT_EQ(reader.Count(), lines.size());
              EXPECT_FALSE(reader.Next(record));
            });
          },
          true);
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
  Sweep(
      [&](std::uint64_t n) {
        return FailsAt(n, [&] {
          try {
            run();
            const Paused paused;
            ADD_FAILURE() << "allocation " << n << ": no error";
          } catch (const std::bad_alloc&) {
            throw;
          } catch (const TavJsonError& e) {
            const Paused paused;
            EXPECT_STREQ(e.what(), expected.what()) << "allocation " << n;
            EXPECT_EQ(e.Kind(), expected.Kind());
            EXPECT_EQ(e.Field(), expected.Field());
            EXPECT_EQ(e.Line(), expected.Line());
            EXPECT_EQ(e.Column(), expected.Column());
          } catch (...) {
            const Paused paused;
            ADD_FAILURE() << "allocation " << n << ": neither std::bad_alloc nor the TavJsonError";
          }
        });
      },
      true);
}

TEST(TavJsonOutOfMemory, AFaultGivesItsErrorOrBadAlloc) {
  const TavXlateAssignmentData held = Held();
  for (const std::string& text : FaultyTexts()) {
    SCOPED_TRACE(text);
    SweepError([&] {
      TavXlateAssignmentData record;
      {
        const Paused paused;
        record = held;
      }
      TavJsonParse(text, record);
    });
    SweepError([&] { TavJsonParse(text); });
    // Through a reader, after a record read whole.
    std::string lines;
    {
      const Paused paused;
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
    Sweep(
        [&](std::uint64_t n) {
          return FailsAt(n, [&] {
            std::ostringstream out;
            // A failure in the string's own growth is caught by the stream,
            // which then rethrows it rather than only setting badbit.
            out.exceptions(std::ios::badbit);
            TavJsonWriter writer(out);
            std::exception_ptr failure;
            try {
              writer.Write(r);
            } catch (const std::bad_alloc&) {
              failure = std::current_exception();
            }
            const Paused paused;
            const std::string begun = out.str();
            EXPECT_THAT(whole, StartsWith(begun)) << "allocation " << n;
            if (!failure) {
              EXPECT_EQ(begun, whole);
              return;
            }
            // The writer then writes a line whole after what it had begun.
            out.clear();
            writer.Write(r);
            EXPECT_EQ(out.str(), begun + whole) << "allocation " << n;
            std::rethrow_exception(failure);
          });
        },
        true);
  }
}

}  // namespace
