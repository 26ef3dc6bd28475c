// The entity descriptor and its member types against any kernel: constructed
// values, member order, and a shared string's count after destruction. The
// tests that count Reps or watch the kernel's sink are in
// tavkent_standin_test.cpp.
#include "tavkent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#include "tavtest_entity.h"
#include "tavtest_values.h"

namespace {

using tavtest::Str;
using tavtest_entity::kStrings;
using tavtest_entity::StringMember;

// Constructed over bytes that are not zero, so that a value the constructor
// leaves unset cannot pass by chance.
template <class T>
struct Dirty {
  // The fill has to come before the placement new, or it would overwrite the finished object. A
  // 32-bit number that the constructor skipped would then read 0xa5a5a5a5 instead of 0.
  Dirty() {
    std::memset(static_cast<void*>(&storage), 0xa5, sizeof(storage));
    value = ::new (static_cast<void*>(&storage)) T();
  }
  // The object lives in raw storage, so nothing else runs its destructor; without this call its
  // strings would not be released.
  ~Dirty() { value->~T(); }
  // A copied wrapper would hold a `value` that points into the other one's storage, and the same
  // object would be destroyed twice.
  Dirty(const Dirty&) = delete;
  Dirty& operator=(const Dirty&) = delete;
  std::aligned_storage_t<sizeof(T), alignof(T)> storage;
  T* value;
};

TEST(EntityConstruction, StringsAreNullAndNumbersZero) {
  Dirty<TavEntity> dirty;
  TavEntity& e = *dirty.value;
  for (const StringMember& m : kStrings) {
    SCOPED_TRACE(m.name);
    EXPECT_TRUE(m.of(e).IsNull());
  }
  EXPECT_EQ(e.type, 0);
  EXPECT_EQ(e.timeStamp.epoch, 0);
  EXPECT_EQ(e.timeStamp.ticks, 0);
  EXPECT_EQ(e.serverID.number, 0);
  EXPECT_EQ(e.peaID.number, 0);
  EXPECT_TRUE(e.SystemGroup().IsNull());
}

// Comparing addresses shows that no copy is made: the reference is valid only as long as the
// entity is, and it follows later changes to the member.
TEST(EntityConstruction, SystemGroupIsTheMemberItself) {
  TavEntity e;
  e.systemGroup = Str("sys1");
  static_assert(std::is_same<decltype(e.SystemGroup()), const TavString&>::value,
                "SystemGroup() returns a reference");
  EXPECT_EQ(&e.SystemGroup(), &e.systemGroup);
  EXPECT_EQ(tavtest::Text(e.SystemGroup()), "sys1");
}

TEST(EntityConstruction, MemberTypesStartNullAndZero) {
  Dirty<TavTimeStamp> stamp;
  EXPECT_EQ(stamp.value->epoch, 0);
  EXPECT_EQ(stamp.value->ticks, 0);
  Dirty<TavSystemID> system;
  EXPECT_TRUE(system.value->system.IsNull());
  EXPECT_TRUE(system.value->node.IsNull());
  Dirty<TavServerID> server;
  EXPECT_EQ(server.value->number, 0);
  EXPECT_TRUE(server.value->name.IsNull());
  EXPECT_TRUE(server.value->host.IsNull());
  EXPECT_TRUE(server.value->instance.IsNull());
  Dirty<TavPeaID> pea;
  EXPECT_EQ(pea.value->number, 0);
  EXPECT_TRUE(pea.value->name.IsNull());
  EXPECT_TRUE(pea.value->host.IsNull());
  EXPECT_TRUE(pea.value->instance.IsNull());
}

// The members differ in type, so their pointers cannot be compared directly; as integers, their
// addresses can.
template <class A, class B>
bool Before(const A& a, const B& b) {
  return reinterpret_cast<std::uintptr_t>(&a) < reinterpret_cast<std::uintptr_t>(&b);
}

// Each member is compared with its neighbour, so the chain fixes the whole order from name to
// peaID. Moving a member fails here even when the sizes stay the same. Gaps between members are
// not checked.
TEST(EntityLayout, MembersAreInTheirOrderWithFixedWidths) {
  const TavEntity e;
  EXPECT_TRUE(Before(e.name, e.systemGroup));
  EXPECT_TRUE(Before(e.systemGroup, e.type));
  EXPECT_TRUE(Before(e.type, e.timeStamp));
  EXPECT_TRUE(Before(e.timeStamp, e.auxText));
  EXPECT_TRUE(Before(e.auxText, e.systemID));
  EXPECT_TRUE(Before(e.systemID, e.serverID));
  EXPECT_TRUE(Before(e.serverID, e.peaID));
  EXPECT_TRUE(Before(e.timeStamp.epoch, e.timeStamp.ticks));
  EXPECT_TRUE(Before(e.systemID.system, e.systemID.node));
  EXPECT_TRUE(Before(e.serverID.number, e.serverID.name));
  EXPECT_TRUE(Before(e.serverID.name, e.serverID.host));
  EXPECT_TRUE(Before(e.serverID.host, e.serverID.instance));
  EXPECT_TRUE(Before(e.peaID.number, e.peaID.name));

  // `e` is not a constant, but sizeof does not evaluate its operand, so these widths are still
  // checked at compile time.
  static_assert(sizeof(e.type) == 4, "the entity type is 32 bits");
  static_assert(sizeof(e.timeStamp.epoch) == 4 && sizeof(e.timeStamp.ticks) == 8,
                "a 32-bit and a 64-bit integer");
  static_assert(sizeof(e.serverID.number) == 4 && sizeof(e.peaID.number) == 4, "32-bit integers");
}

TEST(EntityDestruction, AllStringsSharingOneRepLowerItsCountByTheirNumber) {
  const TavString other = Str("x");
  {
    // The inner block ends the entity's life before the last check. A string left unreleased would
    // keep the count above 1.
    TavEntity e;
    for (const StringMember& m : kStrings) m.of(e) = other;
    // One share for `other` itself and one for each entry of kStrings. This also shows that
    // assignment shares the Rep instead of copying the text.
    ASSERT_EQ(TavBinaryTestPeer::CountOf(other), 1 + static_cast<int>(std::size(kStrings)));
  }
  EXPECT_EQ(TavBinaryTestPeer::CountOf(other), 1);
}

}  // namespace
