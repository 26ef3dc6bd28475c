// Allocation failure, exhaustively: each operation is run with its first
// allocation failing, then its second, and so on until it succeeds. For every
// failing allocation the failure reaches the caller as std::bad_alloc, nothing
// leaks, the operation keeps the strong guarantee where it promises one, the
// trace frames that opened close once, and what is left behind is a valid
// value that dumps and is destroyed.
//
// This program replaces the global operator new and delete (the replacement
// affects this program only): once armed, the N-th allocation throws
// (tavtest_alloc.h).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "tavixres.h"
#include "tavtest.h"
#include "tavtest_alloc.h"

namespace {

using Peer = TavBinaryTestPeer;
using tavtest::Armed;
using tavtest::FailsAt;
using tavtest::Path;
using tavtest::Paused;
using tavtest::Str;
using tavtest::Text;

/// The sweep of tavtest_alloc.h, with Reps counted against their frees
/// around each attempt too.
std::uint64_t Sweep(const std::function<bool(std::uint64_t)>& attempt) {
  // The attempt returns whether its allocation failed, and the wrapped sweep goes on until one
  // does not. The Rep check lives for one attempt, so an attempt must release each string it makes
  // before it returns.
  return tavtest::Sweep([&](std::uint64_t n) {
    const tavtest::RepLeakCheck reps;
    const bool failed = attempt(n);
    // The count must balance on the last, successful attempt as well as on the failing ones.
    EXPECT_EQ(reps.Live(), 0) << "Reps leaked";
    return failed;
  });
}

/// What the strong guarantee compares for a string: the same Rep, holders,
/// length and bytes.
struct StringState {
  // The Rep is kept as a plain pointer, so the snapshot does not become a holder and raise the
  // count it records. The text is a copy of its own, still readable after the string has changed.
  explicit StringState(const TavString& s)
      : rep(Peer::RepOf(s)), count(Peer::CountOf(s)), text(Text(s)) {}
  const TavBinary::Rep* rep;
  std::int32_t count;
  std::string text;
};

void ExpectUnchanged(const TavString& s, const StringState& before) {
  EXPECT_EQ(Peer::RepOf(s), before.rep);
  // The same Rep with another count would betray a reference taken or dropped on the way to the
  // failure.
  EXPECT_EQ(Peer::CountOf(s), before.count);
  EXPECT_EQ(Text(s), before.text);
  EXPECT_EQ(s._assert_invariant(), nullptr);
}

// Gives a value's wire bytes as a string, so that two values can be compared by all that their
// stream operator writes. Its stream allocates, so within a call whose allocations are counted it
// needs a Paused around it.
template <class T>
std::string WireOf(const T& value) {
  TavStream s;
  s << value;
  return std::string(s.Data(), s.Data() + s.Size());
}

TavXlateAssignmentData ThreePathRecord() {
  TavXlateAssignmentData record;
  record.resolutionData.qType = 0x1a;
  record.resolutionData.AddPath(Path("dept", "sys1", 10, 2, 1, 7));
  record.resolutionData.AddPath(Path("boss", "grp", 11));
  // The third path has an empty group, negative scalars and the largest member ID, so these
  // extremes pass through each sweep that uses the record.
  record.resolutionData.AddPath(Path("deputy", "", 12, -1, -1, 0xffffffffU));
  record.resolutionData.lowerLevel = 2;
  record.resolutionData.upperLevel = -1;
  record.activityKey.fullName = Str("Approve order");
  record.activityKey.atid.oid = tavtest::OidFill(0x11);
  record.activityKey.atid.number = 42;
  record.activityKey.biid.oid1 = tavtest::OidFill(0xa0);
  record.activityKey.kind = static_cast<TavActImplKind::Type>(3);
  // The two strings give the record a second list with storage of its own, beside the paths; the
  // counts expected of copies and assignments rely on it.
  record.strings.push_back(Str("one"));
  record.strings.push_back(Str("two"));
  return record;
}

// ---------------------------------------------------------------------------
// The path list's growth.

TEST(AllocationFailure, AppendingAPathThroughEachGrowthStepKeepsTheListAsItWas) {
  // Sweep returns how many allocations were made to fail, and the sum shows whether the loops
  // tested any failure at all.
  std::uint64_t points = 0;
  // The sizes take in both appends that fit the present capacity, which allocate nothing, and
  // appends that must move to new storage.
  for (std::size_t size = 0; size <= 20; ++size) {
    for (bool ownElement : {false, true}) {
      // An empty list has no first element to append.
      if (ownElement && size == 0) continue;
      SCOPED_TRACE(std::to_string(size) + " paths" + (ownElement ? ", appending the first" : ""));
      points += Sweep([&](std::uint64_t n) {
        TavResolutionData data;
        // The list is built anew in each attempt, before the failure is armed, so each attempt
        // starts from the same size and capacity.
        for (std::size_t i = 0; i < size; ++i) {
          data.AddPath(Path("p", "g", 10, 0, 0, static_cast<std::uint32_t>(i)));
        }
        const TavPath fresh = Path("new", "grp", 11);
        const std::size_t capacity = data.paths.capacity();
        // The storage address is noted as well, since equal contents in another buffer would still
        // break pointers that a caller holds.
        const TavPath* storage = data.paths.data();
        std::vector<std::string> before;
        for (const TavPath& p : data.paths) before.push_back(WireOf(p));
        // A reference, not a copy: with ownElement the argument lies inside the list and its
        // storage may be released while the list grows. Its wire form is therefore taken
        // beforehand.
        const TavPath& appended = ownElement ? data.paths[0] : fresh;
        const std::string appendedWire = WireOf(appended);

        const bool failed = FailsAt(n, [&] { data.AddPath(appended); });
        if (failed) {
          EXPECT_EQ(data.paths.size(), size);
          EXPECT_EQ(data.paths.capacity(), capacity);
          // New storage has to be obtained before the old is given up, so after a failure the list
          // still points to the old one.
          EXPECT_EQ(data.paths.data(), storage);
        } else {
          EXPECT_EQ(data.paths.size(), size + 1);
          EXPECT_EQ(WireOf(data.paths.back()), appendedWire);
        }
        // The earlier paths must be the same whether the append failed or succeeded.
        for (std::size_t i = 0; i < size; ++i) EXPECT_EQ(WireOf(data.paths[i]), before[i]);
        return failed;
      });
      // Stops at the first configuration that fails, as later ones would repeat the same messages
      // many times.
      if (HasFailure()) return;
    }
  }
  RecordProperty("points", static_cast<int>(points));
  // Without this the test would pass even if no append had ever allocated.
  EXPECT_GT(points, 0U);
}

// Every other way the path list grows, with a std::vector of paths as the
// oracle: a path copy allocates nothing, so each allocation is the list's new
// storage (or the operation's own temporary), and each failure must leave the
// list exactly as it was.
struct ListOperation {
  // The two functions run the same statements, one on the path list and one on the vector that
  // serves as oracle. Plain function pointers suffice because the lambdas capture nothing.
  const char* name;
  void (*onList)(TavPathList& list, const TavPath& fresh);
  void (*onOracle)(std::vector<TavPath>& list, const TavPath& fresh);
};

// Expands to two lambdas with the same body, one for each list type, so the two cannot drift
// apart. The body is taken as variable arguments because it may contain commas.
#define TAV_ON_BOTH(...)                                        \
  [](TavPathList& list, const TavPath& fresh) { __VA_ARGS__; }, \
      [](std::vector<TavPath>& list, const TavPath& fresh) { __VA_ARGS__; }

// The (void)fresh marks the parameter as used where an operation has no need of it. Inserting the
// list's own last element tests an argument inside the storage being replaced; an empty list has
// none and takes the fresh path. In the copy assignment, the allocation of `more` can fail as
// well, before the list is touched.
const ListOperation kListOperations[] = {
    {"reserve(size + 5)", TAV_ON_BOTH((void)fresh; list.reserve(list.size() + 5))},
    {"resize(size + 3)", TAV_ON_BOTH((void)fresh; list.resize(list.size() + 3))},
    {"resize(size + 2, path)", TAV_ON_BOTH(list.resize(list.size() + 2, fresh))},
    {"push_back(T&&)", TAV_ON_BOTH(list.push_back(TavPath(fresh)))},
    {"emplace_back", TAV_ON_BOTH(list.emplace_back(fresh))},
    {"emplace(middle)", TAV_ON_BOTH(list.emplace(list.begin() + list.size() / 2, fresh))},
    {"insert(begin, path)", TAV_ON_BOTH(list.insert(list.begin(), fresh))},
    {"insert(begin, own last)",
     TAV_ON_BOTH(list.insert(list.begin(), list.empty() ? fresh : list.back()))},
    {"insert(middle, 3, path)", TAV_ON_BOTH(list.insert(list.begin() + list.size() / 2, 3, fresh))},
    {"insert(end, range)", TAV_ON_BOTH(const TavPath two[] = {fresh, fresh};
                                       list.insert(list.end(), std::begin(two), std::end(two)))},
    {"insert(begin, initializer list)", TAV_ON_BOTH(list.insert(list.begin(), {fresh, fresh}))},
    {"assign(size + 2, path)", TAV_ON_BOTH(list.assign(list.size() + 2, fresh))},
    {"copy assignment from size + 2",
     TAV_ON_BOTH(std::decay_t<decltype(list)> more; more.assign(list.size() + 2, fresh);
                 list = more)},
    {"shrink_to_fit", TAV_ON_BOTH((void)fresh; list.shrink_to_fit())},
};

#undef TAV_ON_BOTH

TEST(AllocationFailure, EveryGrowthOfThePathListKeepsTheListAsItWas) {
  std::uint64_t points = 0;
  for (const ListOperation& op : kListOperations) {
    for (std::size_t size = 0; size <= 20; ++size) {
      SCOPED_TRACE(std::string(op.name) + ", " + std::to_string(size) + " paths");
      points += Sweep([&](std::uint64_t n) {
        TavResolutionData data;
        for (std::size_t i = 0; i < size; ++i) {
          data.AddPath(Path("p", "g", 10, 0, 0, static_cast<std::uint32_t>(i)));
        }
        TavPathList& list = data.paths;
        const TavPath fresh = Path("new", "grp", 11);
        const std::size_t capacity = list.capacity();
        const TavPath* storage = list.data();
        // The oracle is copied from the list before the operation, so both start with the same
        // paths.
        std::vector<TavPath> oracle(list.begin(), list.end());
        std::vector<std::string> before;
        for (const TavPath& p : list) before.push_back(WireOf(p));

        const bool failed = FailsAt(n, [&] { op.onList(list, fresh); });
        std::vector<std::string> after;
        for (const TavPath& p : list) after.push_back(WireOf(p));
        if (failed) {
          // Capacity and address are compared only after a failure. On success the two lists may
          // reserve different amounts, so there only their elements must agree.
          EXPECT_EQ(list.capacity(), capacity);
          EXPECT_EQ(list.data(), storage);
          EXPECT_EQ(after, before);
        } else {
          // The oracle's operation runs only after a success and outside the armed call, so it
          // cannot use up the allocation that is meant to fail.
          op.onOracle(oracle, fresh);
          std::vector<std::string> expected;
          for (const TavPath& p : oracle) expected.push_back(WireOf(p));
          EXPECT_EQ(after, expected);
        }
        return failed;
      });
      if (HasFailure()) return;
    }
  }
  RecordProperty("points", static_cast<int>(points));
  EXPECT_GT(points, 0U);
}

// ---------------------------------------------------------------------------
// Strings.

struct StringCase {
  // A shared target must not be changed in place, because the other holder would see the change.
  // The label appears in failure messages.
  const char* label;
  const char* target;  // null: a null string
  const char* operand;
  bool shared;  // the target shares its Rep with another string
};

// Between them the rows ask for an append that changes nothing, one to an empty target, and one
// whose operand is far longer than the target, with and without a second holder.
const StringCase kAppends[] = {
    {"unshared", "abc", "de", false},
    {"shared", "abc", "de", true},
    {"empty operand", "abc", "", false},
    {"empty target, unshared", "", "de", false},
    {"empty target, shared", "", "de", true},
    {"long operand, shared", "x", "a long operand that needs room of its own", true},
};

TEST(AllocationFailure, AppendingAStringKeepsTheTargetAsItWas) {
  std::uint64_t points = 0;
  for (const StringCase& c : kAppends) {
    for (bool pointer : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (pointer ? ", |= const char*" : ", |= TavString"));
      points += Sweep([&](std::uint64_t n) {
        TavString target = Str(c.target);
        TavString other;
        // The assignment makes `other` a second holder of the target's Rep, so the append has to
        // leave that Rep alone.
        if (c.shared) other = target;
        const TavString operand = Str(c.operand);
        const StringState before(target), operandBefore(operand);

        const bool failed = FailsAt(n, [&] {
          if (pointer) {
            target |= c.operand;
          } else {
            target |= operand;
          }
        });
        if (failed) {
          ExpectUnchanged(target, before);
        } else {
          // For example "abc" with "de" gives "abcde", while a sharing string still reads "abc".
          EXPECT_EQ(Text(target), std::string(c.target) + c.operand);
        }
        if (c.shared) {
          EXPECT_EQ(Text(other), c.target);
        }
        // Only the operand's text is compared, not its Rep or its holders.
        EXPECT_EQ(Text(operand), operandBefore.text);
        return failed;
      });
    }
  }
  RecordProperty("points", static_cast<int>(points));
  EXPECT_GT(points, 0U);
}

