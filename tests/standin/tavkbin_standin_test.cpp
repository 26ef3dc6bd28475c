// TavBinary against the stand-in kernel: the null value, sharing by count
// through its Rep counters, the Data precondition and the invariant probe
// after copy, assignment and release, reported through its sink.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tavixres.h"
#include "tavtest.h"
#include "tavtest_binary.h"

namespace {

using tavtest::Event;
using tavtest::RecordingSink;
using tavtest::RepLeakCheck;
using tavtest::SourceLine;
using tavtest::Str;
using tavtest_binary::Binary;
using tavtest_binary::kInvariant;
using Peer = TavBinaryTestPeer;

// The sink is in place before the value is constructed, so a report from the constructor or from
// the direct probe would be recorded as well.
TEST(TavBinaryNullOnStandin, TheDefaultValueIsNullWithLengthZeroAndNoReport) {
  RecordingSink sink;
  const TavBinary b;
  EXPECT_TRUE(b.IsNull());
  EXPECT_EQ(b.Length(), 0u);
  EXPECT_EQ(b._assert_invariant(), nullptr);
  EXPECT_TRUE(sink.events.empty());
}

// Two holders: the first SetNull takes the count from 2 to 1 and frees nothing, the second frees
// the Rep, and the third must not count another release.
TEST(TavBinaryNullOnStandin, SetNullGivesUpTheRepAndTheLastFreesIt) {
  RepLeakCheck leaks;
  TavBinary a = Binary("abc");
  TavBinary b = a;
  a.SetNull();
  EXPECT_TRUE(a.IsNull());
  EXPECT_EQ(Peer::CountOf(b), 1);
  EXPECT_EQ(leaks.Freed(), 0);
  b.SetNull();
  EXPECT_EQ(leaks.Freed(), 1);
  b.SetNull();  // a null value has nothing to give up
  EXPECT_EQ(leaks.Live(), 0);
}

TEST(TavBinarySharing, CopiesAndAssignmentsShareAndCountTheRep) {
  RepLeakCheck leaks;
  {
    // s, a and b hold one Rep, so the count reaches 3; giving b the null value takes it to 2, and
    // the end of the block releases the rest before the counters are read.
    const TavString s = Str("bytes");
    const TavBinary::Rep* rep = Peer::RepOf(s);
    TavBinary a(s);
    TavBinary b;
    b = a;
    EXPECT_EQ(Peer::RepOf(a), rep);
    EXPECT_EQ(Peer::RepOf(b), rep);
    EXPECT_EQ(Peer::CountOf(s), 3);
    EXPECT_EQ(b.Length(), 5u);
    EXPECT_EQ(std::string(static_cast<const char*>(b.Data()), b.Length()), "bytes");
    b = TavBinary();
    EXPECT_TRUE(b.IsNull());
    EXPECT_EQ(Peer::CountOf(s), 2);
  }
  EXPECT_EQ(leaks.Allocated(), 1);
  EXPECT_EQ(leaks.Freed(), 1);
}

TEST(TavBinarySharing, AssigningTheSameRepKeepsItAlive) {
  RepLeakCheck leaks;
  TavBinary a = Binary("x");
  TavBinary b = a;
  a = b;  // a releases first; b still holds the Rep
  EXPECT_EQ(Peer::CountOf(a), 2);
  EXPECT_EQ(leaks.Freed(), 0);
  // The reference names the same object, so this is true self-assignment; b's share is still there
  // and the count stays at 2.
  TavBinary& self = a;
  a = self;
  EXPECT_EQ(Peer::CountOf(a), 2);
}

TEST(TavBinaryPrecondition, DataOfTheNullValueIsReportedAndThrows) {
  RecordingSink sink;
  const TavBinary null;
  try {
    (void)null.Data();
    FAIL() << "no TavContractError";
  } catch (const TavContractError& e) {
    EXPECT_STREQ(e.Condition(), "!IsNull()");
    EXPECT_STREQ(e.File(), "src/tavkbin");
    ASSERT_EQ(sink.events.size(), 1u);
    const Event& report = sink.events[0];
    EXPECT_EQ(report.kind, Event::Report);
    EXPECT_EQ(report.report, TavReportKind::Require);
    EXPECT_EQ(report.message, "!IsNull()");
    EXPECT_EQ(report.file, "src/tavkbin");
    EXPECT_EQ(report.line, e.Line());
    // Reads the line that the report names back from the source, so the number may move with the
    // code but must still point at the condition.
    EXPECT_THAT(SourceLine("src/tavkbin.cpp", report.line), testing::HasSubstr("!IsNull()"));
  }
}

TEST(TavBinaryPrecondition, IsALogicError) {
  RecordingSink sink;
  const TavBinary null;
  EXPECT_THROW((void)null.Data(), std::logic_error);
}

// ---------------------------------------------------------------------------
// The invariant probe

class TavBinaryProbe : public testing::Test {
 protected:
  // The length goes from 3 to 100 over a Rep made for three bytes, which breaks the invariant for
  // whoever shares that Rep.
  void SetUp() override {
    broken_ = Binary("abc");
    Peer::SetLength(broken_, 100);
  }
  // Puts the true length back before the fixture destroys broken_.
  // TheLastReleaseFreesAndReportsNothing leaves it null, with no Rep to mend.
  void TearDown() override {
    if (!broken_.IsNull()) Peer::SetLength(broken_, 3);
  }

