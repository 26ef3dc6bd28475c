// TavSequence: the growth rule, the limit, the strong guarantee when growth
// fails, self-appends, emptying and removal, copies, and a std::vector oracle.
#include "tavkseq.h"

// The sequence's header keeps the system's mapping names to the library.
#if defined(PROT_READ) || defined(MADV_HUGEPAGE)
#error "tavkseq.h brings in <sys/mman.h>"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <numeric>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tavixass.h"
#include "tavppath.h"
#include "tavtest_new.h"
#include "tavtest_values.h"

// Every allocation of this program comes through here (tavtest_new.h keeps
// it out of line, so that the optimiser cannot fold the counting into the
// callers). While `counting` is
// set, allocations and frees are counted, and the allocation whose number is
// `failAt` (from 1) is refused.
namespace heap {
bool counting = false;
std::size_t attempts = 0;
std::size_t failAt = 0;  // 0: refuse none
std::size_t allocations = 0;
std::size_t frees = 0;
std::size_t largest = 0;  // the largest size asked for

void Start(std::size_t refuse = 0) {
  attempts = allocations = frees = largest = 0;
  failAt = refuse;
  counting = true;
}
void Stop() {
  counting = false;
  failAt = 0;
}
// False when a tool (valgrind, for one) has put its own allocator in place
// of the one below, so that nothing can be refused.
bool Replaced() {
  Start();
  void* volatile probe = ::operator new(sizeof(int));
  ::operator delete(probe);
  Stop();
  return attempts == 1;
}
}  // namespace heap

void* tavtest::Allocate(std::size_t n) noexcept {
  if (heap::counting) {
    ++heap::attempts;
    if (n > heap::largest) heap::largest = n;
    if (heap::attempts == heap::failAt) return nullptr;
    ++heap::allocations;
  }
  return std::malloc(n == 0 ? 1 : n);
}

void tavtest::Free(void* p) noexcept {
  if (p == nullptr) return;
  if (heap::counting) ++heap::frees;
  std::free(p);
}

namespace {

struct CopyFailure {};

// An element that owns heap storage (so that its copies can be refused by
// the allocator), counts what happens to it (copies, moves, assignments and,
// through `live`, destructions), refuses its `throwAtCopy`-th copy when
// armed, and notices a copy made from a destroyed element. A move takes the
// storage, allocates nothing and never throws; a moved-from element holds
// kMovedFrom.
class Item {
 public:
  static constexpr int kMovedFrom = -999;
  static int live;
  static int copies;
  static int moves;
  static int assignments;  // copy assignments
  static int copyAttempts;
  static int throwAtCopy;  // 0: never
  static bool copiedFromDead;

  static void ResetCounts() {
    copies = moves = assignments = copyAttempts = throwAtCopy = 0;
    copiedFromDead = false;
  }

  Item() : Item(0) {}
  explicit Item(int v) : _value(NewInt(v)) { ++live; }
  Item(const Item& other) {
    if (other._magic != kAlive) copiedFromDead = true;
    if (throwAtCopy != 0 && ++copyAttempts == throwAtCopy) throw CopyFailure();
    _value = NewInt(other._magic == kAlive ? other.value() : -1);
    ++live;
    ++copies;
  }
  Item(Item&& other) noexcept : _value(std::exchange(other._value, nullptr)) {
    if (other._magic != kAlive) copiedFromDead = true;
    ++live;
    ++moves;
  }
  Item& operator=(const Item& other) {
    if (other._magic != kAlive) copiedFromDead = true;
    if (_value == nullptr) _value = NewInt(0);  // may throw: a moved-from target
    *_value = other.value();
    ++assignments;
    return *this;
  }
  Item& operator=(Item&& other) noexcept {
    if (other._magic != kAlive) copiedFromDead = true;
    std::swap(_value, other._value);
    ++moves;
    return *this;
  }
  ~Item() {
    _magic = kDead;
    ::operator delete(_value);
    _value = nullptr;
    --live;
  }

  int value() const { return _value == nullptr ? kMovedFrom : *_value; }

 private:
  // Called, not a new-expression: the compiler may leave out the allocation
  // of a new-expression, but not a call, and every one must be seen.
  static int* NewInt(int v) {
    int* p = static_cast<int*>(::operator new(sizeof(int)));
    *p = v;
    return p;
  }

  static constexpr std::uint32_t kAlive = 0x600dcafe;
  static constexpr std::uint32_t kDead = 0xdeadbeef;
  int* _value = nullptr;
  std::uint32_t _magic = kAlive;
};

int Item::live = 0;
int Item::copies = 0;
int Item::moves = 0;
int Item::assignments = 0;
int Item::copyAttempts = 0;
int Item::throwAtCopy = 0;
bool Item::copiedFromDead = false;

using Items = TavSequence<Item, 1000>;

std::vector<int> ValuesOf(const Items& s) {
  std::vector<int> out;
  for (const Item& i : s) out.push_back(i.value());
  return out;
}

Items Filled(int n) {
  Items s;
  for (int i = 0; i < n; ++i) s.push_back(Item(i * 10));
  return s;
}

// What a sequence looks like from outside; growth that fails must leave it so.
struct Snapshot {
  explicit Snapshot(const Items& s)
      : data(s.data()),
        size(s.size()),
        capacity(s.capacity()),
        values(ValuesOf(s)),
        live(Item::live) {}
  void ExpectSame(const Items& s) const {
    EXPECT_EQ(s.data(), data);
    EXPECT_EQ(s.size(), size);
    EXPECT_EQ(s.capacity(), capacity);
    EXPECT_EQ(ValuesOf(s), values);
    EXPECT_EQ(Item::live, live);
  }
  const Item* data;
  std::size_t size, capacity;
  std::vector<int> values;
  int live;
};

std::size_t Grown(std::size_t capacity, std::size_t needed) {
  const std::size_t grown = capacity + capacity / 2;
  return grown < needed ? needed : grown;
}

class SequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Item::ResetCounts();
    liveAtStart = Item::live;
  }
  void TearDown() override {
    heap::Stop();
    Item::ResetCounts();
    EXPECT_EQ(Item::live, liveAtStart);  // every element made was destroyed once
  }
  int liveAtStart = 0;
};

TEST_F(SequenceTest, CapacitiesGrowByHalf) {
  TavSequence<int, 1000> s;
  EXPECT_EQ(s.capacity(), 0U);
  std::vector<std::size_t> seen;
  for (int i = 0; i < 141; ++i) {
    s.push_back(i);
    if (seen.empty() || seen.back() != s.capacity()) seen.push_back(s.capacity());
  }
  const std::vector<std::size_t> expected = {1, 2, 3, 4, 6, 9, 13, 19, 28, 42, 63, 94, 141};
  EXPECT_EQ(seen, expected);
}

template <std::size_t Max>
std::vector<std::size_t> CapacitiesUpToTheLimit() {
  TavSequence<int, Max> s;
  std::vector<std::size_t> seen;
  for (std::size_t i = 0; i < Max; ++i) {
    s.push_back(static_cast<int>(i));
    if (seen.empty() || seen.back() != s.capacity()) seen.push_back(s.capacity());
  }
  return seen;
}

