// Records that share nothing, used on several threads at once with tracing on
// into a sink that locks. Run under ThreadSanitizer by scripts/ci.d/50-tsan.sh;
// in the ordinary build it checks that each thread's results and trace records
// are its own and complete.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tavixres.h"
#include "tavtest.h"

namespace {

using tavtest::Path;
using tavtest::Str;
using tavtest::Text;

// Counts what each thread was told, under a lock.
class LockingSink : public TavKernelSink {
 public:
  // One thread's tallies. The zero initialisers matter because the map creates an entry the first
  // time a thread reports, and the increments then start from there.
  struct Counts {
    int entries = 0;
    int exits = 0;
    int details = 0;
    int reports = 0;
    int badMessages = 0;
  };

  // Registers this object at once and keeps the sink that was installed before, which the
  // destructor puts back. Scopes holding sinks therefore have to end in reverse order of their
  // start.
  LockingSink() : _previous(tavkSetSink(this)) {}
  ~LockingSink() override { tavkSetSink(_previous); }
  LockingSink(const LockingSink&) = delete;
  LockingSink& operator=(const LockingSink&) = delete;

  // Runs on whichever thread is reporting, so the current thread id tells whose event it is.
  // Category 1 is a frame's entry; anything else is taken for the count report, whose text must
  // name the three paths RecordOf adds. A wrong text is tallied here and judged after the join.
  void Trace(const char*, unsigned long, const char*, unsigned long, int category, int,
             const char* message) override {
    const std::lock_guard<std::mutex> lock(_mutex);
    Counts& c = _counts[std::this_thread::get_id()];
    const std::string text = message;
    if (category == 0x01) {
      ++c.entries;
      if (text != " >entry") ++c.badMessages;
    } else {
      ++c.details;
      if (text != "Vector size is 3") ++c.badMessages;
    }
  }
  void FrameExit(const char*, unsigned long, const char*) override {
    const std::lock_guard<std::mutex> lock(_mutex);
    ++_counts[std::this_thread::get_id()].exits;
  }
  void Report(TavReportKind, const char*, const char*, unsigned long) override {
    const std::lock_guard<std::mutex> lock(_mutex);
    ++_counts[std::this_thread::get_id()].reports;
  }

  // Returns a copy made while the lock is held, so the caller can walk it without the mutex.
  std::map<std::thread::id, Counts> Snapshot() {
    const std::lock_guard<std::mutex> lock(_mutex);
    return _counts;
  }

