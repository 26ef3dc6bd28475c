// The description of the records' fields (tavixfields.h) against the items
// the records' own stream operators write: walked over those items, field by
// field, it finds each field's item, of the field's form and holding the
// member's value, and nothing after the last. The operators are written by
// hand and the JSON form and the tool go by the description, so this is
// what keeps the two from drifting apart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tavixfields.h"
#include "tavixres.h"
#include "tavkitems.h"
#include "tavtest.h"

namespace {

using tavixfields::Field;
using tavixfields::Form;

// Walks the members of `object`, an object of `field`, over the items from
// `pos` of `items`; false at the first item that does not hold its member,
// with the failure added.
class DescriptionWalk {
 public:
  explicit DescriptionWalk(const std::vector<unsigned char>& bytes)
      : _items(bytes.data(), bytes.size()) {}

  std::size_t Pos() const { return _pos; }

  bool Object(const Field& field, const void* object, const std::string& where) {
    for (std::size_t i = 0; i < field.count; ++i) {
      const Field& member = field.members[i];
      const std::string at = (where.empty() ? "" : where + ".") + member.name;
      if (!Member(member, object, at)) return false;
    }
    return true;
  }

 private:
  // `field`, a member of `object`.
  bool Member(const Field& field, const void* object, const std::string& at) {
    const void* const member = field.At(object);
    switch (field.form) {
      case Form::Object:
        return Object(field, member, at);
      case Form::Sequence: {
        TavItem count;
        if (!Take(TavItemWant::Number, count, at + " (count)")) return false;
        const std::size_t size = field.size(member);
        if (count.word != size)
          return Fault(at + " (count)", "count " + std::to_string(count.word));
        auto* sequence = const_cast<void*>(member);  // only read
        for (std::size_t e = 0; e < size; ++e) {
          if (!Object(field, field.element(sequence, e), at + "[" + std::to_string(e) + "]"))
            return false;
        }
        return true;
      }
      case Form::String: {
        TavItem item;
        if (!Take(TavItemWant::String, item, at)) return false;
        const auto& s = *static_cast<const TavString*>(member);
        if (s.IsNull()) {
          return item.tag == TavItemReader::kNullString || Fault(at, "not a null-string item");
        }
        const std::string bytes(reinterpret_cast<const char*>(item.payload), item.word);
        return (item.tag == TavItemReader::kString &&
                bytes == std::string(s.C_str(), s.Length())) ||
               Fault(at, "string \"" + bytes + "\"");
      }
      case Form::Oid: {
        TavItem item;
        if (!Take(TavItemWant::Block, item, at)) return false;
        return (item.word == tavixfields::kOidSize &&
                std::memcmp(item.payload, member, tavixfields::kOidSize) == 0) ||
               Fault(at, "a block of " + std::to_string(item.word) + " other bytes");
      }
      default: {
        TavItem item;
        if (!Take(TavItemWant::Number, item, at)) return false;
        // Unsigned members travel bit for bit, signed ones and levels
        // widened with their sign: either way the item is the value's low
        // 32 bits.
        const auto expected = static_cast<std::uint32_t>(field.get(object));
        return item.word == expected || Fault(at, "number " + std::to_string(item.word));
      }
    }
  }

  bool Take(TavItemWant want, TavItem& item, const std::string& at) {
    if (!_items.Read(_pos, want, item)) return Fault(at, _items.Problem(_pos, want));
    _pos += item.size;
    return true;
  }

  bool Fault(const std::string& at, const std::string& found) {
    ADD_FAILURE() << at << " at byte " << _pos << ": " << found;
    return false;
  }

