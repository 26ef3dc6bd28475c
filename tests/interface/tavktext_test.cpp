// The text dumps against any kernel: the buffered writer gives the bytes and
// the stream state that inserting each piece on its own gives, over records
// and stream states drawn at random (the oracle, tavtest_text.h, is that
// insertion, piece by piece).
#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "tavixass.h"
#include "tavtest_text.h"
#include "tavtest_values.h"

namespace {

using tavtest::Key;
using tavtest::Path;
using tavtest_text::Draw;
using tavtest_text::ExpectRandomDumpsAsTheInsertionsPieceByPiece;
using tavtest_text::OracleRecord;

TEST(TextDump, GivesTheBytesAndTheStateOfTheInsertionsPieceByPiece) {
  ExpectRandomDumpsAsTheInsertionsPieceByPiece();
}

// With the trace level reached, a segment also ends before each frame opens
// (it ends before each close at every level), though nothing is reported
// (tracing is off).
TEST(TextDump, GivesTheSameWhereTheTraceLevelEndsEachSegmentAtAFrame) {
  const tavtest::ScopedTrace level(false, 3, 0x41, 0x40);
  ExpectRandomDumpsAsTheInsertionsPieceByPiece();
}

// Every number the dump prints, at each count of digits and at the ends of
// its type, against its insertion.
TEST(TextDump, NumbersOfEveryLengthAreTheirInsertions) {
  std::vector<std::uint32_t> members = {0, 1, 4294967295U};
  for (std::uint32_t ten = 10; ten <= 1000000000U; ten *= 10) {
    members.insert(members.end(), {ten - 1, ten, ten + 1});
  }
  TavXlateAssignmentData record;
  record.Reset();
  for (const std::uint32_t member : members) {
    const auto number = static_cast<std::int32_t>(member);
    record.resolutionData.AddPath(Path("n", "g", number, -number, INT32_MIN, member));
  }
  TavResolutionData& data = record.resolutionData;
  data.lowerLevel = INT16_MIN;
  data.upperLevel = INT16_MAX;
  data.lowerLevelMember = UINT32_MAX;
  data.upperLevelMember = 10;
  record.activityKey = Key("", std::string(16, '\1'), INT32_MIN, INT32_MAX, std::string(16, '\2'),
                           std::string(16, '\3'), -9);
  std::ostringstream got;
  got << record;
  std::ostringstream want;
  OracleRecord(want, record);
  EXPECT_EQ(got.str(), want.str());
}

TEST(TextDump, AfterTheDumpTheFillIsZeroAndTheBaseDecimal) {
  Draw draw(7);
  const TavXlateAssignmentData record = draw.Record();
  std::ostringstream os;
  os << record << std::setw(4) << 7;
  EXPECT_EQ(os.str().substr(os.str().size() - 4), "0007");
  EXPECT_EQ(os.flags() & std::ios::basefield, std::ios::dec);
}

}  // namespace