// Once half more would pass the limit, growth takes exactly what is needed.
TEST_F(SequenceTest, NearTheLimitGrowthTakesExactlyWhatIsNeeded) {
  struct Case {
    std::size_t max;
    std::vector<std::size_t> (*capacities)();
    std::vector<std::size_t> expected;
  };
  const Case cases[] = {
      {1, CapacitiesUpToTheLimit<1>, {1}},
      {2, CapacitiesUpToTheLimit<2>, {1, 2}},
      {3, CapacitiesUpToTheLimit<3>, {1, 2, 3}},
      {5, CapacitiesUpToTheLimit<5>, {1, 2, 3, 4, 5}},
      {6, CapacitiesUpToTheLimit<6>, {1, 2, 3, 4, 6}},
      {7, CapacitiesUpToTheLimit<7>, {1, 2, 3, 4, 6, 7}},
      {10, CapacitiesUpToTheLimit<10>, {1, 2, 3, 4, 6, 9, 10}},
      {12, CapacitiesUpToTheLimit<12>, {1, 2, 3, 4, 6, 9, 10, 11, 12}},
      {13, CapacitiesUpToTheLimit<13>, {1, 2, 3, 4, 6, 9, 13}},
      {14, CapacitiesUpToTheLimit<14>, {1, 2, 3, 4, 6, 9, 13, 14}},
      {20, CapacitiesUpToTheLimit<20>, {1, 2, 3, 4, 6, 9, 13, 19, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max);
    EXPECT_EQ(c.capacities(), c.expected);
  }
}

// Runs `op` with the heap counted and every copy of an Item refused (a copy
// shows as CopyFailure); returns the message of the length error it throws,
// or "" when it throws none.
template <class Op>
std::string LengthErrorOf(Op op) {
  Item::ResetCounts();
  Item::throwAtCopy = 1;
  heap::Start();
  char message[64] = {};  // copied without allocating, inside the window
  try {
    op();
  } catch (const std::length_error& e) {
    std::strncpy(message, e.what(), sizeof(message) - 1);
  } catch (const CopyFailure&) {
  }
  heap::Stop();
  Item::throwAtCopy = 0;
  return message;
}

TEST_F(SequenceTest, AppendPastTheLimitFailsBeforeAnythingIsTouched) {
  TavSequence<Item, 6> s;
  for (int i = 0; i < 6; ++i) s.push_back(Item(i));
  ASSERT_EQ(s.capacity(), 6U);
  const Item* data = s.data();
  const Item extra(99);
  EXPECT_EQ(LengthErrorOf([&] { s.push_back(extra); }), "vector<T> too long");
  // The exception may allocate its message, but nothing as large as storage
  // for seven elements was asked for, and all was given back.
  EXPECT_LT(heap::largest, 7 * sizeof(Item));
  EXPECT_EQ(heap::allocations, heap::frees);
  EXPECT_EQ(Item::copyAttempts, 0);
  EXPECT_EQ(Item::assignments, 0);
  EXPECT_EQ(s.data(), data);
  EXPECT_EQ(s.size(), 6U);
  EXPECT_EQ(s.capacity(), 6U);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s[static_cast<std::size_t>(i)].value(), i);
}

TEST_F(SequenceTest, PathListLimit) {
  static_assert(TavPathList::max_size() == 44739242, "the path list holds 44739242 paths");
  EXPECT_EQ(TavPathList::max_size(), 44739242U);
  EXPECT_EQ((TavSequence<int, 6>::max_size()), 6U);
}

// Every allocation that growth makes is refused in turn, until growth
// succeeds: each refusal leaves the sequence as it was and leaks nothing.
TEST_F(SequenceTest, RefusedAllocationDuringGrowthKeepsTheSequenceAndLeaksNothing) {
  if (!heap::Replaced()) GTEST_SKIP() << "the allocator is not this program's own";
  for (int n : {0, 1, 2, 3, 4, 6, 9, 13}) {
    SCOPED_TRACE("size " + std::to_string(n));
    Items s = Filled(n);
    ASSERT_EQ(s.size(), s.capacity());  // full: the append must grow
    const Item extra(-7);
    std::size_t refusals = 0;
    for (std::size_t failAt = 1;; ++failAt) {
      ASSERT_LT(failAt, 100U) << "growth never succeeded";
      SCOPED_TRACE("allocation " + std::to_string(failAt));
      const Snapshot before(s);
      bool refused = false;
      heap::Start(failAt);
      try {
        s.push_back(extra);
      } catch (const std::bad_alloc&) {
        refused = true;
      }
      heap::Stop();
      if (!refused) {
        EXPECT_EQ(s.size(), before.size + 1);
        EXPECT_EQ(s.capacity(), Grown(before.capacity, before.size + 1));
        std::vector<int> values = before.values;
        values.push_back(-7);
        EXPECT_EQ(ValuesOf(s), values);
        // New storage and one new element; the old storage freed unless there was none.
        EXPECT_EQ(heap::allocations - heap::frees, n == 0 ? 2U : 1U);
        break;
      }
      ++refusals;
      before.ExpectSame(s);
      EXPECT_EQ(heap::allocations, heap::frees);
    }
    // The temporary copy, the storage, each old element's copy, the new one.
    EXPECT_EQ(refusals, static_cast<std::size_t>(n) + 3);
  }
}

TEST_F(SequenceTest, RefusedAllocationWithRoomKeepsTheSequence) {
  if (!heap::Replaced()) GTEST_SKIP() << "the allocator is not this program's own";
  Items s = Filled(4);
  s.push_back(Item(40));
  ASSERT_LT(s.size(), s.capacity());
  const Item extra(-1);
  const Snapshot before(s);
  heap::Start(1);
  EXPECT_THROW(s.push_back(extra), std::bad_alloc);
  heap::Stop();
  before.ExpectSame(s);
  EXPECT_EQ(heap::allocations, heap::frees);
}

// Every copy that growth makes throws in turn, until growth succeeds.
TEST_F(SequenceTest, ThrowingCopyDuringGrowthKeepsTheSequenceAndLeaksNothing) {
  for (int n : {0, 1, 4, 9}) {
    SCOPED_TRACE("size " + std::to_string(n));
    Items s = Filled(n);
    ASSERT_EQ(s.size(), s.capacity());
    const Item extra(-7);
    int throws = 0;
    for (int k = 1;; ++k) {
      ASSERT_LT(k, 100) << "growth never succeeded";
      SCOPED_TRACE("copy " + std::to_string(k));
      const Snapshot before(s);
      Item::ResetCounts();
      Item::throwAtCopy = k;
      bool threw = false;
      heap::Start();
      try {
        s.push_back(extra);
      } catch (const CopyFailure&) {
        threw = true;
      }
      heap::Stop();
      Item::throwAtCopy = 0;
      if (!threw) {
        EXPECT_EQ(s.size(), before.size + 1);
        EXPECT_EQ(s.back().value(), -7);
        break;
      }
      ++throws;
      before.ExpectSame(s);
      EXPECT_EQ(heap::allocations, heap::frees);
    }
    EXPECT_EQ(throws, n + 2);
  }
}

TEST_F(SequenceTest, AppendingItsOwnElementWhenFullCopiesItFirst) {
  for (bool front : {true, false}) {
    SCOPED_TRACE(front ? "front" : "back");
    Items s = Filled(4);
    ASSERT_EQ(s.size(), s.capacity());
    const int expected = front ? s.front().value() : s.back().value();
    Item::copiedFromDead = false;
    s.push_back(front ? s.front() : s.back());
    EXPECT_FALSE(Item::copiedFromDead);
    ASSERT_EQ(s.size(), 5U);
    EXPECT_EQ(s.back().value(), expected);
    EXPECT_EQ(ValuesOf(s), (std::vector<int>{0, 10, 20, 30, expected}));
  }
}