  TavItemReader _items;
  std::size_t _pos = 0;
};

// Whether the description `field` walks the whole of `bytes` as `object`.
template <class T>
void ExpectDescribes(const Field& field, const T& object, const std::vector<unsigned char>& bytes) {
  DescriptionWalk walk(bytes);
  ASSERT_TRUE(walk.Object(field, &object, ""));
  EXPECT_EQ(walk.Pos(), bytes.size()) << "items after the last field";
}

template <class T>
std::vector<unsigned char> Written(const T& value) {
  TavStream s;
  s << value;
  return s.Bytes();
}

// Every number distinct, none of them 0, some with the top bit set, so that
// two fields that changed places, or a level not widened with its sign,
// would be seen.
TavPath DistinctPath(std::int32_t base) {
  return tavtest::Path("name", "group", base + 1, -(base + 2), base + 3,
                       0x80000000u + static_cast<std::uint32_t>(base) + 4);
}

TavActivityKey DistinctKey() {
  return tavtest::Key("approve", "atid-oid-bytes-0", -11, 12, "biid-oid1-bytes-",
                      "biid-oid2-bytes-", 13);
}

TavXlateAssignmentData DistinctRecord(std::size_t paths) {
  TavXlateAssignmentData record;
  record.resolutionData.qType = 0x8000001au;
  for (std::size_t i = 0; i < paths; ++i)
    record.resolutionData.AddPath(DistinctPath(static_cast<std::int32_t>(10 * i)));
  record.resolutionData.lowerLevel = -21;
  record.resolutionData.upperLevel = 22;
  record.resolutionData.lowerLevelMember = 0xffffffe9u;
  record.resolutionData.upperLevelMember = 24;
  record.activityKey = DistinctKey();
  return record;
}

TEST(TavixFields, DescribeTheItemsOfThePathsInsertion) {
  ExpectDescribes(tavixfields::kPath, DistinctPath(0), Written(DistinctPath(0)));
  const TavPath empty;  // null strings
  ExpectDescribes(tavixfields::kPath, empty, Written(empty));
}

TEST(TavixFields, DescribeTheItemsOfTheActivityKeysInsertion) {
  ExpectDescribes(tavixfields::kActivityKey, DistinctKey(), Written(DistinctKey()));
  const TavActivityKey empty;
  ExpectDescribes(tavixfields::kActivityKey, empty, Written(empty));
}

// The resolution data has no wire form of its own: it travels in the
// record's, which this walks.
TEST(TavixFields, DescribeTheItemsOfTheRecordsInsertion) {
  for (const std::size_t paths : {0, 1, 3}) {
    SCOPED_TRACE(paths);
    const TavXlateAssignmentData record = DistinctRecord(paths);
    ExpectDescribes(tavixfields::kRecord, record, Written(record));
  }
  for (const TavXlateAssignmentData& record : tavtest::EdgeRecords()) {
    SCOPED_TRACE(tavtest::Dump(record));
    ExpectDescribes(tavixfields::kRecord, record, Written(record));
  }
}

// The record's extraction reads what the description walks: items laid out
// by the description alone, from its members' values, read back by the
// record's operator into the same record.
TEST(TavixFields, DescribeTheItemsTheRecordsExtractionReads) {
  const TavXlateAssignmentData record = DistinctRecord(2);
  TavStream s;
  struct Writer {
    TavStream& s;
    void Object(const Field& field, const void* object) {
      for (std::size_t i = 0; i < field.count; ++i) {
        const Field& member = field.members[i];
        const void* m = member.At(object);
        switch (member.form) {
          case Form::Object:
            Object(member, m);
            break;
          case Form::Sequence: {
            const std::size_t size = member.size(m);
            s.Put(static_cast<long>(size));
            for (std::size_t e = 0; e < size; ++e)
              Object(member, member.element(const_cast<void*>(m), e));
            break;
          }
          case Form::String:
            s.Put(*static_cast<const TavString*>(m));
            break;
          case Form::Oid:
            s.PutVarOpaque(static_cast<const char*>(m), tavixfields::kOidSize);
            break;
          default:
            s.Put(static_cast<long>(static_cast<std::int32_t>(member.get(object))));
            break;
        }
      }
    }
  } writer{s};
  writer.Object(tavixfields::kRecord, &record);
  EXPECT_EQ(s.Bytes(), Written(record));
  TavXlateAssignmentData read;
  s >> read;
  EXPECT_EQ(tavtest::Dump(read), tavtest::Dump(record));
  EXPECT_EQ(Written(read), Written(record));
}

// A String member set from counted bytes holds exactly them, zero bytes
// too; empty stays empty, and a copy of the old value keeps its text.
TEST(TavixFields, SetBytesSetsExactlyTheBytes) {
  using namespace std::string_literals;
  for (const std::string& bytes :
       {""s, "a"s, "name"s, "\0"s, "a\0b"s, "\0\0x\0"s, "tail\0"s, std::string(300, '\0')}) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    TavString s;
    s = "before";
    const TavString copy = s;
    tavixfields::SetBytes(s, bytes.c_str(), bytes.size());
    ASSERT_FALSE(s.IsNull());
    EXPECT_EQ(std::string(s.C_str(), s.Length()), bytes);
    EXPECT_EQ(s.C_str()[s.Length()], '\0');
    EXPECT_STREQ(copy.C_str(), "before");
  }
}

}  // namespace
