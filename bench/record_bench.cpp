// tavixres's own operations on the translate-assignment record: encode,
// decode, copy and text dump, on the fixtures and across the scaling series.
#include <sstream>

#include "bench.h"

namespace bench {
namespace {

TavStream Encoded(const TavXlateAssignmentData& record) {
  TavStream s;
  s << record;
  return s;
}

// Each operation is checked once for a correct round trip before it is timed.
bool RoundTrips(const TavXlateAssignmentData& record, benchmark::State& state) {
  TavStream s = Encoded(record);
  TavXlateAssignmentData back;
  s >> back;
  if (!SameOnWire(record, back) || s.Tell() != s.Size()) {
    state.SkipWithError("round trip does not reproduce the record");
    return false;
  }
  return true;
}

void SetPerRecord(benchmark::State& state, const TavXlateAssignmentData& record,
                  std::size_t bytes) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["items"] = static_cast<double>(WireItems(record));
}

void EncodeFresh(benchmark::State& state, const TavXlateAssignmentData& record) {
  if (!RoundTrips(record, state)) return;
  const std::size_t bytes = Encoded(record).Size();
  {
    AllocScope allocs(state);
    for (auto _ : state) {
      TavStream s;
      s << record;
      benchmark::DoNotOptimize(s.Data());
    }
  }
  SetPerRecord(state, record, bytes);
}

void EncodeReused(benchmark::State& state, const TavXlateAssignmentData& record) {
  if (!RoundTrips(record, state)) return;
  TavStream s = Encoded(record);  // its buffer already has the room
  const std::size_t bytes = s.Size();
  {
    AllocScope allocs(state);
    for (auto _ : state) {
      s.Clear();
      s << record;
      benchmark::DoNotOptimize(s.Data());
    }
  }
  SetPerRecord(state, record, bytes);
}

void DecodeFresh(benchmark::State& state, const TavXlateAssignmentData& record) {
  if (!RoundTrips(record, state)) return;
  TavStream s = Encoded(record);
  {
    AllocScope allocs(state);
    for (auto _ : state) {
      s.Rewind();
      TavXlateAssignmentData target;
      s >> target;
      benchmark::DoNotOptimize(&target);
    }
  }
  state.counters["allocs_expected"] = static_cast<double>(ExpectedDecodeAllocations(record, true));
  SetPerRecord(state, record, s.Size());
}

// The target is Reset before each read: its path storage is kept. The reset
// itself is timed, as protobuf's reused message clears itself inside its parse.
void DecodeReset(benchmark::State& state, const TavXlateAssignmentData& record) {
  if (!RoundTrips(record, state)) return;
  TavStream s = Encoded(record);
  TavXlateAssignmentData target;
  s >> target;
  {
    AllocScope allocs(state);
    for (auto _ : state) {
      s.Rewind();
      target.Reset();
      s >> target;
      benchmark::DoNotOptimize(&target);
    }
  }
  // The reset gives the activity key an empty name of its own: one more.
  state.counters["allocs_expected"] =
      static_cast<double>(ExpectedDecodeAllocations(record, false) + 1);
  SetPerRecord(state, record, s.Size());
}

void Copy(benchmark::State& state, const TavXlateAssignmentData& record) {
  const TavXlateAssignmentData check(record);
  if (!SameOnWire(record, check)) {
    state.SkipWithError("the copy differs");
    return;
  }
  {
    AllocScope allocs(state);
    for (auto _ : state) {
      TavXlateAssignmentData copy(record);
      benchmark::DoNotOptimize(&copy);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void Dump(benchmark::State& state, const TavXlateAssignmentData& record) {
  std::ostringstream os;
  os << record;
  if (os.str().rfind("with qtype: 0000001a, vector size of paths: ", 0) != 0) {
    state.SkipWithError("unexpected dump");
    return;
  }
  {
    AllocScope allocs(state);
    for (auto _ : state) {
      os.str(std::string());
      os << record;
      benchmark::DoNotOptimize(&os);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * os.str().size()));
}

// The floor within the interface: the record's items as bare kernel calls
// from here, with no record operator, frame, adapter or accessor between:
// the values are taken out of the record beforehand, as the decode floor
// reads into kept targets.
void FloorEncode(benchmark::State& state, const TavXlateAssignmentData& record) {
  const TavResolutionData& data = record.resolutionData;
  const TavActivityKey& key = record.activityKey;
  TavStream s = Encoded(record);
  const std::vector<unsigned char> expected = s.Bytes();
  const std::string atid = OidBytes(key.atid.oid);
  const std::string biid1 = OidBytes(key.biid.oid1);
  const std::string biid2 = OidBytes(key.biid.oid2);
  struct PathItems {
    TavString name, systemGroup;
    long type, link, closure, member;
  };
  std::vector<PathItems> paths;
  for (const TavPath& p : data.paths) {
    paths.push_back({p.Name(), p.SystemGroup(), static_cast<long>(p.Type()),
                     static_cast<long>(p.Link()), static_cast<long>(p.ClosureType()),
                     static_cast<long>(p.MemberID())});
  }
  const long head[] = {static_cast<long>(data.qType), static_cast<long>(paths.size())};
  const long levels[] = {data.lowerLevel, data.upperLevel, static_cast<long>(data.lowerLevelMember),
                         static_cast<long>(data.upperLevelMember)};
  const long atidNumber = key.atid.number, block = key.block, kind = key.kind;
  auto put = [&] {
    s.Put(head[0]).Put(head[1]);
    for (const PathItems& p : paths) {
      s.Put(p.name).Put(p.systemGroup).Put(p.type).Put(p.link).Put(p.closure).Put(p.member);
    }
    s.Put(levels[0]).Put(levels[1]).Put(levels[2]).Put(levels[3]);
    s.Put(key.fullName).PutVarOpaque(atid.data(), 16).Put(atidNumber);
    s.Put(block).PutVarOpaque(biid1.data(), 16);
    s.PutVarOpaque(biid2.data(), 16).Put(kind);
  };
  s.Clear();
  put();
  if (s.Bytes() != expected) {
    state.SkipWithError("the bare items differ from the record's encoding");
    return;
  }
  {
    AllocScope allocs(state);
    for (auto _ : state) {
      s.Clear();
      put();
      benchmark::DoNotOptimize(s.Data());
    }
  }
  SetPerRecord(state, record, expected.size());
}

// The same for reading: the record's items read by bare kernel calls into
// kept targets. Each string read still allocates its representation.
void FloorDecode(benchmark::State& state, const TavXlateAssignmentData& record) {
  const std::size_t paths = record.resolutionData.paths.size();
  TavStream s = Encoded(record);
  std::vector<TavString> strings(2 * paths + 1);
  long number = 0;
  char oid[16];
  auto get = [&] {
    s.Get(number).Get(number);
    for (std::size_t i = 0; i < paths; ++i) {
      s.Get(strings[2 * i]).Get(strings[2 * i + 1]).Get(number).Get(number).Get(number).Get(number);
    }
    s.Get(number).Get(number).Get(number).Get(number).Get(strings[2 * paths]);
    s.GetVarOpaque(oid, sizeof(oid));
    s.Get(number).Get(number);
    s.GetVarOpaque(oid, sizeof(oid));
    s.GetVarOpaque(oid, sizeof(oid));
    s.Get(number);
  };
  get();
  if (s.Tell() != s.Size() || !(strings[2 * paths] == record.activityKey.fullName)) {
    state.SkipWithError("the bare reads do not walk the record's encoding");
    return;
  }
  {
    AllocScope allocs(state);
    for (auto _ : state) {
      s.Rewind();
      get();
      benchmark::DoNotOptimize(&number);
    }
  }
  SetPerRecord(state, record, s.Size());
}

// The scaling series: the same operations per path count.
void Scaled(benchmark::State& state, void (*op)(benchmark::State&, const TavXlateAssignmentData&)) {
  const auto paths = static_cast<std::size_t>(state.range(0));
  op(state, ScalingFixture(paths));
  state.counters["paths"] = static_cast<double>(paths);
}

using Op = void (*)(benchmark::State&, const TavXlateAssignmentData&);

const bool kRegistered = [] {
  struct Named {
    const char* name;
    Op op;
  };
  const Named ops[] = {{"encode_fresh", EncodeFresh},
                       {"encode_reused", EncodeReused},
                       {"decode_fresh", DecodeFresh},
                       {"decode_reset", DecodeReset},
                       {"copy", Copy},
                       {"dump", Dump}};
  for (const char* fixture : {"S", "M", "N"}) {
    for (const Named& op : ops) {
      const std::string name = std::string("tavixres/") + op.name + "/" + fixture;
      const std::string which = fixture;
      benchmark::RegisterBenchmark(name.c_str(), [which, op = op.op](benchmark::State& state) {
        op(state, Fixture(which));
      });
    }
  }
  for (const char* fixture : {"S", "M", "N"}) {
    const std::string which = fixture;
    benchmark::RegisterBenchmark(
        (std::string("floor/encode_items/") + fixture).c_str(),
        [which](benchmark::State& state) { FloorEncode(state, Fixture(which)); });
    benchmark::RegisterBenchmark(
        (std::string("floor/decode_items/") + fixture).c_str(),
        [which](benchmark::State& state) { FloorDecode(state, Fixture(which)); });
  }
  for (const Named& op : ops) {
    if (std::string(op.name) == "copy" || std::string(op.name) == "dump") continue;
    const std::string name = std::string("tavixres/scaling/") + op.name;
    benchmark::RegisterBenchmark(name.c_str(), Scaled, op.op)
        ->RangeMultiplier(10)
        ->Range(1, 100000);
  }
  return true;
}();

}  // namespace
}  // namespace bench
