// The organisation path: construction, accessors, the copy of null strings,
// the text form's numbers, and the path list, against any kernel. The tests
// that count Reps, watch the kernel's sink or read its items back are in
// tavppath_standin_test.cpp.
#include "tavppath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <sstream>
#include <string>
#include <type_traits>

#include "tavtest_path.h"
#include "tavtest_values.h"

namespace {

using tavtest::Path;
using tavtest::Str;
using tavtest_path::ExpectOthersAsConstructed;
using tavtest_path::Fields;
using tavtest_path::FieldsOf;
using tavtest_path::FillOthers;

// FieldsOf shows a null string as "<null>", so a string that was merely empty would fail here; a
// default path must hold null strings and zeros in its four scalars.
TEST(PathConstruction, NewPathHasNullStringsAndZeroScalars) {
  const TavPath p;
  EXPECT_EQ(FieldsOf(p), Fields("<null>", "<null>", 0, 0, 0, 0U));
  ExpectOthersAsConstructed(p);
}

TEST(PathAccessors, ReturnTheFieldsWithTheirTypes) {
  // The values sit where a wrong width or sign would show: -3 needs a signed link, 0x7fffffff is
  // the largest signed 32-bit value and 4294967295 the largest unsigned one.
  const TavPath p = Path("n", "g", 12, -3, 0x7fffffff, 4294967295U);
  static_assert(std::is_same<decltype(p.Name()), const TavString&>::value, "Name()");
  static_assert(std::is_same<decltype(p.SystemGroup()), const TavString&>::value, "SystemGroup()");
  static_assert(std::is_same<decltype(p.Type()), const TavEntityType::Type&>::value, "Type()");
  static_assert(std::is_same<decltype(p.Link()), TavLinkType::Type>::value, "Link()");
  static_assert(std::is_same<decltype(p.ClosureType()), TavClosure::Type>::value, "ClosureType()");
  static_assert(std::is_same<decltype(p.MemberID()), unsigned long>::value, "MemberID()");
  // MemberID() returns unsigned long, which is 64 bits wide on some platforms, so the size of the
  // stored field is fixed apart from the accessor's type.
  static_assert(sizeof(p.link) == 4 && sizeof(p.closureType) == 4 && sizeof(p.memberID) == 4,
                "32-bit fields");
  // Comparing addresses shows that the accessor hands out the member itself. An equal copy would
  // pass a value comparison but leave callers with a reference to something else.
  EXPECT_EQ(&p.Name(), &p.name);
  EXPECT_EQ(&p.SystemGroup(), &p.systemGroup);
  EXPECT_EQ(&p.Type(), &p.type);
  EXPECT_EQ(p.Type(), TavEntityType::Secondary);
  EXPECT_EQ(p.Link(), -3);
  EXPECT_EQ(p.ClosureType(), 0x7fffffff);
  EXPECT_EQ(p.MemberID(), 4294967295UL);
}

// An enumeration with a fixed underlying type can hold each value of that type, so a number
// without an enumerator, such as the link -3 above, survives the cast. Without the fixed type,
// casting a value outside the enumerators' range would be undefined.
TEST(PathAccessors, EnumerationsHoldEverySigned32BitValue) {
  static_assert(std::is_same<std::underlying_type_t<TavEntityType::Type>, std::int32_t>::value,
                "entity type");
  static_assert(std::is_same<std::underlying_type_t<TavLinkType::Type>, std::int32_t>::value,
                "link type");
  static_assert(std::is_same<std::underlying_type_t<TavClosure::Type>, std::int32_t>::value,
                "closure type");
  static_assert(std::is_same<std::underlying_type_t<TavActImplKind::Type>, std::int32_t>::value,
                "implementation kind");
  static_assert(std::is_same<decltype(TavPath::memberID), std::uint32_t>::value, "member ID");
}

TEST(PathCopy, CopyOfNullStringsIsNull) {
  const TavPath source;
  const TavPath copy(source);
  EXPECT_EQ(FieldsOf(copy), Fields("<null>", "<null>", 0, 0, 0, 0U));
}

TEST(PathText, NumbersFollowTheCallersBaseWhichStaysAsItWas) {
  // In hex the type 10 prints as a and 255 as ff, while the negative link -1 prints as its 32-bit
  // pattern, ffffffff.
  const TavPath p = Path("dept", "sys1", 10, -1, 255, 4294967295U);
  std::ostringstream os;
  os << std::hex;
  // A fill other than the space would become visible if the dump padded a number, and would be
  // lost if the dump set its own and did not restore it.
  os.fill('#');
  const std::ios_base::fmtflags flags = os.flags();
  std::ostream& returned = os << p;
  EXPECT_EQ(&returned, &os);
  EXPECT_EQ(os.str(),
            "with name dept, system group: sys1, type: a, link: ffffffff, closure type: ff, "
            "member ID: ffffffff");
  EXPECT_EQ(os.flags(), flags);
  EXPECT_EQ(os.fill(), '#');
}

TEST(PathText, DumpAppendsWithoutLineEndOrFlush) {
  std::ostringstream os;
  // The closing bracket must follow the last number directly; a line end written by the dump would
  // stand between them.
  os << "[" << Path("a", "b", 1, 2, 3, 4) << "]";
  EXPECT_EQ(os.str(),
            "[with name a, system group: b, type: 1, link: 2, closure type: 3, member ID: 4]");
}

TEST(PathList, HoldsCopiesInInsertionOrder) {
  TavPathList list;
  TavPath source = Path("p0", "g", 10, 0, 0, 0);
  FillOthers(source);
  const std::string names[] = {"p0", "p1", "p2", "p3", "p4"};
  for (int i = 0; i < 5; ++i) {
    // One source object is altered and appended each time, so an element that still depended on it
    // would show the last name and member ID instead of its own.
    source.name = Str(names[i].c_str());
    source.memberID = static_cast<std::uint32_t>(i);
    list.push_back(source);
  }
  ASSERT_EQ(list.size(), 5U);
  // Six fits growth by half, or to the size needed if that is more: 1, 2, 3, 4, then 4 + 2 = 6 for
  // the fifth path.
  EXPECT_EQ(list.capacity(), 6U);
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(FieldsOf(list[i]), Fields(names[i], "g", 10, 0, 0, static_cast<std::uint32_t>(i)));
    ExpectOthersAsConstructed(list[i]);  // made with the path copy
  }
  // Clearing destroys the elements but keeps the storage, so the capacity is still 6.
  list.clear();
  EXPECT_EQ(list.size(), 0U);
  EXPECT_EQ(list.capacity(), 6U);
}

TEST(PathList, AppendingTheSamePathTwiceHoldsItTwice) {
  TavPathList list;
  const TavPath p = Path("dept", "sys1", 10, 2, 1, 7);
  list.push_back(p);
  list.push_back(p);
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(FieldsOf(list[0]), FieldsOf(p));
  EXPECT_EQ(FieldsOf(list[1]), FieldsOf(p));
  // The original and the two elements share one Rep for the name, which makes three holders.
  EXPECT_EQ(TavBinaryTestPeer::CountOf(p.name), 3);
}

TEST(PathList, LimitIsTheWireFormsPathCount) {
  // The static_assert also requires max_size() to be callable at compile time and without a list
  // object.
  static_assert(TavPathList::max_size() == 44739242, "the path list's limit");
  EXPECT_EQ(TavPathList::max_size(), 44739242U);
}

}  // namespace
