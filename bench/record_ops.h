// tavixres's own operations on a record, each one pass of its benchmark's
// timed loop (record_bench.cpp), shared with tavix_count (count_main.cpp), which
// counts their instructions. Each is built on a record, says by Fault()
// whether it does what it stands for, and runs once by Run(). They call the
// libraries as any program does, through its PLT.
#ifndef TAVIX_BENCH_RECORD_OPS_H
#define TAVIX_BENCH_RECORD_OPS_H

#include <cstddef>
#include <sstream>
#include <string>

#include "bench.h"

namespace bench {

/// What the encode and the decodes hold: the record and a stream with its
/// encoding, to read, or to write again into a buffer that has the room.
class StreamOp {
 public:
  /// Whether the record comes back from its encoding; an operation with a
  /// check of its own hides this one.
  const char* Fault() const { return RoundTripFault(_record); }

  /// Bytes of the record's encoding.
  std::size_t Bytes() const { return _s.Size(); }

 protected:
  explicit StreamOp(const TavXlateAssignmentData& record) : _record(record), _s(Encoded(record)) {}

  const TavXlateAssignmentData& _record;
  TavStream _s;
};

/// Encode into a stream whose buffer already has the room.
class EncodeReusedOp : public StreamOp {
 public:
  explicit EncodeReusedOp(const TavXlateAssignmentData& record) : StreamOp(record) {}

  void Run() {
    _s.Clear();
    _s << _record;
    benchmark::DoNotOptimize(_s.Data());
  }
};

/// Decode into a new record, destroyed in the pass.
class DecodeFreshOp : public StreamOp {
 public:
  explicit DecodeFreshOp(const TavXlateAssignmentData& record) : StreamOp(record) {}

  void Run() {
    _s.Rewind();
    TavXlateAssignmentData target;
    _s >> target;
    benchmark::DoNotOptimize(&target);
  }
};

/// Decode into a kept record, Reset before each read: its path storage is
/// kept. The reset itself is timed, as protobuf's reused message clears
/// itself inside its parse. The round trip is checked as timed: into a
/// record that has been read and Reset, which must come out as the record
/// and not as two of its reads.
class DecodeResetOp : public StreamOp {
 public:
  explicit DecodeResetOp(const TavXlateAssignmentData& record) : StreamOp(record) {
    _s >> _target;
    Run();
  }

  const char* Fault() const {
    return SameOnWire(_record, _target) && _s.Tell() == _s.Size()
               ? nullptr
               : "a read after Reset does not reproduce the record";
  }

  void Run() {
    _s.Rewind();
    _target.Reset();
    _s >> _target;
    benchmark::DoNotOptimize(&_target);
  }

 private:
  TavXlateAssignmentData _target;
};

/// The record's text dump into a reused string stream.
class DumpOp {
 public:
  explicit DumpOp(const TavXlateAssignmentData& record) : _record(record) { _os << record; }

  const char* Fault() const {
    return _os.str().rfind("with qtype: 0000001a, vector size of paths: ", 0) == 0
               ? nullptr
               : "unexpected dump";
  }

  void Run() {
    _os.str(std::string());
    _os << _record;
    benchmark::DoNotOptimize(&_os);
  }

  /// Bytes of the dump.
  std::size_t Bytes() const { return _os.str().size(); }

 private:
  const TavXlateAssignmentData& _record;
  std::ostringstream _os;
};

}  // namespace bench

#endif  // TAVIX_BENCH_RECORD_OPS_H