TEST_F(SequenceTest, ClearDestroysEveryElementAndKeepsTheStorage) {
  Items s = Filled(5);
  const Item* data = s.data();
  const std::size_t capacity = s.capacity();
  const int live = Item::live;
  s.clear();
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.size(), 0U);
  EXPECT_EQ(s.capacity(), capacity);
  EXPECT_EQ(s.data(), data);
  EXPECT_EQ(Item::live, live - 5);

  // Appending again reuses the storage.
  TavSequence<int, 100> ints;
  for (int i = 0; i < 6; ++i) ints.push_back(i);
  ints.clear();
  heap::Start();
  for (int i = 0; i < 6; ++i) ints.push_back(i);
  heap::Stop();
  EXPECT_EQ(heap::attempts, 0U);
  EXPECT_EQ(ints.capacity(), 6U);
}

TEST_F(SequenceTest, EraseMovesLaterElementsDownByAssignment) {
  struct Case {
    int size;
    int first, last;
    int assignments;
  };
  const Case cases[] = {
      {5, 1, 2, 3},  // from the middle
      {6, 1, 3, 3},  // a range from the middle
      {5, 0, 1, 4},  // the first
      {5, 4, 5, 0},  // the last
      {5, 2, 2, 0},  // nothing
      {5, 0, 5, 0},  // everything
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " [" + std::to_string(c.first) + ", " +
                 std::to_string(c.last) + ")");
    Items s = Filled(c.size);
    std::vector<int> expected = ValuesOf(s);
    expected.erase(expected.begin() + c.first, expected.begin() + c.last);
    const Item* data = s.data();
    const std::size_t capacity = s.capacity();
    const int live = Item::live;
    Item::ResetCounts();
    heap::Start();
    Items::iterator gap = s.erase(s.begin() + c.first, s.begin() + c.last);
    heap::Stop();
    EXPECT_EQ(gap, s.begin() + c.first);
    EXPECT_EQ(ValuesOf(s), expected);
    EXPECT_EQ(Item::assignments, c.assignments);
    EXPECT_EQ(Item::copies, 0);
    EXPECT_EQ(Item::live, live - (c.last - c.first));
    EXPECT_EQ(s.capacity(), capacity);
    EXPECT_EQ(s.data(), data);
    EXPECT_EQ(heap::attempts, 0U);
  }
}

TEST_F(SequenceTest, EraseOneElement) {
  Items s = Filled(4);
  Items::iterator next = s.erase(s.begin() + 2);
  EXPECT_EQ(next, s.begin() + 2);
  EXPECT_EQ(ValuesOf(s), (std::vector<int>{0, 10, 30}));
}

TEST_F(SequenceTest, CopyConstructionCopiesElementByElement) {
  const Items source = Filled(5);
  Item::ResetCounts();
  Items copy(source);
  EXPECT_EQ(Item::copies, 5);
  EXPECT_EQ(ValuesOf(copy), ValuesOf(source));
  EXPECT_NE(copy.data(), source.data());
  copy[0] = Item(-1);
  EXPECT_EQ(source[0].value(), 0);  // the elements are the copy's own

  const Items none;
  heap::Start();
  const Items empty(none);
  heap::Stop();
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(heap::attempts, 0U);
}

// As the standard sequence does, copy assignment keeps the target's storage
// when it has room: it assigns over the elements it keeps, copies the rest
// in and destroys the surplus. Without room, it copies into storage of the
// growth rule's size and releases the old.
TEST_F(SequenceTest, AssignmentKeepsTheTargetsStorageWhenItHasRoom) {
  struct Case {
    int target, room, source;
    int assignments, copies;
    bool kept;
  };
  const Case cases[] = {
      {5, 6, 3, 3, 0, true},   // shorter: the surplus is destroyed
      {2, 6, 5, 2, 3, true},   // longer, within the capacity
      {0, 4, 4, 0, 4, true},   // empty with room
      {3, 3, 3, 3, 0, true},   // the same size
      {5, 6, 0, 0, 0, true},   // from an empty sequence
      {2, 2, 5, 0, 5, false},  // no room: new storage, by the growth rule
      {4, 4, 7, 0, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.target) + " of " + std::to_string(c.room) + " <- " +
                 std::to_string(c.source));
    Items target;
    target.reserve(static_cast<std::size_t>(c.room));
    for (int i = 0; i < c.target; ++i) target.push_back(Item(-i));
    const Items source = Filled(c.source);
    const Item* storage = target.data();
    const int live = Item::live;
    Item::ResetCounts();
    Items& returned = (target = source);
    EXPECT_EQ(&returned, &target);
    EXPECT_EQ(ValuesOf(target), ValuesOf(source));
    EXPECT_EQ(Item::assignments, c.assignments);
    EXPECT_EQ(Item::copies, c.copies);
    EXPECT_EQ(Item::live, live - c.target + c.source);
    if (c.kept) {
      EXPECT_EQ(target.data(), storage);
      EXPECT_EQ(target.capacity(), static_cast<std::size_t>(c.room));
    } else {
      EXPECT_NE(target.data(), storage);
      EXPECT_EQ(target.capacity(),
                Grown(static_cast<std::size_t>(c.room), static_cast<std::size_t>(c.source)));
    }
  }

  Items target = Filled(3);
  const std::vector<int> values = ValuesOf(target);
  Item::ResetCounts();
  Items& alias = target;
  target = alias;
  EXPECT_EQ(Item::copies + Item::assignments, 0);
  EXPECT_EQ(ValuesOf(target), values);
}

TEST_F(SequenceTest, FailedCopyOrAssignmentLeavesTheTargetAndLeaksNothing) {
  if (!heap::Replaced()) GTEST_SKIP() << "the allocator is not this program's own";
  const Items source = Filled(4);
  for (std::size_t failAt = 1; failAt <= 5; ++failAt) {
    SCOPED_TRACE(failAt);
    Items target = Filled(2);
    const Snapshot before(target);
    bool assignmentRefused = false;
    heap::Start(failAt);
    try {
      target = source;
    } catch (const std::bad_alloc&) {
      assignmentRefused = true;
    }
    heap::Stop();
    EXPECT_TRUE(assignmentRefused);
    before.ExpectSame(target);
    EXPECT_EQ(heap::allocations, heap::frees);

    bool copyRefused = false;
    heap::Start(failAt);
    try {
      const Items copy(source);
    } catch (const std::bad_alloc&) {
      copyRefused = true;
    }
    heap::Stop();
    EXPECT_TRUE(copyRefused);
    EXPECT_EQ(heap::allocations, heap::frees);
  }
}

TEST_F(SequenceTest, MeetsTheStandardAlgorithms) {
  TavSequence<int, 100> s;
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.begin(), s.end());
  for (int v : {5, 3, 9, 1}) s.push_back(v);
  EXPECT_EQ(std::accumulate(s.begin(), s.end(), 0), 18);
  EXPECT_EQ(*std::find(s.begin(), s.end(), 9), 9);
  std::sort(s.begin(), s.end());
  EXPECT_EQ(std::vector<int>(s.begin(), s.end()), (std::vector<int>{1, 3, 5, 9}));
  const TavSequence<int, 100>& c = s;
  EXPECT_EQ(c.front(), 1);
  EXPECT_EQ(c.back(), 9);
  EXPECT_EQ(c[2], 5);
  EXPECT_EQ(std::distance(c.begin(), c.end()), 4);
  EXPECT_FALSE(c.empty());
}