TEST(AllocationFailure, AppendingAStringToItselfKeepsItAsItWas) {
  std::uint64_t points = 0;
  for (bool pointer : {false, true}) {
    for (bool shared : {false, true}) {
      SCOPED_TRACE(std::string(pointer ? "|= own characters" : "|= itself") +
                   (shared ? ", shared" : ""));
      points += Sweep([&](std::uint64_t n) {
        TavString target = Str("abc");
        TavString other;
        if (shared) other = target;
        const StringState before(target);
        const bool failed = FailsAt(n, [&] {
          // Through the const reference the operand is the very object being changed, and C_str()
          // is called on a const string.
          const TavString& self = target;
          if (pointer) {
            // The pointer leads into the target's own bytes: "bc" appended to "abc" gives "abcbc".
            // The bytes must be copied before the old Rep is released, or the append would read
            // freed memory.
            target |= self.C_str() + 1;
          } else {
            target |= self;
          }
        });
        if (failed) {
          ExpectUnchanged(target, before);
        } else {
          EXPECT_EQ(Text(target), pointer ? "abcbc" : "abcabc");
        }
        if (shared) {
          // The second holder keeps the old text even though target and operand were the same
          // string.
          EXPECT_EQ(Text(other), "abc");
        }
        return failed;
      });
    }
  }
  RecordProperty("points", static_cast<int>(points));
  EXPECT_GT(points, 0U);
}

