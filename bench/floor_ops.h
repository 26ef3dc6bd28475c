// The floors' operations, each one pass of its benchmark's timed loop
// (floor_bench.cpp), shared with tavix_count (count_floors.cpp), which counts
// their instructions. Each is built on a record, says by Fault() whether it
// does what it stands for, and runs once by Run().
//
// Include this header only in sources built with -fno-plt, as the libraries
// are (bench/CMakeLists.txt): each kernel call here must be the call that
// libtavixres makes, an indirect call through the GOT.
#ifndef TAVIX_BENCH_FLOOR_OPS_H
#define TAVIX_BENCH_FLOOR_OPS_H

#include <cstddef>
#include <string>
#include <vector>

#include "bench.h"
#include "prescribed_floor.h"

namespace bench {

/// The record's items taken out of it, for the encode floors.
inline PrescribedItems ItemsOf(const TavXlateAssignmentData& record) {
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

/// The encode floor: the record's items as bare kernel calls into a reused
/// stream, with no record operator, frame, adapter or accessor between: the
/// values are taken out of the record beforehand, as the decode floor reads
/// into kept targets.
class FloorEncodeOp {
 public:
  explicit FloorEncodeOp(const TavXlateAssignmentData& record)
      : _items(ItemsOf(record)), _s(Encoded(record)), _expected(_s.Bytes()) {
    _s.Clear();
    Put();
  }

  const char* Fault() const {
    return _s.Bytes() == _expected ? nullptr : "the bare items differ from the record's encoding";
  }

  void Run() {
    _s.Clear();
    Put();
    benchmark::DoNotOptimize(_s.Data());
  }

  /// Bytes of the record's encoding.
  std::size_t Bytes() const { return _expected.size(); }

 private:
  void Put() {
    const PrescribedItems& i = _items;
    _s.Put(i.qType).Put(_count);
    for (const PrescribedItems::Path& p : i.paths) {
      _s.Put(p.name).Put(p.systemGroup).Put(p.type).Put(p.link).Put(p.closure).Put(p.member);
    }
    _s.Put(i.levels[0]).Put(i.levels[1]).Put(i.levels[2]).Put(i.levels[3]);
    _s.Put(i.fullName).PutVarOpaque(i.atid, 16).Put(i.atidNumber);
    _s.Put(i.block).PutVarOpaque(i.biid1, 16);
    _s.PutVarOpaque(i.biid2, 16).Put(i.kind);
  }

  const PrescribedItems _items;
  const long _count = static_cast<long>(_items.paths.size());  // taken out too
  TavStream _s;  // its buffer has the record's room from the start
  const std::vector<unsigned char> _expected;
};

/// The same for reading: the record's items read by bare kernel calls into
/// kept targets. Each string read still allocates its representation.
class FloorDecodeOp {
 public:
  explicit FloorDecodeOp(const TavXlateAssignmentData& record)
      : _name(record.activityKey.fullName),
        _paths(record.resolutionData.paths.size()),
        _s(Encoded(record)),
        _strings(2 * _paths + 1) {
    Get();
  }

  const char* Fault() const {
    return _s.Tell() == _s.Size() && _strings[2 * _paths] == _name
               ? nullptr
               : "the bare reads do not walk the record's encoding";
  }

  void Run() {
    _s.Rewind();
    Get();
    benchmark::DoNotOptimize(&_number);
  }

  /// Bytes of the record's encoding.
  std::size_t Bytes() const { return _s.Size(); }

 private:
  void Get() {
    _s.Get(_number).Get(_number);
    for (std::size_t i = 0; i < _paths; ++i) {
      _s.Get(_strings[2 * i])
          .Get(_strings[2 * i + 1])
          .Get(_number)
          .Get(_number)
          .Get(_number)
          .Get(_number);
    }
    _s.Get(_number).Get(_number).Get(_number).Get(_number).Get(_strings[2 * _paths]);
    _s.GetVarOpaque(_oid, sizeof(_oid));
    _s.Get(_number).Get(_number);
    _s.GetVarOpaque(_oid, sizeof(_oid));
    _s.GetVarOpaque(_oid, sizeof(_oid));
    _s.Get(_number);
  }

  const TavString& _name;
  const std::size_t _paths;
  TavStream _s;
  std::vector<TavString> _strings;  // each path's two, then the activity's name
  long _number = 0;
  char _oid[16] = {};
};

/// What the rules prescribe for an encode (prescribed_floor.h): the bare items, a
/// closed frame per traced operation and a sharing copy of each string put.
class PrescribedEncodeOp {
 public:
  explicit PrescribedEncodeOp(const TavXlateAssignmentData& record)
      : _items(ItemsOf(record)), _s(Encoded(record)), _expected(_s.Bytes()) {
    _s.Clear();
    PrescribedEncode(_s, _items);
  }

  const char* Fault() const {
    return _s.Bytes() == _expected ? nullptr
                                   : "the prescribed items differ from the record's encoding";
  }

  void Run() {
    _s.Clear();
    PrescribedEncode(_s, _items);
    benchmark::DoNotOptimize(_s.Data());
  }

  /// Bytes of the record's encoding.
  std::size_t Bytes() const { return _expected.size(); }

 private:
  const PrescribedItems _items;
  TavStream _s;  // its buffer has the record's room from the start
  const std::vector<unsigned char> _expected;
};

/// What the rules prescribe for a decode: the bare reads, a frame per traced
/// operation, a path list grown by its rule, a temporary per path. A fresh
/// decode reads into a new record destroyed in the pass, as tavixres's fresh
/// decode is timed; the other into a kept record, after the reset's own work.
class PrescribedDecodeOp {
 public:
  PrescribedDecodeOp(const TavXlateAssignmentData& record, bool fresh)
      : _paths(record.resolutionData.paths.size()), _fresh(fresh), _s(Encoded(record)) {
    Read(_kept);
  }

  const char* Fault() const {
    return _s.Tell() == _s.Size() && _kept.resolutionData.paths.size() == _paths
               ? nullptr
               : "the prescribed reads do not walk the record's encoding";
  }

  void Run() {
    if (_fresh) {
      TavXlateAssignmentData target;
      Read(target);
      benchmark::DoNotOptimize(&target);
    } else {
      Read(_kept);
      benchmark::DoNotOptimize(&_kept);
    }
  }

  /// Bytes of the record's encoding.
  std::size_t Bytes() const { return _s.Size(); }

 private:
  void Read(TavXlateAssignmentData& target) {
    _s.Rewind();
    _fresh ? PrescribedDecode(_s, target) : PrescribedDecodeReset(_s, target);
  }

  const std::size_t _paths;
  const bool _fresh;
  TavStream _s;
  TavXlateAssignmentData _kept;
};

}  // namespace bench

#endif  // TAVIX_BENCH_FLOOR_OPS_H