  // The reports the sink has recorded, each checked as an invariant report.
  std::size_t InvariantReports(const RecordingSink& sink) {
    // The events stay in the sink, so the result counts from the last Clear(); a caller that
    // checks step by step must clear between steps.
    for (const Event& e : sink.events) {
      EXPECT_EQ(e.kind, Event::Report);
      EXPECT_EQ(e.report, TavReportKind::Invariant);
      EXPECT_EQ(e.message, kInvariant);
      EXPECT_EQ(e.file, "src/tavkbin");
      EXPECT_THAT(SourceLine("src/tavkbin.cpp", e.line), testing::HasSubstr("tavkInvariant"));
    }
    return sink.events.size();
  }

  TavBinary broken_;
};

TEST_F(TavBinaryProbe, CopyConstructionReportsAndGoesOn) {
  RecordingSink sink;
  {
    const TavBinary copy(broken_);
    EXPECT_EQ(InvariantReports(sink), 1u);
    EXPECT_EQ(Peer::RepOf(copy), Peer::RepOf(broken_));
    EXPECT_EQ(Peer::CountOf(broken_), 2);
    sink.Clear();
  }
  // The copy's release leaves the shared, broken Rep behind: probed again.
  EXPECT_EQ(InvariantReports(sink), 1u);
  EXPECT_EQ(Peer::CountOf(broken_), 1);
}

TEST_F(TavBinaryProbe, AssignmentReportsAndGoesOn) {
  RecordingSink sink;
  TavBinary target;
  target = broken_;
  // One report, not two: target was null and had nothing to release.
  EXPECT_EQ(InvariantReports(sink), 1u);
  EXPECT_EQ(Peer::RepOf(target), Peer::RepOf(broken_));
  EXPECT_EQ(Peer::CountOf(broken_), 2);
  sink.Clear();
  target = broken_;  // release (probe on the shared Rep), take, probe
  EXPECT_EQ(InvariantReports(sink), 2u);
  EXPECT_EQ(Peer::CountOf(broken_), 2);
  sink.Clear();
  target = TavBinary();
  EXPECT_EQ(InvariantReports(sink), 1u);  // the release; the null value is sound
  EXPECT_EQ(Peer::CountOf(broken_), 1);
}

// One report, against the two of reassigning a shared Rep. With a count of 1, a release before the
// take would free the Rep, so self-assignment goes straight to the probe.
TEST_F(TavBinaryProbe, SelfAssignmentStillProbes) {
  RecordingSink sink;
  TavBinary& self = broken_;
  broken_ = self;
  EXPECT_EQ(InvariantReports(sink), 1u);
  EXPECT_EQ(Peer::CountOf(broken_), 1);
}

// The count is 1, so the release frees the Rep and leaves nothing to probe. leaks starts after
// SetUp and sees the free but not the allocation.
TEST_F(TavBinaryProbe, TheLastReleaseFreesAndReportsNothing) {
  RepLeakCheck leaks;
  RecordingSink sink;
  broken_ = TavBinary();
  EXPECT_EQ(InvariantReports(sink), 0u);
  EXPECT_EQ(leaks.Freed(), 1);
}

TEST_F(TavBinaryProbe, AStringCopyOfABrokenRepReportsFromTavkbin) {
  TavString s = Str("abc");
  Peer::SetLength(s, 50);
  RecordingSink sink;
  {
    const TavString copy(s);
    TavString assigned;
    assigned = s;
  }
  EXPECT_EQ(InvariantReports(sink), 4u);  // two takes, two releases
  // s outlives the block, and its Rep needs its true length again before s releases it.
  Peer::SetLength(s, 3);
}

// Copy, assignment and both releases give four reports with one line number, so they share a
// single probe.
TEST_F(TavBinaryProbe, EveryProbeReportsTheSameLine) {
  RecordingSink sink;
  {
    TavBinary copy(broken_);
    TavBinary assigned;
    assigned = broken_;
  }
  ASSERT_EQ(InvariantReports(sink), 4u);
  for (const Event& e : sink.events) EXPECT_EQ(e.line, sink.events[0].line);
}

}  // namespace