TEST(AllocationFailure, ConcatenationLeavesBothOperandsAsTheyWere) {
  std::uint64_t points = 0;
  for (const StringCase& c : kAppends) {
    for (bool pointer : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (pointer ? ", | const char*" : ", | TavString"));
      points += Sweep([&](std::uint64_t n) {
        const TavString lhs = Str(c.target);
        TavString other;
        if (c.shared) other = lhs;
        const TavString rhs = Str(c.operand);
        const StringState lhsBefore(lhs), rhsBefore(rhs);
        // The result starts with a text of its own, so a failure that reached the assignment could
        // be seen in it.
        TavString result = Str("old result");
        const StringState resultBefore(result);

        // The concatenation builds a temporary first. If that throws, the assignment never runs,
        // and the old result must still be there with its Rep and count.
        const bool failed = FailsAt(n, [&] { result = pointer ? lhs | c.operand : lhs | rhs; });
        if (failed) {
          ExpectUnchanged(lhs, lhsBefore);
          ExpectUnchanged(rhs, rhsBefore);
          ExpectUnchanged(result, resultBefore);
        } else {
          // The result may share an operand's Rep; the texts stay.
          EXPECT_EQ(Text(lhs), lhsBefore.text);
          EXPECT_EQ(Text(rhs), rhsBefore.text);
          EXPECT_EQ(Text(result), std::string(c.target) + c.operand);
        }
        return failed;
      });
    }
  }
  RecordProperty("points", static_cast<int>(points));
  EXPECT_GT(points, 0U);
}

