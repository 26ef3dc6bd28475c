// The organisation path against the stand-in kernel: sharing and release
// counted by its Rep counters, the exact text dumps with its sink watching,
// the wire form item by item, and which operations are traced (their frames
// are checked with the other families' in frames_test.cpp).
#include "tavppath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tavtest.h"
#include "tavtest_path.h"

namespace {

using tavtest::Dump;
using tavtest::Event;
using tavtest::Path;
using tavtest::RecordingSink;
using tavtest::RepLeakCheck;
using tavtest::ScopedTrace;
using tavtest::Str;
using tavtest_path::ExpectOthersAsConstructed;
using tavtest_path::ExpectOthersFilled;
using tavtest_path::Fields;
using tavtest_path::FieldsOf;
using tavtest_path::FillOthers;

// Every scalar has all 32 bits set. The same bits read as -1 in the three signed enumerations and
// as 4294967295 in the unsigned member ID, so a mix-up of signedness shows in the dump and in the
// round trip.
TavPath AllBitsSet() { return Path("all bits", "set", -1, -1, -1, 4294967295U); }

TEST(PathConstructionOnStandin, FieldConstructorSharesTheStringsAndStoresTheScalars) {
  const TavString name = Str("dept");
  const TavString group = Str("sys1");
  // Built after the two strings, so that only Reps made by the constructor would count.
  RepLeakCheck reps;
  const TavPath p(name, group, TavEntityType::Qualified, static_cast<TavLinkType::Type>(2),
                  static_cast<TavClosure::Type>(1), 7);
  EXPECT_EQ(FieldsOf(p), Fields("dept", "sys1", 10, 2, 1, 7U));
  EXPECT_EQ(TavBinaryTestPeer::RepOf(p.name), TavBinaryTestPeer::RepOf(name));
  EXPECT_EQ(TavBinaryTestPeer::RepOf(p.systemGroup), TavBinaryTestPeer::RepOf(group));
  // Two holders: the local string and the path's member.
  EXPECT_EQ(TavBinaryTestPeer::CountOf(name), 2);
  EXPECT_EQ(TavBinaryTestPeer::CountOf(group), 2);
  EXPECT_EQ(reps.Allocated(), 0);
  ExpectOthersAsConstructed(p);
}

TEST(PathCopyOnStandin, CarriesTheSixFieldsAndSharesTheStrings) {
  TavPath source = Path("dept", "sys1", 10, 2, 1, 7);
  // The source's remaining members get values of their own. Without this, a copy that wrongly
  // carried them over would look the same as one that leaves them as constructed.
  FillOthers(source);
  RepLeakCheck reps;
  RecordingSink sink;
  const TavPath copy(source);
  EXPECT_EQ(FieldsOf(copy), FieldsOf(source));
  ExpectOthersAsConstructed(copy);
  EXPECT_EQ(TavBinaryTestPeer::RepOf(copy.name), TavBinaryTestPeer::RepOf(source.name));
  EXPECT_EQ(TavBinaryTestPeer::RepOf(copy.systemGroup),
            TavBinaryTestPeer::RepOf(source.systemGroup));
  EXPECT_EQ(TavBinaryTestPeer::CountOf(source.name), 2);
  EXPECT_EQ(TavBinaryTestPeer::CountOf(source.systemGroup), 2);
  EXPECT_EQ(reps.Allocated(), 0);  // no characters copied
  EXPECT_TRUE(sink.events.empty());
}

TEST(PathAssignment, SharesTheSourceStringsAndReleasesTheOldOnes) {
  const TavPath source = Path("dept", "sys1", 10, 2, 1, 7);
  TavPath target = Path("old", "old group", 11, 5, 6, 8);
  FillOthers(target);
  const TavString oldName = target.name;  // keeps the old Rep alive to count it
  // The holders are target.name and oldName. After the assignment only oldName is left, and the
  // count falls to 1.
  ASSERT_EQ(TavBinaryTestPeer::CountOf(oldName), 2);
  RepLeakCheck reps;

  TavPath& returned = (target = source);

  EXPECT_EQ(&returned, &target);
  EXPECT_EQ(FieldsOf(target), FieldsOf(source));
  ExpectOthersFilled(target);  // the other members keep their values
  // The source string now has two holders, source and target, which shows that the assignment
  // added a share and made no copy.
  EXPECT_EQ(TavBinaryTestPeer::CountOf(source.name), 2);
  EXPECT_EQ(TavBinaryTestPeer::CountOf(source.systemGroup), 2);
  EXPECT_EQ(TavBinaryTestPeer::RepOf(target.name), TavBinaryTestPeer::RepOf(source.name));
  EXPECT_EQ(TavBinaryTestPeer::CountOf(oldName), 1);
  EXPECT_EQ(reps.Allocated(), 0);
  EXPECT_EQ(reps.Freed(), 1);  // the old system group had no other holder
}

TEST(PathAssignment, SelfAssignmentChangesNothingAndReportsNothing) {
  TavPath p = Path("dept", "sys1", 10, 2, 1, 7);
  FillOthers(p);
  const TavBinary::Rep* name = TavBinaryTestPeer::RepOf(p.name);
  const TavBinary::Rep* group = TavBinaryTestPeer::RepOf(p.systemGroup);
  RecordingSink sink;
  const auto trace = ScopedTrace::All();
  RepLeakCheck reps;
  // Source and target are one object whose strings have a single holder each. An assignment that
  // released the old string before taking the new one would free the very characters it is about
  // to share.
  TavPath& alias = p;

  TavPath& returned = (p = alias);

  EXPECT_EQ(&returned, &p);
  EXPECT_EQ(FieldsOf(p), Fields("dept", "sys1", 10, 2, 1, 7U));
  ExpectOthersFilled(p);
  EXPECT_EQ(TavBinaryTestPeer::RepOf(p.name), name);
  EXPECT_EQ(TavBinaryTestPeer::RepOf(p.systemGroup), group);
  EXPECT_EQ(TavBinaryTestPeer::CountOf(p.name), 1);
  EXPECT_EQ(TavBinaryTestPeer::CountOf(p.systemGroup), 1);
  EXPECT_EQ(reps.Allocated(), 0);
  EXPECT_EQ(reps.Freed(), 0);
  EXPECT_TRUE(sink.events.empty());
}

TEST(PathAssignment, DestroyingCopiesReleasesEachStringOnce) {
  // Built before the paths, so that Live covers their whole life; the inner block destroys all
  // three before the final check.
  RepLeakCheck reps;
  {
    const TavPath a = Path("dept", "sys1", 10);
    TavPath b(a);
    TavPath c;
    c = b;
    // b and c already share the same Reps, so assigning between them must leave the counts alone.
    // The holders stay a, b and c, which gives 3.
    b = c;
    EXPECT_EQ(TavBinaryTestPeer::CountOf(a.name), 3);
    EXPECT_EQ(TavBinaryTestPeer::CountOf(a.systemGroup), 3);
  }
  // One Rep for the name and one for the system group, however many paths share them.
  EXPECT_EQ(reps.Allocated(), 2);
  EXPECT_EQ(reps.Live(), 0);
}

struct DumpCase {
  const char* what;
  TavPath path;
  const char* text;
};

TEST(PathTextOnStandin, ExactDumps) {
  // A null string prints as <null> and an empty one as nothing, so the two stay distinct in the
  // text. The enumerations print as signed numbers and the member ID as unsigned, as the last two
  // cases show at the ends of the range.
  const DumpCase cases[] = {
      {"all fields", Path("dept", "sys1", 10, 2, 1, 7),
       "with name dept, system group: sys1, type: 10, link: 2, closure type: 1, member ID: 7"},
      {"null name, empty system group", Path(nullptr, "", 11, 0, 0, 0),
       "with name <null>, system group: , type: 11, link: 0, closure type: 0, member ID: 0"},
      {"empty name, null system group", Path("", nullptr, 12, 3, 4, 5),
       "with name , system group: <null>, type: 12, link: 3, closure type: 4, member ID: 5"},
      {"new path", TavPath(),
       "with name <null>, system group: <null>, type: 0, link: 0, closure type: 0, member ID: 0"},
      {"member ID unsigned, enumerations signed", AllBitsSet(),
       "with name all bits, system group: set, type: -1, link: -1, closure type: -1, "
       "member ID: 4294967295"},
      {"extremes", Path("a", "b", -2147483647 - 1, 2147483647, -2, 2147483648U),
       "with name a, system group: b, type: -2147483648, link: 2147483647, closure type: -2, "
       "member ID: 2147483648"},
  };
  for (const DumpCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingSink sink;
    EXPECT_EQ(Dump(c.path), c.text);
    EXPECT_EQ(sink.Count(Event::Report), 0U);  // no null string asked for its text
  }
}

// The six items a path must make, from the kernel's primitives.
std::vector<unsigned char> SixItems(const TavString& name, const TavString& group, long type,
                                    long link, long closure, long member) {
  // The order of these calls is the wire order that the tests compare byte by byte. The strings
  // are passed as TavString, so a null one stays null on the way in.
  TavStream s;
  s.Put(name);
  s.Put(group);
  s.Put(type);
  s.Put(link);
  s.Put(closure);
  s.Put(member);
  return s.Bytes();
}

TEST(PathWire, WritesExactlySixItems) {
  const TavPath p = Path("dept", "sys1", 10, 2, 1, 7);
  TavStream s;
  TavStream& returned = s << p;
  EXPECT_EQ(&returned, &s);
  EXPECT_EQ(s.Bytes(), SixItems(p.name, p.systemGroup, 10, 2, 1, 7));

  // A new path has null strings, and they must be written as null items and not as empty ones.
  TavStream nulls;
  nulls << TavPath();
  EXPECT_EQ(nulls.Bytes(), SixItems(TavString(), TavString(), 0, 0, 0, 0));
}

TEST(PathWire, WriteLeavesThePathsStringsAsTheyWere) {
  const TavPath p = Path("dept", "sys1", 10, 2, 1, 7);
  RepLeakCheck reps;
  TavStream s;
  s << p;
  // The stream is still alive here, so a count of 1 shows that it took no share in the string.
  EXPECT_EQ(TavBinaryTestPeer::CountOf(p.name), 1);
  EXPECT_EQ(TavBinaryTestPeer::CountOf(p.systemGroup), 1);
  EXPECT_EQ(reps.Allocated(), 0);
}

TEST(PathWire, RoundTripsKeepEveryBit) {
  // Null and empty strings are both present, since the reader must keep them apart. Member ID
  // 2147483648 is one above the largest signed 32-bit number and must not come back changed.
  const TavPath cases[] = {
      AllBitsSet(),
      Path("dept", "sys1", 10, 2, 1, 7),
      Path("", "", -2147483647 - 1, -2147483647 - 1, -2147483647 - 1, 2147483648U),
      Path(nullptr, nullptr, 0, 0, 0, 0),
  };
  for (const TavPath& p : cases) {
    SCOPED_TRACE(Dump(p));
    TavStream s;
    s << p;
    TavPath back;
    TavStream& returned = s >> back;
    EXPECT_EQ(&returned, &s);
    EXPECT_EQ(FieldsOf(back), FieldsOf(p));
    // All six items are consumed and nothing follows them.
    EXPECT_EQ(s.NextKind(), TavStream::Kind::End);
  }
}

TEST(PathWire, ReadOverwritesTheSixFieldsAndNothingElse) {
  TavStream s;
  // Two paths back to back: if the first read took one item too few or too many, the second would
  // start in the wrong place.
  s << Path("first", "g1", 10, 1, 2, 3) << AllBitsSet();
  TavPath target = Path("old", "old group", 12, 9, 9, 9);
  FillOthers(target);

  s >> target;
  EXPECT_EQ(FieldsOf(target), Fields("first", "g1", 10, 1, 2, 3U));
  ExpectOthersFilled(target);

  s >> target;  // the next six items
  EXPECT_EQ(FieldsOf(target), FieldsOf(AllBitsSet()));
  ExpectOthersFilled(target);
  EXPECT_EQ(s.NextKind(), TavStream::Kind::End);
}

TEST(PathWire, ReadReplacesTheOldStringsWithoutLeaking) {
  TavStream s;
  s << Path("new", "new group", 10);
  // Built once the stream is filled, so the strings used for writing are not counted. The old
  // strings must go when the read replaces them, the new ones when target is destroyed.
  RepLeakCheck reps;
  {
    TavPath target = Path("old", "old group", 11);
    s >> target;
  }
  EXPECT_EQ(reps.Live(), 0);
}

// A primitive that fails part-way: the fields read before it have their new
// values, the rest their old ones, and the frame is closed on the way out.
TEST(PathWire, FailedReadKeepsTheFieldsReadBeforeItAndClosesTheFrame) {
  TavStream s;
  s.Put(Str("new"));
  s.Put(Str("new group"));
  s.Put(11L);
  // A string stands where the link number is due. Name, system group and type have been read by
  // then, so the type goes from 10 to 11, while link 4, closure 5 and member ID 6 stay.
  s.Put(Str("not a number"));
  TavPath target = Path("old", "old group", 10, 4, 5, 6);
  RecordingSink sink;
  EXPECT_THROW(s >> target, TavStreamError);
  EXPECT_EQ(FieldsOf(target), Fields("new", "new group", 11, 4, 5, 6U));
  ASSERT_EQ(sink.Count(Event::Exit), 1U);
  EXPECT_EQ(sink.Of(Event::Exit)[0].function, "operator`>>'");
}

// Covers the silent side: with tracing on, construction, copy, assignment and the six accessors
// must leave the sink empty.
TEST(PathTracing, OnlyTheThreeOperatorsAreTraced) {
  RecordingSink sink;
  const auto trace = ScopedTrace::All();
  TavPath p = Path("dept", "sys1", 10, 2, 1, 7);
  TavPath q(p);
  q = p;
  (void)q.Name();
  (void)q.Type();
  (void)q.Link();
  (void)q.ClosureType();
  (void)q.MemberID();
  (void)q.SystemGroup();
  EXPECT_TRUE(sink.events.empty());
}

TEST(PathListOnStandin, AppendingItsOwnFirstElementWhenFull) {
  RepLeakCheck reps;
  {
    TavPathList list;
    for (int i = 0; i < 4; ++i) list.push_back(Path(i == 0 ? "first" : "other", "g", 10, i));
    // The case depends on a full list: only then must the next push_back move to new storage while
    // its argument still refers to an element in the old one.
    ASSERT_EQ(list.size(), list.capacity());
    list.push_back(list[0]);
    ASSERT_EQ(list.size(), 5U);
    EXPECT_EQ(FieldsOf(list[4]), Fields("first", "g", 10, 0, 0, 0U));
    EXPECT_EQ(FieldsOf(list[0]), FieldsOf(list[4]));
    // The holders are elements 0 and 4. A higher count would mean that the move to new storage
    // left a share behind.
    EXPECT_EQ(TavBinaryTestPeer::CountOf(list[0].name), 2);
  }
  EXPECT_EQ(reps.Live(), 0);
}

}  // namespace
