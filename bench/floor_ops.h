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
#include "prescribed.h"

namespace bench {

/// The encode floor: the record's items as bare kernel calls into a reused
/// stream, with no record operator, frame, adapter or accessor between: the
/// values are taken out of the record beforehand, as the decode floor reads
/// into kept targets.
class FloorEncodeOp {
 public:
  explicit FloorEncodeOp(const TavXlateAssignmentData& record)
      : _key(record.activityKey),
        _s(Encoded(record)),
        _expected(_s.Bytes()),
        _atid(OidBytes(_key.atid.oid)),
        _biid1(OidBytes(_key.biid.oid1)),
        _biid2(OidBytes(_key.biid.oid2)),
        _atidNumber(_key.atid.number),
        _block(_key.block),
        _kind(_key.kind) {
    const TavResolutionData& data = record.resolutionData;
    for (const TavPath& p : data.paths) {
      _paths.push_back({p.Name(), p.SystemGroup(), static_cast<long>(p.Type()),
                        static_cast<long>(p.Link()), static_cast<long>(p.ClosureType()),
                        static_cast<long>(p.MemberID())});
    }
    _head[0] = static_cast<long>(data.qType);
    _head[1] = static_cast<long>(_paths.size());
    _levels[0] = data.lowerLevel;
    _levels[1] = data.upperLevel;
    _levels[2] = static_cast<long>(data.lowerLevelMember);
    _levels[3] = static_cast<long>(data.upperLevelMember);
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
  struct PathItems {
    TavString name, systemGroup;
    long type, link, closure, member;
  };

  void Put() {
    _s.Put(_head[0]).Put(_head[1]);
    for (const PathItems& p : _paths) {
      _s.Put(p.name).Put(p.systemGroup).Put(p.type).Put(p.link).Put(p.closure).Put(p.member);
    }
    _s.Put(_levels[0]).Put(_levels[1]).Put(_levels[2]).Put(_levels[3]);
    _s.Put(_key.fullName).PutVarOpaque(_atid.data(), 16).Put(_atidNumber);
    _s.Put(_block).PutVarOpaque(_biid1.data(), 16);
    _s.PutVarOpaque(_biid2.data(), 16).Put(_kind);
  }

  const TavActivityKey& _key;
  TavStream _s;  // its buffer has the record's room from the start
  const std::vector<unsigned char> _expected;
  const std::string _atid, _biid1, _biid2;
  std::vector<PathItems> _paths;
  long _head[2] = {};
  long _levels[4] = {};
  const long _atidNumber, _block, _kind;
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

/// The record's items taken out of it, for the prescribed encode.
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

/// What the rules prescribe for an encode (prescribed.h): the bare items, a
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