TEST(AllocationFailure, ReserveKeepsTheStringAsItWas) {
  std::uint64_t points = 0;
  for (bool shared : {false, true}) {
    // The extra lengths ask for exactly the present three characters, for one more, and for far
    // more than a short string would have by chance.
    for (unsigned long extra : {0UL, 1UL, 100UL}) {
      SCOPED_TRACE(std::string(shared ? "shared" : "unshared") + ", length + " +
                   std::to_string(extra));
      points += Sweep([&](std::uint64_t n) {
        TavString s = Str("abc");
        TavString other;
        if (shared) other = s;
        const StringState before(s);
        // The 3 is the length of "abc", so Reserve is never asked for less than the string already
        // holds.
        const bool failed = FailsAt(n, [&] { s.Reserve(3 + extra); });
        if (failed) {
          ExpectUnchanged(s, before);
        } else {
          EXPECT_EQ(Text(s), "abc");
          // After a success the string is the sole holder, even where it was shared before, and
          // can be written in place.
          EXPECT_EQ(Peer::CountOf(s), 1);
          // The allocated length must exceed the request by at least one: an extra of 100 needs 3
          // + 100 + 1 = 104.
          EXPECT_GE(Peer::RepOf(s)->_allocLen, 3 + extra + 1);
        }
        if (shared) {
          EXPECT_EQ(Text(other), "abc");
        }
        return failed;
      });
    }
  }
  RecordProperty("points", static_cast<int>(points));
  EXPECT_GT(points, 0U);
}

// A put that has to grow the stream's buffer, and a copy of a stream: a
// failure leaves the stream with the bytes and read position it had.
TEST(AllocationFailure, GrowingOrCopyingAStreamKeepsItAsItWas) {
  std::uint64_t points = 0;
  const std::string text(100, 'x');
  // Three operations append an item to the full stream, and the last two copy it, by construction
  // and by assignment over a new stream. The text they use is made outside the sweep, so its own
  // allocation is not counted.
  const std::vector<std::function<void(TavStream&)>> ops = {
      [](TavStream& s) { s.Put(1L); },
      [&](TavStream& s) { s.Put(Str(text.c_str())); },
      [&](TavStream& s) { s.PutVarOpaque(text.data(), text.size()); },
      [](TavStream& s) { TavStream copy(s); },
      [](TavStream& s) {
        TavStream target;
        target = s;
      },
  };
  // How many number items fill a new stream's first buffer.
  std::size_t fill = 1;
  {
    TavStream probe;
    probe.Put(7L);
    const unsigned char* first = probe.Data();
    while (probe.Put(7L).Data() == first) ++fill;
  }
  for (std::size_t i = 0; i < ops.size(); ++i) {
    SCOPED_TRACE("operation #" + std::to_string(i));
    points += Sweep([&](std::uint64_t n) {
      TavStream s;
      for (std::size_t k = 0; k < fill; ++k) s.Put(7L);  // full: the next item grows the buffer
      long v = 0;
      // Reading one item moves the read position off zero, so a failure that reset it would be
      // noticed. One number item takes five bytes, hence the 5 expected below.
      s.Get(v);
      const std::vector<unsigned char> before = s.Bytes();
      const bool failed = FailsAt(n, [&] { ops[i](s); });
      if (failed) {
        // The bytes must match on failure for the copies too, where the source should not have
        // been touched at all.
        EXPECT_EQ(s.Bytes(), before);
        EXPECT_EQ(s.Tell(), 5u);
      }
      s.Put(8L);  // still usable
      return failed;
    });
  }
  RecordProperty("points", static_cast<int>(points));
  EXPECT_GT(points, 0U);
}