 private:
  std::mutex _mutex;
  std::map<std::thread::id, Counts> _counts;
  // Declared last on purpose of order: members are initialised in declaration order, so the mutex
  // and the map exist before the constructor hands this object to the kernel.
  TavKernelSink* _previous;
};

// Everything a thread builds is its own: strings made from its own texts.
TavXlateAssignmentData RecordOf(int thread, int round) {
  // Differs for each pair of thread and round, for example "2-7", so text that strayed in from
  // another thread's record would show.
  const std::string tag = std::to_string(thread) + "-" + std::to_string(round);
  TavXlateAssignmentData r;
  r.resolutionData.qType = static_cast<std::uint32_t>(thread);
  // The types drive the lookups in Work: 10 yields the qualified name "dept2-7.sys", 11 yields the
  // first name and 12 the second. Three paths are also what the sink expects in the count message.
  r.resolutionData.AddPath(Path(("dept" + tag).c_str(), "sys", 10, 1, 2, 3));
  r.resolutionData.AddPath(Path(("boss" + tag).c_str(), "grp", 11));
  r.resolutionData.AddPath(Path(("deputy" + tag).c_str(), "", 12));
  r.resolutionData.lowerLevel = static_cast<std::int16_t>(round);
  r.activityKey.fullName = Str(("activity " + tag).c_str());
  r.activityKey.atid.oid = tavtest::OidFill(static_cast<unsigned char>(thread + 1));
  r.activityKey.kind = static_cast<TavActImplKind::Type>(1);
  r.strings.push_back(Str(tag.c_str()));
  return r;
}

// One thread's work: write, read back, dump, look up, copy, concatenate and
// reset its own records. Returns what went wrong, or nothing.
std::string Work(int thread, int rounds) {
  // Stops at the first step that fails and returns its name with the tag, which the main thread
  // compares with the empty string.
  for (int round = 0; round < rounds; ++round) {
    const std::string tag = std::to_string(thread) + "-" + std::to_string(round);
    TavXlateAssignmentData record = RecordOf(thread, round);
    TavStream stream;
    stream << record;
    TavXlateAssignmentData back;
    stream >> back;
    TavStream again;
    again << back;
    // Comparing the bytes of a second write checks the fields that travel without listing them.
    if (again.Bytes() != stream.Bytes()) return "round trip " + tag;

    std::ostringstream a, b;
    a << record;
    b << back;
    if (a.str() != b.str()) return "dump " + tag;
    // Equal dumps could still share the same foreign text, so this also looks for the thread's own
    // tag.
    if (a.str().find("dept" + tag) == std::string::npos) return "dump text " + tag;

    TavString qualified, first, second;
    back.Get(qualified);
    back.Get(first, second);
    if (Text(qualified) != "dept" + tag + ".sys") return "Get(name) " + tag;
    if (Text(first) != "boss" + tag || Text(second) != "deputy" + tag) return "Get(a, b) " + tag;

    const TavXlateAssignmentData copy = back;
    TavString joined = copy.activityKey.fullName | " / " | first;
    // Appends the string to itself through a reference, so source and target are one object. For
    // tag 2-7 the text "activity 2-7 / boss2-7" has to come out exactly twice.
    const TavString& itself = joined;
    joined |= itself;
    const std::string half = "activity " + tag + " / boss" + tag;
    if (Text(joined) != half + half) return "concatenation " + tag;

    back.Reset();
    if (!back.resolutionData.paths.empty() || !back.strings.empty()) return "Reset " + tag;
  }
  return std::string();
}

TEST(ThreadsSharingNothing, RecordsOnSeveralThreadsAtOnceWithTracingOn) {
  // hardware_concurrency may return 0 when the number is unknown; the clamp turns that into 4, and
  // 16 into 8.
  const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 4U, 8U));
  constexpr int kRounds = 50;
  const tavtest::RepLeakCheck reps;
  const tavtest::ScopedTrace trace = tavtest::ScopedTrace::All();
  LockingSink sink;

  // Sized before any thread starts and not resized afterwards, so each thread writes its own
  // element without a lock.
  std::vector<std::string> results(static_cast<std::size_t>(threads));
  std::vector<std::thread::id> ids(static_cast<std::size_t>(threads));
  std::mutex startMutex;
  std::condition_variable startSignal;
  bool go = false;
  {
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      // The index is captured by value because the loop goes on changing it; the rest is shared by
      // reference and outlives the joins.
      pool.emplace_back([&, t] {
        {
          std::unique_lock<std::mutex> lock(startMutex);
          // The predicate covers a thread that arrives after the signal: it finds go set and does
          // not wait. The inner block then frees the mutex, without which the threads would do
          // their work one after another.
          startSignal.wait(lock, [&] { return go; });
        }
        ids[static_cast<std::size_t>(t)] = std::this_thread::get_id();
        results[static_cast<std::size_t>(t)] = Work(t, kRounds);
      });
    }
    {
      const std::lock_guard<std::mutex> lock(startMutex);
      // Set under the mutex so that a thread between testing go and falling asleep cannot miss the
      // signal. No worker gets past the wait before this, so all of them exist together and their
      // ids differ.
      go = true;
    }
    startSignal.notify_all();
    // Joining makes the workers' writes visible here, and a std::thread destroyed while still
    // joinable would terminate the program.
    for (std::thread& th : pool) th.join();
  }

  const auto counts = sink.Snapshot();
  for (int t = 0; t < threads; ++t) {
    SCOPED_TRACE("thread " + std::to_string(t));
    EXPECT_EQ(results[static_cast<std::size_t>(t)], "");
    const auto it = counts.find(ids[static_cast<std::size_t>(t)]);
    // Stops before the iterator is dereferenced if the thread reported nothing.
    ASSERT_NE(it, counts.end());
    const LockingSink::Counts& c = it->second;
    EXPECT_GT(c.entries, 0);
    EXPECT_EQ(c.exits, c.entries) << "every frame that opened closed once";
    // With 50 rounds this is 150; the two text dumps in a round add entries and exits but no count
    // report.
    EXPECT_EQ(c.details, 3 * kRounds) << "two writes and a read each round";
    EXPECT_EQ(c.reports, 0);
    EXPECT_EQ(c.badMessages, 0);
  }
  EXPECT_EQ(reps.Live(), 0);
}

}  // namespace
