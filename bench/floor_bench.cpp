// The floors within the interface: the record's items as bare kernel calls.
//
// This file is built with -fno-plt, as the libraries are: each call of a
// kernel primitive here is an indirect call through the GOT, the very call
// that libtavixres makes, so a floor and the record operation it bounds pay
// the same price per call (bench/CMakeLists.txt).
#include "bench.h"
#include "prescribed.h"

namespace bench {
namespace {

// The encode floor: the record's items as bare kernel calls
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

// The record's items taken out of it, for the prescribed encode.
PrescribedItems ItemsOf(const TavXlateAssignmentData& record) {
  const TavResolutionData& data = record.resolutionData;
  const TavActivityKey& key = record.activityKey;
  PrescribedItems items;
  items.qType = static_cast<long>(data.qType);
  for (const TavPath& p : data.paths) {
    items.paths.push_back({p.Name(), p.SystemGroup(), static_cast<long>(p.Type()),
                           static_cast<long>(p.Link()), static_cast<long>(p.ClosureType()),
                           static_cast<long>(p.MemberID())});
  }
  items.levels[0] = data.lowerLevel;
  items.levels[1] = data.upperLevel;
  items.levels[2] = static_cast<long>(data.lowerLevelMember);
  items.levels[3] = static_cast<long>(data.upperLevelMember);
  items.fullName = key.fullName;
  OidBytes(key.atid.oid).copy(items.atid, 16);
  items.atidNumber = key.atid.number;
  items.block = key.block;
  OidBytes(key.biid.oid1).copy(items.biid1, 16);
  OidBytes(key.biid.oid2).copy(items.biid2, 16);
  items.kind = key.kind;
  return items;
}

// What the rules prescribe for an encode (prescribed.h): the bare items, a
// closed frame per traced operation and a sharing copy of each string put.
void PrescribedEncodeBench(benchmark::State& state, const TavXlateAssignmentData& record) {
  const PrescribedItems items = ItemsOf(record);
  TavStream s = Encoded(record);
  const std::vector<unsigned char> expected = s.Bytes();
  s.Clear();
  PrescribedEncode(s, items);
  if (s.Bytes() != expected) {
    state.SkipWithError("the prescribed items differ from the record's encoding");
    return;
  }
  {
    AllocScope allocs(state);
    for (auto _ : state) {
      s.Clear();
      PrescribedEncode(s, items);
      benchmark::DoNotOptimize(s.Data());
    }
  }
  SetPerRecord(state, record, expected.size());
}

// What the rules prescribe for a decode: the bare reads, a frame per traced
// operation, a path list grown by its rule, a temporary per path. A fresh
// decode reads into a new record destroyed in the loop, as tavixres's fresh
// decode is timed; the other into a kept record, after the reset's own work.
void PrescribedDecodeBench(benchmark::State& state, const TavXlateAssignmentData& record,
                           bool fresh) {
  TavStream s = Encoded(record);
  TavXlateAssignmentData kept;
  auto read = [&](TavXlateAssignmentData& target) {
    s.Rewind();
    fresh ? PrescribedDecode(s, target) : PrescribedDecodeReset(s, target);
  };
  read(kept);
  if (s.Tell() != s.Size() ||
      kept.resolutionData.paths.size() != record.resolutionData.paths.size()) {
    state.SkipWithError("the prescribed reads do not walk the record's encoding");
    return;
  }
  {
    AllocScope allocs(state);
    for (auto _ : state) {
      if (fresh) {
        TavXlateAssignmentData target;
        read(target);
        benchmark::DoNotOptimize(&target);
      } else {
        read(kept);
        benchmark::DoNotOptimize(&kept);
      }
    }
  }
  SetPerRecord(state, record, s.Size());
}

const bool kRegistered = [] {
  for (const char* fixture : {"S", "M", "N"}) {
    const std::string which = fixture;
    benchmark::RegisterBenchmark(
        (std::string("floor/encode_items/") + fixture).c_str(),
        [which](benchmark::State& state) { FloorEncode(state, Fixture(which)); });
    benchmark::RegisterBenchmark(
        (std::string("floor/decode_items/") + fixture).c_str(),
        [which](benchmark::State& state) { FloorDecode(state, Fixture(which)); });
    benchmark::RegisterBenchmark(
        (std::string("prescribed/encode/") + fixture).c_str(),
        [which](benchmark::State& state) { PrescribedEncodeBench(state, Fixture(which)); });
    benchmark::RegisterBenchmark(
        (std::string("prescribed/decode_fresh/") + fixture).c_str(),
        [which](benchmark::State& state) { PrescribedDecodeBench(state, Fixture(which), true); });
    benchmark::RegisterBenchmark(
        (std::string("prescribed/decode_reset/") + fixture).c_str(),
        [which](benchmark::State& state) { PrescribedDecodeBench(state, Fixture(which), false); });
  }
  return true;
}();

}  // namespace
}  // namespace bench