TEST(AllocationFailure, AssigningACharacterPointerKeepsTheStringAsItWas) {
  struct Case {
    const char* label;
    const char* start;  // null: a null string
    bool shared;
    // With ownText the assignment's source lies in the bytes that it replaces.
    bool ownText;  // assign a pointer into the string's own bytes
  };
  const Case cases[] = {
      {"null", nullptr, false, false},           {"empty", "", false, false},
      {"unshared", "abc", false, false},         {"shared", "abc", true, false},
      {"own characters", "abcdef", false, true},
  };
  std::uint64_t points = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    points += Sweep([&](std::uint64_t n) {
      TavString s = Str(c.start);
      TavString other;
      if (c.shared) other = s;
      const StringState before(s);
      // For "abcdef" the pointer two characters in reads "cdef", which must be the whole string
      // afterwards.
      const char* text = c.ownText ? s.C_str() + 2 : "new text";
      // The expected text is copied before the assignment, since `text` may point into bytes that
      // the assignment releases.
      const std::string expected = text;
      const bool failed = FailsAt(n, [&] { s = text; });
      if (failed) {
        ExpectUnchanged(s, before);
      } else {
        EXPECT_EQ(Text(s), expected);
      }
      if (c.shared) {
        EXPECT_EQ(Text(other), c.start);
      }
      return failed;
    });
  }
  RecordProperty("points", static_cast<int>(points));
  EXPECT_GT(points, 0U);
}

// ---------------------------------------------------------------------------
// Records.

template <class T>
std::uint64_t SweepCopy(const T& source, const std::function<std::string(const T&)>& form) {
  // The form is taken once from the untouched source and serves as the standard for both the copy
  // and the source afterwards.
  const std::string expected = form(source);
  return Sweep([&](std::uint64_t n) {
    const bool failed = FailsAt(n, [&] {
      // The copy is made, compared and destroyed inside the armed call. The forms pause the
      // failures while they run, so the points counted are the copy's own allocations.
      const T copy(source);
      if (form(copy) != expected) throw std::logic_error("the copy differs");
    });
    // Copying may raise the holder counts of shared strings, but what the source says must stay
    // the same.
    EXPECT_EQ(form(source), expected);
    return failed;
  });
}

TEST(AllocationFailure, CopyingEachRecordLeavesTheSourceAndLeaksNothing) {
  const TavXlateAssignmentData record = ThreePathRecord();
  TavResolvedPerson person;
  person.name = Str("Ann");
  person.assignReason = 4;
  // The forms are computed with allocations paused: they are the test's own.
  const auto dump = [](const auto& v) {
    const Paused paused;
    return tavtest::Dump(v);
  };
  const auto wire = [](const auto& v) {
    const Paused paused;
    return WireOf(v);
  };
  struct Figures {
    const char* record;
    std::uint64_t points;
  };
  // Each row runs its sweep as the array is initialised. The resolution data is compared by its
  // paths alone, as that form writes nothing else of it.
  const Figures figures[] = {
      {"path", SweepCopy<TavPath>(record.resolutionData.paths[0], dump)},
      {"activity key", SweepCopy<TavActivityKey>(record.activityKey, dump)},
      {"resolved person", SweepCopy<TavResolvedPerson>(person, dump)},
      {"resolution data", SweepCopy<TavResolutionData>(record.resolutionData,
                                                       [](const TavResolutionData& d) {
                                                         const Paused paused;
                                                         std::string out;
                                                         for (const TavPath& p : d.paths)
                                                           out += WireOf(p);
                                                         return out;
                                                       })},
      {"translate-assignment record",
       SweepCopy<TavXlateAssignmentData>(record,
                                         [&](const TavXlateAssignmentData& r) {
                                           // The pause inside `wire` ends when it returns, so the
                                           // strings added next need a pause of their own.
                                           std::string out = wire(r);
                                           const Paused paused;
                                           for (const TavString& s : r.strings) out += Text(s);
                                           return out;
                                         })},
  };
  // Copies share strings, so only the sequences allocate: the resolution data
  // its path storage, the record that and its string storage.
  EXPECT_EQ(figures[0].points, 0U);
  EXPECT_EQ(figures[1].points, 0U);
  EXPECT_EQ(figures[2].points, 0U);
  EXPECT_EQ(figures[3].points, 1U);
  EXPECT_EQ(figures[4].points, 2U);
  int total = 0;
  for (const Figures& f : figures) total += static_cast<int>(f.points);
  RecordProperty("points", total);
}

