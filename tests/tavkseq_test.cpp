// TavSequence: the growth rule, the limit, the strong guarantee when growth
// fails, self-appends, emptying and removal, copies, and a std::vector oracle.
#include "tavkseq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavppath.h"
#include "tavtest_new.h"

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
// the allocator), counts what happens to it, refuses its `throwAtCopy`-th
// copy when armed, and notices a copy made from a destroyed element.
class Item {
 public:
  static int live;
  static int copies;
  static int assignments;
  static int copyAttempts;
  static int throwAtCopy;  // 0: never
  static bool copiedFromDead;

  static void ResetCounts() {
    copies = assignments = copyAttempts = throwAtCopy = 0;
    copiedFromDead = false;
  }

  explicit Item(int v) : _value(NewInt(v)) { ++live; }
  Item(const Item& other) {
    if (other._magic != kAlive) copiedFromDead = true;
    if (throwAtCopy != 0 && ++copyAttempts == throwAtCopy) throw CopyFailure();
    _value = NewInt(other._magic == kAlive ? *other._value : -1);
    ++live;
    ++copies;
  }
  Item& operator=(const Item& other) {
    if (other._magic != kAlive) copiedFromDead = true;
    *_value = *other._value;
    ++assignments;
    return *this;
  }
  ~Item() {
    _magic = kDead;
    ::operator delete(_value);
    _value = nullptr;
    --live;
  }

  int value() const { return *_value; }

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

TEST_F(SequenceTest, AppendPastTheLimitFailsBeforeAnythingIsTouched) {
  TavSequence<Item, 6> s;
  for (int i = 0; i < 6; ++i) s.push_back(Item(i));
  ASSERT_EQ(s.capacity(), 6U);
  const Item* data = s.data();
  const Item extra(99);
  Item::ResetCounts();
  Item::throwAtCopy = 1;  // a copy would show as CopyFailure instead
  heap::Start();
  char message[64] = {};  // copied without allocating, inside the window
  try {
    s.push_back(extra);
  } catch (const std::length_error& e) {
    std::strncpy(message, e.what(), sizeof(message) - 1);
  }
  heap::Stop();
  EXPECT_STREQ(message, "vector<T> too long");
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

TEST_F(SequenceTest, AssignmentCopiesElementByElementAndReleasesTheOld) {
  const Items source = Filled(3);
  Items target = Filled(5);
  const int live = Item::live;
  Item::ResetCounts();
  Items& returned = (target = source);
  EXPECT_EQ(&returned, &target);
  EXPECT_EQ(ValuesOf(target), ValuesOf(source));
  EXPECT_EQ(Item::copies, 3);
  EXPECT_EQ(Item::live, live - 5 + 3);

  Item::ResetCounts();
  Items& alias = target;
  target = alias;
  EXPECT_EQ(Item::copies, 0);
  EXPECT_EQ(ValuesOf(target), ValuesOf(source));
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

}  // namespace
