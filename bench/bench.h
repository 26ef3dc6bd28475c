// Shared pieces of the benchmark suite: fixtures, the allocation and page
// fault counters, the peers' forms of the record and the figures the summary
// reads.
#ifndef TAVIX_BENCH_H
#define TAVIX_BENCH_H

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavixres.h"

namespace bench {

// ---- Allocation and page fault counters (counters.cpp) --------------------

/// Calls of the global operator new since the program started.
std::uint64_t Allocations() noexcept;

/// Minor page faults of the process since it started (getrusage): the first
/// touches of memory that the kernel maps in on demand.
std::uint64_t MinorFaults() noexcept;

/// Counts what `read` counts during a timed loop and reports it per
/// iteration as the counter `name` next to the time.
class CountScope {
 public:
  CountScope(benchmark::State& state, const char* name, std::uint64_t (*read)() noexcept)
      : _state(state), _name(name), _read(read), _before(read()) {}
  ~CountScope() {
    _state.counters[_name] = benchmark::Counter(static_cast<double>(_read() - _before),
                                                benchmark::Counter::kAvgIterations);
  }
  CountScope(const CountScope&) = delete;
  CountScope& operator=(const CountScope&) = delete;

 private:
  benchmark::State& _state;
  const char* _name;
  std::uint64_t (*_read)() noexcept;
  std::uint64_t _before;
};

/// Allocations per iteration, as "allocs".
class AllocScope : public CountScope {
 public:
  explicit AllocScope(benchmark::State& state) : CountScope(state, "allocs", Allocations) {}
};

/// Minor page faults per iteration, as "faults". Built before an AllocScope
/// it is destroyed after it, so that the allocation that stores its counter
/// falls outside the allocations counted.
class FaultScope : public CountScope {
 public:
  explicit FaultScope(benchmark::State& state) : CountScope(state, "faults", MinorFaults) {}
};

// ---- Fixtures (fixtures.cpp) -----------------------------------------------

/// A translate-assignment record with `paths` paths: names of 8 to 24
/// characters, every field set, an activity key with a 40-character name.
/// With `emptyNames` every string is empty.
TavXlateAssignmentData MakeRecord(std::size_t paths, bool emptyNames = false);

/// The named fixtures, built once: "S" (3 paths), "M" (100 paths), "N" (no
/// paths, empty names), or the scaling record with `n` paths.
const TavXlateAssignmentData& Fixture(const std::string& name);
const TavXlateAssignmentData& ScalingFixture(std::size_t paths);

/// Whether two records agree on everything the wire carries.
bool SameOnWire(const TavXlateAssignmentData& a, const TavXlateAssignmentData& b);

/// Why the record does not come back from its encoding whole, or nullptr.
const char* RoundTripFault(const TavXlateAssignmentData& record);

/// Items that the record's wire form holds: 13 plus 6 per path.
std::size_t WireItems(const TavXlateAssignmentData& record);

/// Allocations a decode into an empty path list makes: one per string item
/// (the stand-in stream gives every string, empty ones too, its own
/// representation) plus one per growth step of the path list, unless the
/// list's storage is kept (`fresh` false).
std::size_t ExpectedDecodeAllocations(const TavXlateAssignmentData& record, bool fresh);

/// The record's encoding on a new stream.
TavStream Encoded(const TavXlateAssignmentData& record);

/// Reports one record of `bytes` bytes per iteration, and its wire items.
void SetPerRecord(benchmark::State& state, const TavXlateAssignmentData& record, std::size_t bytes);

/// Times an operation of floor_ops.h or record_ops.h, built on `record` and
/// `args`, once its Fault() finds nothing: the allocations of a pass are
/// counted, and its page faults too when `faults`.
template <class Op, class... Args>
void TimeOp(benchmark::State& state, bool faults, const TavXlateAssignmentData& record,
            Args... args) {
  Op op(record, args...);
  if (const char* fault = op.Fault()) {
    state.SkipWithError(fault);
    return;
  }
  {
    std::optional<FaultScope> pageFaults;
    if (faults) pageFaults.emplace(state);
    AllocScope allocs(state);
    for (auto _ : state) op.Run();
  }
  SetPerRecord(state, record, op.Bytes());
}

/// An OID made of the 16 bytes at `bytes`.
TavOID MakeOid(const unsigned char* bytes);
/// The 16 bytes of an OID.
std::string OidBytes(const TavOID& oid);

// ---- Peers' forms (peer_forms.cpp) ----------------------------------------------

/// The same content as a protobuf message: `tavbench::XlateAssignment`
/// (string fields) or `tavbench::XlateAssignmentBytes` (bytes fields), of
/// record_proto3.pb.h, or `tavbench::XlateAssignment2` (proto2), of
/// record_proto2.pb.h; all three write the same bytes.
template <class Message>
Message ToProto(const TavXlateAssignmentData& record);

/// The same content as a plain struct, for cereal.
struct PlainPath {
  std::string name;
  std::string systemGroup;
  std::int32_t type = 0;
  std::int32_t link = 0;
  std::int32_t closureType = 0;
  std::uint32_t memberID = 0;

  template <class Archive>
  void serialize(Archive& ar) {
    ar(name, systemGroup, type, link, closureType, memberID);
  }
};

struct PlainActivityKey {
  std::string fullName;
  std::array<unsigned char, 16> atidOid{};
  std::int32_t atidNumber = 0;
  std::int32_t block = 0;
  std::array<unsigned char, 16> biidOid1{};
  std::array<unsigned char, 16> biidOid2{};
  std::int32_t kind = 0;

  template <class Archive>
  void serialize(Archive& ar) {
    ar(fullName, atidOid, atidNumber, block, biidOid1, biidOid2, kind);
  }
};

struct PlainRecord {
  std::uint32_t qType = 0;
  std::vector<PlainPath> paths;
  std::int16_t lowerLevel = 0;
  std::int16_t upperLevel = 0;
  std::uint32_t lowerLevelMember = 0;
  std::uint32_t upperLevelMember = 0;
  PlainActivityKey activityKey;

  template <class Archive>
  void serialize(Archive& ar) {
    ar(qType, paths, lowerLevel, upperLevel, lowerLevelMember, upperLevelMember, activityKey);
  }
};

PlainRecord ToPlain(const TavXlateAssignmentData& record);
bool operator==(const PlainRecord& a, const PlainRecord& b);

/// Bytes of the record's encoding in each form (peer_bench.cpp).
struct WireSizes {
  std::size_t tavixres;
  std::size_t protobuf;
  std::size_t cereal;
};
WireSizes MeasureWireSizes(const TavXlateAssignmentData& record);

}  // namespace bench

#endif  // TAVIX_BENCH_H