TEST(AllocationFailure, ExtractingAThreePathRecordLeavesTheSequenceAPrefixOfThePaths) {
  const TavXlateAssignmentData written = ThreePathRecord();
  const std::string capture = WireOf(written);
  std::vector<std::string> pathWires;
  for (const TavPath& p : written.resolutionData.paths) pathWires.push_back(WireOf(p));
  std::uint64_t points = 0;
  // Extraction appends to the paths already there and does not replace them: with 2 old paths and
  // 3 on the wire, success gives 5.
  for (std::size_t already : {0, 2}) {
    SCOPED_TRACE(std::to_string(already) + " paths in the record before");
    points += Sweep([&](std::uint64_t n) {
      // Each attempt reads the captured bytes from the start through a stream of its own, made
      // before the failure is armed.
      TavStream in(capture.data(), capture.size());
      TavXlateAssignmentData record;
      for (std::size_t i = 0; i < already; ++i) record.resolutionData.AddPath(Path("old", "o", 1));
      const bool failed = FailsAt(n, [&] { in >> record; });
      const auto& paths = record.resolutionData.paths;
      EXPECT_LE(paths.size(), already + pathWires.size());
      // Whatever was read before the failure must be whole and in order. With two old paths, index
      // 3 must equal the second path on the wire, as 3 - 2 = 1.
      for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(WireOf(paths[i]),
                  i < already ? WireOf(Path("old", "o", 1)) : pathWires[i - already]);
      }
      if (!failed) {
        EXPECT_EQ(paths.size(), already + pathWires.size());
      }
      // The whole record can be compared with the capture only if it began empty; otherwise its
      // wire form also holds the old paths.
      if (!failed && already == 0) {
        EXPECT_EQ(WireOf(record), capture);
      }
      (void)tavtest::Dump(record);  // a valid value, whatever was read
      return failed;
    });
  }
  RecordProperty("points", static_cast<int>(points));
  EXPECT_GT(points, 0U);
}

// Assignment over a target that holds other values, with and without room
// for the source's paths and strings: the source stays as it was, the target
// is left a valid value that dumps, and on success it equals the source.
template <class T>
std::uint64_t SweepAssignment(const T& source, const T& target,
                              const std::function<std::string(const T&)>& form) {
  const std::string expected = form(source);
  return Sweep([&](std::uint64_t n) {
    // A fresh copy of the target is used each time, because a failed assignment may leave it
    // partly changed. Only a valid value is asked of it then, not its old contents.
    T assigned = target;
    const bool failed = FailsAt(n, [&] { assigned = source; });
    EXPECT_EQ(form(source), expected);
    if (!failed) {
      EXPECT_EQ(form(assigned), expected);
    }
    (void)form(assigned);
    return failed;
  });
}

TEST(AllocationFailure, AssigningEachRecordLeavesTheSourceAndAValidTarget) {
  const TavXlateAssignmentData source = ThreePathRecord();
  TavXlateAssignmentData small;  // less room than the source needs
  small.resolutionData.AddPath(Path("old", "o", 1));
  small.activityKey.fullName = Str("old key");
  small.strings.push_back(Str("old"));
  // With five more of each, this target has 6 paths and 6 strings against the source's 3 and 2, so
  // the assignment fits the storage it has.
  TavXlateAssignmentData roomy = small;  // more room than it needs
  for (int i = 0; i < 5; ++i) {
    roomy.resolutionData.AddPath(Path("more", "m", 12));
    roomy.strings.push_back(Str("more"));
  }
  const auto wire = [](const TavXlateAssignmentData& r) {
    const Paused paused;
    std::string out = WireOf(r);
    // The separator keeps the lists "ab", "c" and "a", "bc" from giving the same text.
    for (const TavString& s : r.strings) out += "|" + Text(s);
    return out;
  };
  const auto paths = [](const TavResolutionData& d) {
    const Paused paused;
    TavXlateAssignmentData r;
    // The resolution data is written through an otherwise new record, so its levels and query type
    // are compared along with the paths.
    r.resolutionData = d;
    return WireOf(r);
  };
  const auto dump = [](const auto& v) {
    const Paused paused;
    return tavtest::Dump(v);
  };
  TavResolvedPerson person, other;
  person.name = Str("Ann");
  person.assignReason = 4;
  other.name = Str("Bob");
  std::uint64_t points = 0;
  for (const TavXlateAssignmentData* target : {&small, &roomy}) {
    SCOPED_TRACE(target == &small ? "into less room" : "into more room");
    points += SweepAssignment<TavXlateAssignmentData>(source, *target, wire);
    points +=
        SweepAssignment<TavResolutionData>(source.resolutionData, target->resolutionData, paths);
    points += SweepAssignment<TavPath>(source.resolutionData.paths[0],
                                       target->resolutionData.paths[0], dump);
    points += SweepAssignment<TavActivityKey>(source.activityKey, target->activityKey, dump);
    points += SweepAssignment<TavResolvedPerson>(person, other, dump);
  }
  // Assignment shares strings, so only the lists allocate, and only without room.
  EXPECT_EQ(points, 3U);
}