// A seeded random series of appends (some of the sequence's own elements),
// removals and emptyings, against std::vector and the growth rule.
TEST_F(SequenceTest, AgreesWithStdVectorOverARandomSeries) {
  std::mt19937 random(20240611);
  Items s;
  std::vector<int> oracle;
  std::size_t capacity = 0;
  int ownAppendsWhenFull = 0;
  const auto pick = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  for (int step = 0; step < 3000; ++step) {
    const std::size_t op = pick(100);
    if (op < 55 || oracle.empty()) {
      const int v = static_cast<int>(random() % 100000);
      if (oracle.size() == capacity) capacity = Grown(capacity, oracle.size() + 1);
      s.push_back(Item(v));
      oracle.push_back(v);
    } else if (op < 65) {
      const std::size_t i = pick(oracle.size());
      if (oracle.size() == capacity) {
        capacity = Grown(capacity, oracle.size() + 1);
        ++ownAppendsWhenFull;
      }
      s.push_back(s[i]);
      oracle.push_back(oracle[i]);
    } else if (op < 83) {
      const std::size_t i = pick(oracle.size());
      s.erase(s.begin() + static_cast<std::ptrdiff_t>(i));
      oracle.erase(oracle.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (op < 96) {
      const std::size_t a = pick(oracle.size() + 1);
      const std::size_t b = pick(oracle.size() + 1);
      const auto first = static_cast<std::ptrdiff_t>(std::min(a, b));
      const auto last = static_cast<std::ptrdiff_t>(std::max(a, b));
      s.erase(s.begin() + first, s.begin() + last);
      oracle.erase(oracle.begin() + first, oracle.begin() + last);
    } else if (op < 98) {
      s.clear();
      oracle.clear();
    } else {
      s = Items();  // start over, so that growth from nothing recurs
      oracle.clear();
      capacity = 0;
    }
    ASSERT_EQ(ValuesOf(s), oracle) << "step " << step;
    ASSERT_EQ(s.capacity(), capacity) << "step " << step;
    ASSERT_EQ(Item::live - liveAtStart, static_cast<int>(oracle.size())) << "step " << step;
  }
  EXPECT_FALSE(Item::copiedFromDead);
  EXPECT_GT(ownAppendsWhenFull, 10);  // the series did reach the interesting case
}

// A seeded random series of the whole interface against std::vector and the
// growth rule, with the sequence's own elements as arguments (appended,
// inserted, emplaced, filled in) while it grows or has room, self-assignment,
// copies and swaps; each step also checks that no element was copied from a
// destroyed one and that every element made is destroyed once.
TEST_F(SequenceTest, AgreesWithStdVectorOverARandomSeriesOfEveryOperation) {
  std::mt19937 random(20261224);
  Items s;
  std::vector<int> oracle;
  std::size_t capacity = 0;
  const auto pick = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const auto grow = [&capacity](std::size_t needed) {
    if (needed > capacity) capacity = Grown(capacity, needed);
  };
  int ownWhenFull = 0;
  for (int step = 0; step < 20000; ++step) {
    const std::size_t size = oracle.size();
    const std::size_t i = size == 0 ? 0 : pick(size);  // an element, when there is one
    const std::size_t at = pick(size + 1);             // a position
    const auto position = static_cast<std::ptrdiff_t>(at);
    const int v = static_cast<int>(random() % 1000);
    const std::size_t n = pick(4);
    // The operations that need no element, when there is none.
    static constexpr std::size_t kWithoutElements[] = {0, 4, 5, 9, 10, 14, 16, 17, 18, 19, 20};
    const std::size_t op =
        size == 0 ? kWithoutElements[pick(std::size(kWithoutElements))] : pick(24);
    // The operations that take one of the sequence's own elements.
    static constexpr std::size_t kWithOwnElement[] = {1, 2, 3, 6, 7, 8};
    if (size == capacity && std::count(std::begin(kWithOwnElement), std::end(kWithOwnElement), op))
      ++ownWhenFull;
    SCOPED_TRACE("step " + std::to_string(step) + ", operation " + std::to_string(op));
    switch (op) {
      case 0:
        grow(size + 1);
        s.push_back(Item(v));
        oracle.push_back(v);
        break;
      case 1:
        grow(size + 1);
        s.push_back(s[i]);
        oracle.push_back(oracle[i]);
        break;
      case 2:
        grow(size + 1);
        s.emplace_back(s[i]);
        oracle.emplace_back(oracle[i]);
        break;
      case 3:
        grow(size + n);
        s.resize(size + n, s[i]);
        oracle.resize(size + n, oracle[i]);
        break;
      case 4:
        s.resize(at);
        oracle.resize(at);
        break;
      case 5:
        grow(size + 1);
        s.insert(s.begin() + position, Item(v));
        oracle.insert(oracle.begin() + position, v);
        break;
      case 6:
        grow(size + 1);
        s.insert(s.begin() + position, s[i]);
        oracle.insert(oracle.begin() + position, oracle[i]);
        break;
      case 7:
        grow(size + n);
        s.insert(s.begin() + position, n, s[i]);
        oracle.insert(oracle.begin() + position, n, oracle[i]);
        break;
      case 8:
        grow(size + 1);
        s.emplace(s.begin() + position, s[i]);
        oracle.emplace(oracle.begin() + position, oracle[i]);
        break;
      case 9: {
        grow(size + n);
        const std::vector<Item> range(n, Item(v));
        s.insert(s.begin() + position, range.begin(), range.end());
        oracle.insert(oracle.begin() + position, n, v);
        break;
      }
      case 10:
        grow(size + 2);
        s.insert(s.begin() + position, {Item(v), Item(v + 1)});
        oracle.insert(oracle.begin() + position, {v, v + 1});
        break;
      case 11: {
        const std::size_t last = at + pick(size - at + 1);
        s.erase(s.begin() + position, s.begin() + static_cast<std::ptrdiff_t>(last));
        oracle.erase(oracle.begin() + position, oracle.begin() + static_cast<std::ptrdiff_t>(last));
        break;
      }
      case 12:
        s.erase(s.begin() + static_cast<std::ptrdiff_t>(i));
        oracle.erase(oracle.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      case 13:
        s.pop_back();
        oracle.pop_back();
        break;
      case 14:
        grow(n + 1);
        s.assign(n + 1, Item(v));
        oracle.assign(n + 1, v);
        break;
      case 15: {
        // A copy of a part of itself, assigned back: shorter or longer than
        // the sequence, from a copy that took exactly its room.
        const Items part(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        const std::vector<int> oraclePart(oracle.begin(),
                                          oracle.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        ASSERT_EQ(part.capacity(), part.size());
        s = part;
        oracle = oraclePart;
        break;
      }
      case 16: {
        Items doubled(s);
        doubled.insert(doubled.end(), s.begin(), s.end());
        grow(2 * size);
        s = doubled;
        oracle.insert(oracle.end(), oracle.begin(), oracle.end());
        break;
      }
      case 17: {
        const Items& self = s;
        s = self;
        break;
      }
      case 18: {
        Items copy(s);
        copy.swap(s);
        capacity = size;
        break;
      }
      case 19:
        s.reserve(size + n);
        capacity = std::max(capacity, size + n);
        break;
      case 20:
        s.shrink_to_fit();
        capacity = size;
        break;
      case 21:
        s.clear();
        oracle.clear();
        break;
      case 22: {
        Items tail(s.begin() + static_cast<std::ptrdiff_t>(i), s.end());
        s = std::move(tail);
        oracle.erase(oracle.begin(), oracle.begin() + static_cast<std::ptrdiff_t>(i));
        capacity = size - i;
        break;
      }
      default:
        s = Items();
        oracle.clear();
        capacity = 0;
        break;
    }
    ASSERT_EQ(ValuesOf(s), oracle);
    ASSERT_EQ(s.capacity(), capacity);
    ASSERT_EQ(Item::live - liveAtStart, static_cast<int>(oracle.size()));
    ASSERT_FALSE(Item::copiedFromDead);
  }
  EXPECT_GT(ownWhenFull, 100);  // the series did reach the interesting case
}

// ---------------------------------------------------------------------------
// The standard sequence's interface: one table of operations, each applied to
// a TavSequence of Items and to a std::vector<int>, the oracle, from a range
// of starting sizes and capacities. Each must give the oracle's values and
// the capacity the growth rule gives; then each is run with its k-th copy
// throwing, and with its k-th allocation refused, for k = 1, 2, ... until it
// succeeds.

// The capacity after an operation that needs room for `needed` elements.
std::size_t Room(std::size_t capacity, std::size_t needed) {
  return needed > capacity ? Grown(capacity, needed) : capacity;
}

template <class S>
auto Middle(S& s) {
  return s.begin() + static_cast<std::ptrdiff_t>(s.size() / 2);
}

// `n` elements 100, 101, ... in a sequence of type S, appended one at a time.
template <class S>
S Sample(int n) {
  using E = typename S::value_type;
  S out;
  for (int i = 0; i < n; ++i) out.push_back(E(100 + i));
  return out;
}

struct Operation {
  const char* name;
  std::size_t minSize;  // the operation needs at least this many elements
  // The capacity it leaves, from the size and the capacity before.
  std::size_t (*capacity)(std::size_t size, std::size_t capacity);
  // Whether the strong guarantee holds when the operation does not grow;
  // when it grows, it always does.
  bool strongWithRoom;
  // Whether the storage may change without growth (swap, move, shrink).
  bool replacesStorage;
  void (*onSequence)(Items&);
  void (*onOracle)(std::vector<int>&);
};

// The same statements on both: E is the element type, s the sequence.
#define TAV_ON_BOTH(...)                \
  [](Items& s) {                        \
    using E [[maybe_unused]] = Item;    \
    __VA_ARGS__;                        \
  },                                    \
      [](std::vector<int>& s) {         \
        using E [[maybe_unused]] = int; \
        __VA_ARGS__;                    \
      }
#define TAV_CAPACITY(expr) \
  [](std::size_t n [[maybe_unused]], std::size_t c [[maybe_unused]]) -> std::size_t { return expr; }

constexpr bool kStrong = true, kBasic = false;
constexpr bool kReplaces = true, kKeeps = false;

const Operation kOperations[] = {
    {"push_back(T&&)", 0, TAV_CAPACITY(Room(c, n + 1)), kStrong, kKeeps,
     TAV_ON_BOTH(s.push_back(E(7)))},
    {"push_back(own back)", 1, TAV_CAPACITY(Room(c, n + 1)), kStrong, kKeeps,
     TAV_ON_BOTH(s.push_back(s.back()))},
    {"emplace_back", 0, TAV_CAPACITY(Room(c, n + 1)), kStrong, kKeeps,
     TAV_ON_BOTH(E& made = s.emplace_back(8); EXPECT_EQ(&made, &s.back()))},
    {"pop_back", 1, TAV_CAPACITY(c), kStrong, kKeeps, TAV_ON_BOTH(s.pop_back())},
    {"reserve(size + 3)", 0, TAV_CAPACITY(std::max(c, n + 3)), kStrong, kKeeps,
     TAV_ON_BOTH(s.reserve(s.size() + 3))},
    {"reserve(0)", 0, TAV_CAPACITY(c), kStrong, kKeeps, TAV_ON_BOTH(s.reserve(0))},
    {"resize(size + 3)", 0, TAV_CAPACITY(Room(c, n + 3)), kStrong, kKeeps,
     TAV_ON_BOTH(s.resize(s.size() + 3))},
    {"resize(size / 2)", 0, TAV_CAPACITY(c), kStrong, kKeeps, TAV_ON_BOTH(s.resize(s.size() / 2))},
    {"resize(size + 2, value)", 0, TAV_CAPACITY(Room(c, n + 2)), kStrong, kKeeps,
     TAV_ON_BOTH(s.resize(s.size() + 2, E(7)))},
    {"resize(size + 2, own front)", 1, TAV_CAPACITY(Room(c, n + 2)), kStrong, kKeeps,
     TAV_ON_BOTH(s.resize(s.size() + 2, s.front()))},
    {"insert(begin, T&&)", 0, TAV_CAPACITY(Room(c, n + 1)), kBasic, kKeeps,
     TAV_ON_BOTH(const auto at = s.insert(s.begin(), E(5)); EXPECT_EQ(at, s.begin()))},
    {"insert(middle, const T&)", 0, TAV_CAPACITY(Room(c, n + 1)), kBasic, kKeeps,
     TAV_ON_BOTH(const E x(6); const std::size_t at = s.size() / 2;
                 const auto it = s.insert(Middle(s), x);
                 EXPECT_EQ(it - s.begin(), static_cast<std::ptrdiff_t>(at)))},
    {"insert(end, const T&)", 0, TAV_CAPACITY(Room(c, n + 1)), kStrong, kKeeps,
     TAV_ON_BOTH(const E x(6); s.insert(s.end(), x))},
    {"insert(middle, 3, value)", 0, TAV_CAPACITY(Room(c, n + 3)), kBasic, kKeeps,
     TAV_ON_BOTH(s.insert(Middle(s), 3, E(4)))},
    {"insert(begin, 2, own back)", 1, TAV_CAPACITY(Room(c, n + 2)), kBasic, kKeeps,
     TAV_ON_BOTH(s.insert(s.begin(), 2, s.back()))},
    {"insert(middle, forward range)", 0, TAV_CAPACITY(Room(c, n + 4)), kBasic, kKeeps,
     TAV_ON_BOTH(const std::vector<int> r = {1, 2, 3, 4}; s.insert(Middle(s), r.begin(), r.end()))},
    {"insert(middle, input range)", 0, TAV_CAPACITY(Room(c, n + 3)), kBasic, kKeeps,
     TAV_ON_BOTH(std::istringstream in("1 2 3"); s.insert(Middle(s), std::istream_iterator<int>(in),
                                                          std::istream_iterator<int>()))},
    {"insert(middle, initializer list)", 0, TAV_CAPACITY(Room(c, n + 2)), kBasic, kKeeps,
     TAV_ON_BOTH(s.insert(Middle(s), {E(1), E(2)}))},
    {"insert(middle, nothing)", 0, TAV_CAPACITY(c), kStrong, kKeeps,
     TAV_ON_BOTH(const std::size_t at = s.size() / 2; const auto it = s.insert(Middle(s), 0, E(1));
                 EXPECT_EQ(it - s.begin(), static_cast<std::ptrdiff_t>(at)))},
    {"emplace(middle)", 0, TAV_CAPACITY(Room(c, n + 1)), kBasic, kKeeps,
     TAV_ON_BOTH(s.emplace(Middle(s), 42))},
    {"erase(middle)", 1, TAV_CAPACITY(c), kStrong, kKeeps, TAV_ON_BOTH(s.erase(Middle(s)))},
    {"erase(first half)", 0, TAV_CAPACITY(c), kStrong, kKeeps,
     TAV_ON_BOTH(s.erase(s.begin(), Middle(s)))},
    {"assign(4, value)", 0, TAV_CAPACITY(Room(c, 4)), kBasic, kKeeps,
     TAV_ON_BOTH(s.assign(4, E(3)))},
    {"assign(size + 4, value)", 0, TAV_CAPACITY(Room(c, n + 4)), kBasic, kKeeps,
     TAV_ON_BOTH(s.assign(s.size() + 4, E(3)))},
    {"assign(forward range)", 0, TAV_CAPACITY(Room(c, 5)), kBasic, kKeeps,
     TAV_ON_BOTH(const E r[] = {E(5), E(4), E(3), E(2), E(1)};
                 s.assign(std::begin(r), std::end(r)))},
    {"assign(input range)", 0, TAV_CAPACITY(Room(c, 3)), kBasic, kKeeps,
     TAV_ON_BOTH(std::istringstream in("7 8 9");
                 s.assign(std::istream_iterator<int>(in), std::istream_iterator<int>()))},
    {"assign(initializer list)", 0, TAV_CAPACITY(Room(c, 3)), kBasic, kKeeps,
     TAV_ON_BOTH(s.assign({E(1), E(2), E(3)}))},
    {"copy assignment from 2", 0, TAV_CAPACITY(Room(c, 2)), kBasic, kKeeps,
     TAV_ON_BOTH(const auto source = Sample<std::decay_t<decltype(s)>>(2); s = source)},
    {"copy assignment from size + 3", 0, TAV_CAPACITY(Room(c, n + 3)), kBasic, kKeeps,
     TAV_ON_BOTH(const auto source =
                     Sample<std::decay_t<decltype(s)>>(static_cast<int>(s.size()) + 3);
                 s = source)},
    {"copy assignment from empty", 0, TAV_CAPACITY(c), kStrong, kKeeps,
     TAV_ON_BOTH(const std::decay_t<decltype(s)> source; s = source)},
    {"initializer-list assignment", 0, TAV_CAPACITY(Room(c, 3)), kBasic, kKeeps,
     TAV_ON_BOTH(s = {E(9), E(8), E(7)})},
    {"move assignment from 3", 0, TAV_CAPACITY(3), kStrong, kReplaces,
     TAV_ON_BOTH(s = Sample<std::decay_t<decltype(s)>>(3))},
    {"swap with 3", 0, TAV_CAPACITY(3), kStrong, kReplaces,
     TAV_ON_BOTH(auto other = Sample<std::decay_t<decltype(s)>>(3); using std::swap;
                 swap(s, other))},
    {"shrink_to_fit", 0, TAV_CAPACITY(n), kStrong, kReplaces, TAV_ON_BOTH(s.shrink_to_fit())},
    {"clear", 0, TAV_CAPACITY(c), kStrong, kKeeps, TAV_ON_BOTH(s.clear())},
};

#undef TAV_ON_BOTH
#undef TAV_CAPACITY

// Blocks a sequence of Items holds: its storage and one per element.
std::size_t BlocksOf(const Items& s) { return (s.capacity() == 0 ? 0 : 1) + s.size(); }

// A sequence of `size` elements 0, 10, 20, ... in storage for `capacity`.
Items Start(std::size_t size, std::size_t capacity) {
  Items s;
  s.reserve(capacity);
  for (std::size_t i = 0; i < size; ++i) s.push_back(Item(static_cast<int>(i) * 10));
  return s;
}

enum class Failure { None, Copy, Allocation };

class SequenceInterfaceTest : public SequenceTest {
 protected:
  // Runs `op` on a sequence of `size` elements in room for `capacity`, with
  // `failure` at its k-th copy or allocation; true when it failed. Checks
  // what it left either way.
  bool Attempt(const Operation& op, std::size_t size, std::size_t capacity, Failure failure,
               std::size_t k) {
    Items s = Start(size, capacity);
    const Snapshot before(s);
    const int liveOutside = Item::live - static_cast<int>(s.size());
    const std::size_t blocks = BlocksOf(s);
    Item::ResetCounts();
    if (failure == Failure::Copy) Item::throwAtCopy = static_cast<int>(k);
    heap::Start(failure == Failure::Allocation ? k : 0);
    bool failed = false;
    try {
      op.onSequence(s);
    } catch (const CopyFailure&) {
      failed = true;
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    heap::Stop();
    Item::throwAtCopy = 0;
    EXPECT_EQ(failed, failure != Failure::None &&
                          (failure == Failure::Copy ? Item::copyAttempts >= static_cast<int>(k)
                                                    : heap::attempts >= k));
    EXPECT_LE(s.size(), s.capacity());
    EXPECT_EQ(Item::live, liveOutside + static_cast<int>(s.size())) << "elements leaked";
    EXPECT_FALSE(Item::copiedFromDead);
    if (ownHeap) {
      EXPECT_EQ(heap::allocations - heap::frees, BlocksOf(s) - blocks) << "blocks leaked";
    }
    const std::size_t expected = op.capacity(size, capacity);
    if (failed) {
      if (op.strongWithRoom || expected != capacity) before.ExpectSame(s);
      return true;
    }
    std::vector<int> oracle = before.values;
    op.onOracle(oracle);
    EXPECT_EQ(ValuesOf(s), oracle);
    EXPECT_EQ(s.capacity(), expected);
    if (!op.replacesStorage && expected == capacity) {
      EXPECT_EQ(s.data(), before.data);
    }
    return false;
  }

  bool ownHeap = heap::Replaced();
};

TEST_F(SequenceInterfaceTest, EachOperationAgreesWithStdVectorAndTheGrowthRule) {
  for (const Operation& op : kOperations) {
    for (std::size_t size : {0, 1, 2, 3, 4, 6, 9}) {
      if (size < op.minSize) continue;
      for (std::size_t spare : {0, 1, 4}) {
        SCOPED_TRACE(std::string(op.name) + ", size " + std::to_string(size) + " of " +
                     std::to_string(size + spare));
        EXPECT_FALSE(Attempt(op, size, size + spare, Failure::None, 0));
      }
    }
  }
}

// Every copy an operation makes throws in turn, then every allocation is
// refused in turn: each failure keeps the strong guarantee where the
// operation promises it, and leaves a valid sequence that leaks nothing
// where it does not.
TEST_F(SequenceInterfaceTest, EachFailingCopyOrAllocationKeepsTheGuarantee) {
  std::vector<Failure> failures = {Failure::Copy};
  if (ownHeap) failures.push_back(Failure::Allocation);
  std::size_t points = 0;
  for (const Operation& op : kOperations) {
    for (Failure failure : failures) {
      for (std::size_t size : {0, 1, 4, 6}) {
        if (size < op.minSize) continue;
        for (std::size_t spare : {0, 2}) {
          SCOPED_TRACE(std::string(op.name) + ", size " + std::to_string(size) + " of " +
                       std::to_string(size + spare) +
                       (failure == Failure::Copy ? ", copy " : ", allocation "));
          for (std::size_t k = 1;; ++k) {
            ASSERT_LT(k, 100U) << "the operation never succeeded";
            SCOPED_TRACE(k);
            if (!Attempt(op, size, size + spare, failure, k)) break;
            if (HasFailure()) return;
            ++points;
          }
        }
      }
    }
  }
  RecordProperty("points", static_cast<int>(points));
  EXPECT_GT(points, 1000U);
}

// Past max_size(), every operation that would grow fails with the length
// error before it allocates storage, copies or touches an element.
TEST_F(SequenceTest, EveryOperationPastTheLimitFailsBeforeAnythingIsTouched) {
  using Six = TavSequence<Item, 6>;
  struct Case {
    const char* name;
    std::size_t size;
    void (*op)(Six&);
  };
  const Case cases[] = {
      {"reserve(7)", 0, [](Six& s) { s.reserve(7); }},
      {"reserve(SIZE_MAX)", 6, [](Six& s) { s.reserve(SIZE_MAX); }},
      {"resize(7)", 3, [](Six& s) { s.resize(7); }},
      {"resize(7, value)", 6, [](Six& s) { s.resize(7, s[0]); }},
      {"resize(SIZE_MAX)", 6, [](Six& s) { s.resize(SIZE_MAX); }},
      {"push_back(T&&)", 6, [](Six& s) { s.push_back(Item(1)); }},
      {"emplace_back", 6, [](Six& s) { s.emplace_back(1); }},
      {"emplace", 6, [](Six& s) { s.emplace(s.begin(), 1); }},
      {"insert(p, value)", 6, [](Six& s) { s.insert(s.begin(), s[1]); }},
      {"insert(p, 2, value)", 5, [](Six& s) { s.insert(s.begin(), 2, s[1]); }},
      {"insert(p, SIZE_MAX, value)", 1, [](Six& s) { s.insert(s.begin(), SIZE_MAX, s[0]); }},
      {"insert(p, range)", 5,
       [](Six& s) {
         const Item two[] = {Item(1), Item(2)};
         s.insert(s.end(), std::begin(two), std::end(two));
       }},
      {"insert(p, initializer list)", 4,
       [](Six& s) {
         s.insert(s.end(), {Item(1), Item(2), Item(3)});
       }},
      {"assign(7, value)", 2, [](Six& s) { s.assign(7, Item(1)); }},
      {"assign(range)", 2,
       [](Six& s) {
         const Item seven[] = {Item(1), Item(2), Item(3), Item(4), Item(5), Item(6), Item(7)};
         s.assign(std::begin(seven), std::end(seven));
       }},
      {"assign(initializer list)", 2,
       [](Six& s) {
         s.assign({Item(1), Item(2), Item(3), Item(4), Item(5), Item(6), Item(7)});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Six s;
    for (std::size_t i = 0; i < c.size; ++i) s.push_back(Item(static_cast<int>(i)));
    const Item* data = s.data();
    const std::size_t capacity = s.capacity();
    const int live = Item::live;
    EXPECT_EQ(LengthErrorOf([&] { c.op(s); }), "vector<T> too long");
    EXPECT_LT(heap::largest, 7 * sizeof(Item));
    EXPECT_EQ(Item::copyAttempts, 0);
    EXPECT_EQ(Item::moves + Item::assignments, 0);
    EXPECT_EQ(Item::live, live);
    EXPECT_EQ(s.data(), data);
    EXPECT_EQ(s.size(), c.size);
    EXPECT_EQ(s.capacity(), capacity);
    for (std::size_t i = 0; i < c.size; ++i) EXPECT_EQ(s[i].value(), static_cast<int>(i));
  }
  EXPECT_THROW(Six(7), std::length_error);
  EXPECT_THROW(Six(7, Item(1)), std::length_error);
  EXPECT_EQ(Six::max_size(), 6U);
  EXPECT_EQ(Six().max_size(), 6U);
}

// A single-pass range cannot be counted first: it is gathered on the side,
// and the target is left as it was when it would pass the limit.
TEST_F(SequenceTest, AnInputRangePastTheLimitLeavesTheTargetAsItWas) {
  using Six = TavSequence<int, 6>;
  Six s = {1, 2, 3};
  const int* data = s.data();
  for (bool insert : {false, true}) {
    SCOPED_TRACE(insert ? "insert" : "assign");
    std::istringstream in(insert ? "4 5 6 7" : "1 2 3 4 5 6 7");
    const std::istream_iterator<int> first(in), last;
    try {
      if (insert) {
        s.insert(s.begin(), first, last);
      } else {
        s.assign(first, last);
      }
      ADD_FAILURE() << "no length error";
    } catch (const std::length_error& e) {
      EXPECT_STREQ(e.what(), "vector<T> too long");
    }
    EXPECT_EQ(std::vector<int>(s.begin(), s.end()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(s.data(), data);
  }
}

TEST_F(SequenceTest, AtChecksItsIndexAndTheOthersDoNot) {
  Items s = Filled(3);
  const Items& c = s;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(&s.at(i), &s[i]);
    EXPECT_EQ(&c.at(i), &c[i]);
  }
  for (std::size_t i : {std::size_t{3}, std::size_t{4}, SIZE_MAX}) {
    SCOPED_TRACE(i);
    for (bool constant : {false, true}) {
      try {
        if (constant) {
          c.at(i);
        } else {
          s.at(i);
        }
        ADD_FAILURE() << "no exception";
      } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
      }
    }
  }
  EXPECT_THROW(Items().at(0), std::out_of_range);
  EXPECT_EQ(ValuesOf(s), (std::vector<int>{0, 10, 20}));
}

TEST_F(SequenceTest, ConstructorsTakeExactlyTheRoomTheyFill) {
  const Items n(4);
  EXPECT_EQ(ValuesOf(n), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(n.capacity(), 4U);
  const Items copies(3, Item(7));
  EXPECT_EQ(ValuesOf(copies), (std::vector<int>{7, 7, 7}));
  EXPECT_EQ(copies.capacity(), 3U);
  const std::vector<int> values = {1, 2, 3, 4, 5};
  const Items range(values.begin(), values.end());
  EXPECT_EQ(ValuesOf(range), values);
  EXPECT_EQ(range.capacity(), 5U);
  const Items list = {Item(1), Item(2)};
  EXPECT_EQ(ValuesOf(list), (std::vector<int>{1, 2}));
  EXPECT_EQ(list.capacity(), 2U);
  std::istringstream in("4 5 6");
  const Items input{std::istream_iterator<int>(in), std::istream_iterator<int>()};
  EXPECT_EQ(ValuesOf(input), (std::vector<int>{4, 5, 6}));
  const TavSequence<int, 10> ints(std::size_t{3}, 9);  // (count, value), not a range
  EXPECT_EQ(std::vector<int>(ints.begin(), ints.end()), (std::vector<int>{9, 9, 9}));
  const TavSequence<int, 10> none(0);
  EXPECT_EQ(none.data(), nullptr);
}

// A constructor whose copy fails destroys what it made and frees its storage.
TEST_F(SequenceTest, AFailingConstructorLeavesNothingBehind) {
  const std::vector<int> values = {1, 2, 3, 4};
  const Items source = Filled(4);
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    const int live = Item::live;
    Item::ResetCounts();
    Item::throwAtCopy = k;
    heap::Start();
    EXPECT_THROW(Items copies(4, source[0]), CopyFailure);
    Item::ResetCounts();
    Item::throwAtCopy = k;
    EXPECT_THROW(Items copy(source), CopyFailure);
    Item::ResetCounts();
    Item::throwAtCopy = k;
    EXPECT_THROW((Items{source[0], source[1], source[2], source[3]}), CopyFailure);
    heap::Stop();
    Item::throwAtCopy = 0;
    EXPECT_EQ(Item::live, live);
    EXPECT_EQ(heap::allocations, heap::frees);
  }
}

TEST_F(SequenceTest, ComparisonsAgreeWithStdVector) {
  const std::vector<std::vector<int>> samples = {
      {}, {1}, {2}, {1, 2}, {1, 3}, {1, 2, 3}, {0, 9, 9}, {2, 0},
  };
  using Ints = TavSequence<int, 10>;
  for (const std::vector<int>& a : samples) {
    for (const std::vector<int>& b : samples) {
      SCOPED_TRACE(::testing::PrintToString(a) + " vs " + ::testing::PrintToString(b));
      const Ints x(a.begin(), a.end()), y(b.begin(), b.end());
      EXPECT_EQ(x == y, a == b);
      EXPECT_EQ(x != y, a != b);
      EXPECT_EQ(x < y, a < b);
      EXPECT_EQ(x <= y, a <= b);
      EXPECT_EQ(x > y, a > b);
      EXPECT_EQ(x >= y, a >= b);
    }
  }
}

TEST_F(SequenceTest, ReverseAndConstIteratorsWalkTheElements) {
  TavSequence<int, 10> s = {1, 2, 3, 4};
  EXPECT_EQ(std::vector<int>(s.rbegin(), s.rend()), (std::vector<int>{4, 3, 2, 1}));
  const auto& c = s;
  EXPECT_EQ(std::vector<int>(c.rbegin(), c.rend()), (std::vector<int>{4, 3, 2, 1}));
  EXPECT_EQ(std::vector<int>(s.crbegin(), s.crend()), (std::vector<int>{4, 3, 2, 1}));
  EXPECT_EQ(std::vector<int>(s.cbegin(), s.cend()), (std::vector<int>{1, 2, 3, 4}));
  *s.rbegin() = 40;
  EXPECT_EQ(s.back(), 40);
  static_assert(std::is_same<decltype(c.rbegin()), decltype(s.crbegin())>::value, "");
  static_assert(std::is_same<decltype(*s.cbegin()), const int&>::value, "");
  static_assert(
      std::is_same<TavSequence<int, 10>::reverse_iterator, std::reverse_iterator<int*>>::value, "");
  static_assert(std::is_same<TavSequence<int, 10>::const_reverse_iterator,
                             std::reverse_iterator<const int*>>::value,
                "");
}

TEST_F(SequenceTest, SwapExchangesStorageWithoutTouchingAnElement) {
  Items a = Filled(3), b = Filled(5);
  const Item *dataA = a.data(), *dataB = b.data();
  Item::ResetCounts();
  heap::Start();
  a.swap(b);
  using std::swap;
  swap(a, b);
  swap(a, b);
  heap::Stop();
  EXPECT_EQ(heap::attempts, 0U);
  EXPECT_EQ(Item::copies + Item::moves + Item::assignments, 0);
  EXPECT_EQ(a.data(), dataB);
  EXPECT_EQ(b.data(), dataA);
  EXPECT_EQ(a.size(), 5U);
  EXPECT_EQ(b.size(), 3U);
  static_assert(noexcept(a.swap(b)), "swap does not throw");
}

// Blocks of 4 MiB and more ask for huge pages; they hold, grow and give back
// their elements as any other.
TEST_F(SequenceTest, LargeBlocksHoldTheirElementsAsAnyOther) {
  constexpr std::size_t kWords = (std::size_t{5} << 20) / sizeof(std::uint32_t);
  TavSequence<std::uint32_t, kWords * 4> words;
  std::vector<std::uint32_t> oracle;
  words.reserve(kWords);
  for (std::uint32_t i = 0; i < kWords; ++i) {
    words.push_back(i * 7);
    oracle.push_back(i * 7);
  }
  words.push_back(1);  // grows into a block of 7.5 MiB
  oracle.push_back(1);
  words.insert(words.begin() + 3, 2, 9);
  oracle.insert(oracle.begin() + 3, 2, 9);
  EXPECT_TRUE(std::equal(words.begin(), words.end(), oracle.begin(), oracle.end()));
  EXPECT_EQ(words.capacity(), Grown(kWords, kWords + 1));
}

TEST_F(SequenceTest, ASinglePassRangeGrowsAsAppendsDo) {
  std::istringstream in("1 2 3 4 5");
  const Items input{std::istream_iterator<int>(in), std::istream_iterator<int>()};
  EXPECT_EQ(ValuesOf(input), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(input.capacity(), 6U) << "appended one at a time: 1, 2, 3, 4, 6";
}

// Elements whose alignment passes what plain operator new promises.
struct Over {
  alignas(64) char c[64];
};
struct alignas(4096) OnAPage {
  char c[16];
};

template <class Sequence>
bool IsAlignedFor(const Sequence& s) {
  using T = typename Sequence::value_type;
  return reinterpret_cast<std::uintptr_t>(s.data()) % alignof(T) == 0;
}

TEST_F(SequenceTest, OverAlignedElementsGetStorageAlignedForThem) {
  TavSequence<Over, 1000> overs;
  int misaligned = 0;
  for (int i = 0; i < 199; ++i) {
    overs.push_back(Over{});
    overs.back().c[0] = static_cast<char>(i);
    if (!IsAlignedFor(overs)) ++misaligned;
  }
  EXPECT_EQ(misaligned, 0);
  EXPECT_EQ(overs[198].c[0], static_cast<char>(198));
  overs.insert(overs.begin(), 5, Over{});
  overs.shrink_to_fit();
  EXPECT_TRUE(IsAlignedFor(overs));

  TavSequence<OnAPage, 100> pages(3);
  pages.resize(40);
  EXPECT_TRUE(IsAlignedFor(pages));

  TavSequence<Over, (std::size_t{8} << 20) / sizeof(Over)> large;
  large.reserve(large.max_size() - 1);  // a block mapped on its own
  large.resize(large.capacity());
  EXPECT_TRUE(IsAlignedFor(large));
}

#ifdef __linux__
// The VmFlags of the mapping that holds `address`, from /proc/self/smaps;
// "unmapped" when none does.
std::string MappingFlagsAt(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long long first = 0, last = 0;
    char dash = 0;
    std::istringstream header(line);
    if (header >> std::hex >> first >> dash >> last && dash == '-') {
      inside = first <= at && at < last;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line.substr(8) + " ";
    }
  }
  return "unmapped";
}

bool AdvisedForHugePages(const void* address) {
  return MappingFlagsAt(address).find(" hg ") != std::string::npos;
}

// glibc raises its threshold for mapping a block on its own after it frees a
// mapped one, so a large block can come from the heap and its range be handed
// out again. Advice given to such a range would outlive the block.
TEST_F(SequenceTest, HugePageAdviceEndsWithItsBlock) {
  using Bytes = TavSequence<char, std::size_t{16} << 20>;
  { Bytes(std::size_t{8} << 20); }
  const char* first = nullptr;
  std::size_t size = 0;
  {
    Bytes block(std::size_t{5} << 20);
    first = block.data();
    size = block.size();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % (std::size_t{1} << 21), 0U);
    std::ifstream thp("/sys/kernel/mm/transparent_hugepage/enabled");
    if (thp) {
      EXPECT_TRUE(AdvisedForHugePages(first + size / 2)) << MappingFlagsAt(first);
    }
  }
  for (std::size_t offset = 0; offset < size; offset += std::size_t{1} << 18) {
    ASSERT_FALSE(AdvisedForHugePages(first + offset))
        << "offset " << offset << ": " << MappingFlagsAt(first + offset);
  }
  {
    Bytes small(std::size_t{1} << 20);  // below the size that is advised
    EXPECT_FALSE(AdvisedForHugePages(small.data() + small.size() / 2));
  }
}
#endif

TEST_F(SequenceTest, ThePathAndStringListsAreStandardSequences) {
  TavPathList paths;
  paths.emplace_back(tavtest::Path("a", "g", 10));
  paths.insert(paths.begin(), tavtest::Path("b", "g", 11));
  paths.resize(3);
  EXPECT_EQ(paths.at(0).Type(), TavEntityType::Primary);
  EXPECT_EQ(paths[1].Type(), TavEntityType::Qualified);
  EXPECT_TRUE(paths[2].Name().IsNull());
  paths.pop_back();
  EXPECT_EQ(paths.size(), 2U);
  EXPECT_EQ(paths.capacity(), 3U);

  TavStringList strings = {tavtest::Str("x"), tavtest::Str("y")};
  const TavStringList same = strings;
  EXPECT_TRUE(strings == same);
  strings.back() = tavtest::Str("z");
  EXPECT_TRUE(same < strings);
  EXPECT_EQ(TavStringList::max_size(), 1073741823U);
}

}  // namespace