// Extraction overwrites the fields of a path or an activity key one by one:
// whatever allocation fails, the fields are the new ones up to a point and
// the old ones after it. With tracing off, only the strings read allocate.
TEST(AllocationFailure, ExtractingAPathOrAKeyOverwritesItsFieldsInOrder) {
  const TavXlateAssignmentData written = ThreePathRecord();
  const TavPath& newPath = written.resolutionData.paths[0];
  const TavActivityKey& newKey = written.activityKey;
  // The old values differ from the new in nearly all fields. The link is 2 in both, which does no
  // harm, as an equal field fits either side of the boundary.
  const TavPath oldPath = Path("old name", "old group", 1, 2, 3, 4);
  const TavActivityKey oldKey = tavtest::Key("old key", std::string(16, '\x5a'), 9, 8,
                                             std::string(16, '\x6b'), std::string(16, '\x7c'), 6);
  const auto pathFields = [](const TavPath& p) {
    const Paused paused;
    return std::vector<std::string>{
        Text(p.Name()),           Text(p.SystemGroup()),           std::to_string(p.Type()),
        std::to_string(p.Link()), std::to_string(p.ClosureType()), std::to_string(p.MemberID())};
  };
  const auto keyFields = [](const TavActivityKey& k) {
    const Paused paused;
    return std::vector<std::string>{
        Text(k.fullName),        tavtest::OidBytes(k.atid.oid),  std::to_string(k.atid.number),
        std::to_string(k.block), tavtest::OidBytes(k.biid.oid1), tavtest::OidBytes(k.biid.oid2),
        std::to_string(k.kind)};
  };
  // Whether `got` is `now` up to some field and `before` from there on.
  const auto inOrder = [](const std::vector<std::string>& got, const std::vector<std::string>& now,
                          const std::vector<std::string>& before) {
    // Takes the longest run of new fields, then requires the rest to be old. If the group's
    // allocation fails, the name is "dept" and the group still "old group": the run is 1 long and
    // the remaining five fields must be the old ones.
    std::size_t i = 0;
    while (i < got.size() && got[i] == now[i]) ++i;
    return std::equal(got.begin() + static_cast<std::ptrdiff_t>(i), got.end(),
                      before.begin() + static_cast<std::ptrdiff_t>(i));
  };
  // Reads `fresh`'s wire form over `old`, each allocation failing in turn.
  const auto sweep = [&](const auto& fresh, const auto& old, const auto& fields) {
    return Sweep([&](std::uint64_t n) {
      const std::string capture = WireOf(fresh);
      TavStream in(capture.data(), capture.size());
      // The value starts as a copy of the old one in each attempt, so the fields not reached keep
      // known contents.
      auto value = old;
      const bool failed = FailsAt(n, [&] { in >> value; });
      EXPECT_TRUE(inOrder(fields(value), fields(fresh), fields(old)));
      if (!failed) {
        EXPECT_EQ(fields(value), fields(fresh));
      }
      return failed;
    });
  };
  const std::uint64_t points =
      sweep(newPath, oldPath, pathFields) + sweep(newKey, oldKey, keyFields);
  EXPECT_EQ(points, 3U);  // the path's name and system group, the key's name
}

// The dumps write into a stream that throws on badbit, so that a failure in
// its buffer reaches the caller (a plain stream records it as badbit).
TEST(AllocationFailure, TextDumpsReachTheCallerAndLeaveTheValue) {
  const TavXlateAssignmentData record = ThreePathRecord();
  TavResolvedPerson person;
  person.name = Str("Ann");
  const std::vector<std::pair<const char*, std::function<void(std::ostream&)>>> dumps = {
      {"string", [&](std::ostream& os) { os << record.activityKey.fullName; }},
      {"path", [&](std::ostream& os) { os << record.resolutionData.paths[0]; }},
      {"activity key", [&](std::ostream& os) { os << record.activityKey; }},
      {"identifiers",
       [&](std::ostream& os) { os << record.activityKey.atid << record.activityKey.biid; }},
      {"resolved person", [&](std::ostream& os) { os << person; }},
      {"translate-assignment record", [&](std::ostream& os) { os << record; }},
  };
  const std::string recordWire = WireOf(record);
  std::uint64_t points = 0;
  for (const auto& entry : dumps) {
    const char* label = entry.first;
    const std::function<void(std::ostream&)>& dump = entry.second;
    // Each dump runs twice: into a stream that passes the failure on as an exception, and into one
    // that only records it.
    for (bool throwing : {true, false}) {
      SCOPED_TRACE(std::string(label) + (throwing ? "" : ", into a plain stream"));
      std::ostringstream reference;
      // The reference text is written before any failure is armed.
      dump(reference);
      points += Sweep([&](std::uint64_t n) {
        std::ostringstream os;
        bool failed = false;
        if (throwing) {
          // Standard output functions catch an exception from the buffer and set badbit; they pass
          // the exception on only if badbit is in this mask.
          os.exceptions(std::ios::badbit);
          failed = FailsAt(n, [&] { dump(os); });
        } else {
          // A plain stream throws nothing, so the failure is learnt from the armed counter. The
          // block ends the arming before the results are compared.
          const Armed armed(n);
          dump(os);
          failed = armed.Fired();
        }
        if (!failed) {
          EXPECT_EQ(os.str(), reference.str());
        }
        // Holds in both directions: a failed allocation must leave the stream bad, and a full dump
        // must not.
        EXPECT_EQ(os.bad(), failed) << "a failure that the stream did not record";
        EXPECT_EQ(WireOf(record), recordWire);
        return failed;
      });
    }
  }
  RecordProperty("points", static_cast<int>(points));
  EXPECT_GT(points, 0U);
}

// ---------------------------------------------------------------------------
// Traced operations: their message streams allocate.

/// A RecordingSink whose own allocations never fail.
class PausedSink : public tavtest::RecordingSink {
 public:
  void Trace(const char* file, unsigned long line, const char* function, unsigned long level,
             int category, int component, const char* message) override {
    // Recording an event allocates strings. Without the pause, the allocation chosen to fail could
    // be the sink's, and the sweep would count points that are not the operation's.
    const Paused paused;
    RecordingSink::Trace(file, line, function, level, category, component, message);
  }
  void FrameExit(const char* file, unsigned long line, const char* function) override {
    // Frames also close while an exception is passing through them, and a second exception leaving
    // a destructor at that moment would end the program.
    const Paused paused;
    RecordingSink::FrameExit(file, line, function);
  }
  void Report(TavReportKind kind, const char* condition, const char* file,
              unsigned long line) override {
    const Paused paused;
    RecordingSink::Report(kind, condition, file, line);
  }
};

// Every entry is closed by one exit of the same function, innermost first.
// When an allocation failed, the one frame whose entry report it stopped may
// close without an entry. Every message is whole.
void ExpectFramesClosedOnce(const PausedSink& sink, bool failed) {
  std::vector<std::string> open;
  int unannounced = 0;
  for (const tavtest::Event& e : sink.events) {
    if (e.kind == tavtest::Event::Trace) {
      // A message cut short by a failed allocation would match neither form, so a message stream
      // that failed must report nothing.
      EXPECT_THAT(e.message, testing::AnyOf(" >entry", testing::StartsWith("Vector size is ")));
      if (e.message == " >entry") open.push_back(e.function);
      if (e.category == 0x40) {
        EXPECT_EQ(e.message, "Vector size is 3");
      }
    } else if (e.kind == tavtest::Event::Exit) {
      // Frames are matched by function name alone. If a path's entry fails inside the record's
      // operator`<<', the path's exit closes the record's entry of the same name and the record's
      // exit finds none, which still makes one unannounced exit.
      if (!open.empty() && open.back() == e.function) {
        open.pop_back();
      } else {
        ++unannounced;
      }
    }
  }
  EXPECT_TRUE(open.empty()) << open.size() << " frames did not close";
  // Only one allocation fails in an attempt, so it can stop one entry report at most; without a
  // failure each exit needs its entry.
  EXPECT_LE(unannounced, failed ? 1 : 0);
}

TEST(AllocationFailure, TracedOperationsCloseEveryFrameOnceAndReportWholeMessages) {
  const TavXlateAssignmentData source = ThreePathRecord();
  const std::string capture = WireOf(source);
  struct Op {
    const char* label;
    std::function<void(TavXlateAssignmentData&)> run;
  };
  const Op ops[] = {
      {"Reset", [](TavXlateAssignmentData& r) { r.Reset(); }},
      {"Get",
       [](TavXlateAssignmentData& r) {
         TavString name;
         r.Get(name);
       }},
      {"insertion",
       [](TavXlateAssignmentData& r) {
         TavStream s;
         s << r;
       }},
      {"extraction",
       [&](TavXlateAssignmentData&) {
         // Extraction reads the captured bytes into a new record of its own and leaves the one
         // passed in alone.
         TavStream in(capture.data(), capture.size());
         TavXlateAssignmentData r;
         in >> r;
       }},
      {"dump",
       [](TavXlateAssignmentData& r) {
         std::ostringstream os;
         // A plain stream would keep the failure to itself, and the sweep would take the attempt
         // for a success.
         os.exceptions(std::ios::badbit);
         os << r;
       }},
  };
  const tavtest::ScopedTrace trace = tavtest::ScopedTrace::All();
  std::uint64_t points = 0;
  for (const Op& op : ops) {
    SCOPED_TRACE(op.label);
    points += Sweep([&](std::uint64_t n) {
      // Operations such as Reset change the record, so each attempt works on a fresh copy. It is
      // made before the sink, and its copying is not among the events checked.
      TavXlateAssignmentData record = source;
      bool failed = false;
      {
        PausedSink sink;
        failed = FailsAt(n, [&] { op.run(record); });
        // The frames are checked before the dump that follows, whose own entries and exits would
        // otherwise be among them.
        ExpectFramesClosedOnce(sink, failed);
        (void)tavtest::Dump(record);
      }
      return failed;
    });
  }
  RecordProperty("points", static_cast<int>(points));
  EXPECT_GT(points, 0U);
}

}  // namespace
