// The peers on the same content: protobuf in its three message forms, cereal's
// binary archive and memcpy of as many bytes as tavixres's encoding.
#include <google/protobuf/arena.h>
#include <cereal/archives/binary.hpp>
#include <cereal/types/array.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>

#include "bench.h"
#include "record_proto2.pb.h"
#include "record_proto3.pb.h"

namespace bench {
namespace {

std::size_t TavixresBytes(const TavXlateAssignmentData& record) {
  TavStream s;
  s << record;
  return s.Size();
}

// ---- protobuf ----------------------------------------------------------

// Each benchmark runs on the three forms of the message: `Message` is
// tavbench::XlateAssignment (proto3, string fields, checked as UTF-8 on
// parse), tavbench::XlateAssignmentBytes (proto3, bytes fields, unchecked)
// or tavbench::XlateAssignment2 (proto2, unchecked), all on the same wire.

template <class Message>
void ProtobufEncode(benchmark::State& state, const TavXlateAssignmentData& record) {
  const Message message = ToProto<Message>(record);
  std::vector<char> buffer(message.ByteSizeLong() + 64);
  Message back;
  if (!message.SerializeToArray(buffer.data(), static_cast<int>(buffer.size())) ||
      !back.ParseFromArray(buffer.data(), static_cast<int>(message.ByteSizeLong())) ||
      back.SerializeAsString() != message.SerializeAsString()) {
    state.SkipWithError("protobuf round trip failed");
    return;
  }
  {
    AllocScope allocs(state);
    for (auto _ : state) {
      // Computes the size once, then writes into the caller's buffer.
      const bool ok = message.SerializeToArray(buffer.data(), static_cast<int>(buffer.size()));
      benchmark::DoNotOptimize(ok);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// Where a decode puts the message.
enum class Into {
  kFresh,   // a new message on the heap
  kStack,   // a new message on the stack, as tavixres's fresh record is
  kArena,   // a new message in a new arena whose first block is kept
  kReused,  // one message kept across decodes, which the parse clears first
};

// What one parse of `wire` leaves in a default arena: the first block that
// a server would give its arenas for requests of this size.
template <class Message>
std::size_t ArenaBytes(const std::string& wire) {
  google::protobuf::Arena arena;
  google::protobuf::Arena::CreateMessage<Message>(&arena)->ParseFromString(wire);
  return static_cast<std::size_t>(arena.SpaceAllocated());
}

// Decodes `wire` once into the target `kInto` names and hands the message
// to `look` before it goes.
template <class Message, Into kInto, class Look>
bool DecodeOnce(const std::string& wire, Message& reused, std::vector<char>& block, Look&& look) {
  const auto parse = [&](Message& target) {
    const bool ok = target.ParseFromArray(wire.data(), static_cast<int>(wire.size()));
    look(target);
    return ok;
  };
  if constexpr (kInto == Into::kFresh) {
    const auto target = std::make_unique<Message>();
    return parse(*target);
  } else if constexpr (kInto == Into::kStack) {
    Message target;
    return parse(target);
  } else if constexpr (kInto == Into::kArena) {
    google::protobuf::ArenaOptions options;
    options.initial_block = block.data();
    options.initial_block_size = block.size();
    google::protobuf::Arena arena(options);
    return parse(*google::protobuf::Arena::CreateMessage<Message>(&arena));
  } else {
    return parse(reused);
  }
}

template <class Message, Into kInto>
void ProtobufDecode(benchmark::State& state, const TavXlateAssignmentData& record) {
  const std::string wire = ToProto<Message>(record).SerializeAsString();
  Message reused;
  std::vector<char> block(ArenaBytes<Message>(wire));
  // Every form reads the same bytes; the second decode, into a message that
  // has been read already when it is reused, is checked as the timed ones.
  bool same = wire == ToProto<tavbench::XlateAssignmentBytes>(record).SerializeAsString();
  for (int pass = 0; pass < 2 && same; ++pass) {
    same =
        DecodeOnce<Message, kInto>(
            wire, reused, block, [&](const Message& m) { same = m.SerializeAsString() == wire; }) &&
        same;
  }
  if (!same) {
    state.SkipWithError("protobuf round trip failed");
    return;
  }
  {
    AllocScope allocs(state);
    for (auto _ : state) {
      const bool ok = DecodeOnce<Message, kInto>(
          wire, reused, block, [](const Message& m) { benchmark::DoNotOptimize(&m); });
      benchmark::DoNotOptimize(ok);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// ---- cereal --------------------------------------------------------------

// An output buffer that keeps its storage across uses.
class VectorBuf : public std::streambuf {
 public:
  void Clear() { _bytes.clear(); }
  const std::vector<char>& Bytes() const { return _bytes; }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    _bytes.insert(_bytes.end(), s, s + n);
    return n;
  }
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) _bytes.push_back(static_cast<char>(c));
    return traits_type::not_eof(c);
  }

 private:
  std::vector<char> _bytes;
};

// An input buffer over bytes held elsewhere.
class ReadBuf : public std::streambuf {
 public:
  ReadBuf(const char* data, std::size_t size) : _data(const_cast<char*>(data)), _size(size) {
    Rewind();
  }
  void Rewind() { setg(_data, _data, _data + _size); }

 private:
  char* _data;
  std::size_t _size;
};

// One record through the binary archive.
void CerealWrite(std::ostream& os, const PlainRecord& plain) {
  cereal::BinaryOutputArchive archive(os);
  archive(plain);
}

void CerealRead(std::istream& is, PlainRecord& target) {
  cereal::BinaryInputArchive archive(is);
  archive(target);
}

// Writes `plain` through `os` into `buffer` and reads it back into `back`:
// the check each cereal benchmark makes once before it is timed.
bool CerealRoundTrips(std::ostream& os, const VectorBuf& buffer, const PlainRecord& plain,
                      PlainRecord& back, benchmark::State& state) {
  CerealWrite(os, plain);
  ReadBuf in(buffer.Bytes().data(), buffer.Bytes().size());
  std::istream is(&in);
  CerealRead(is, back);
  if (back == plain) return true;
  state.SkipWithError("cereal round trip failed");
  return false;
}

void CerealEncode(benchmark::State& state, const TavXlateAssignmentData& record) {
  const PlainRecord plain = ToPlain(record);
  VectorBuf buffer;
  std::ostream os(&buffer);
  PlainRecord back;
  if (!CerealRoundTrips(os, buffer, plain, back, state)) return;
  {
    AllocScope allocs(state);
    for (auto _ : state) {
      buffer.Clear();
      CerealWrite(os, plain);
      benchmark::DoNotOptimize(buffer.Bytes().data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

template <bool kFresh>
void CerealDecode(benchmark::State& state, const TavXlateAssignmentData& record) {
  const PlainRecord plain = ToPlain(record);
  VectorBuf buffer;
  std::ostream os(&buffer);
  PlainRecord reused;
  if (!CerealRoundTrips(os, buffer, plain, reused, state)) return;
  ReadBuf in(buffer.Bytes().data(), buffer.Bytes().size());
  std::istream is(&in);
  {
    AllocScope allocs(state);
    for (auto _ : state) {
      in.Rewind();
      if (kFresh) {
        PlainRecord target;
        CerealRead(is, target);
        benchmark::DoNotOptimize(&target);
      } else {
        CerealRead(is, reused);
        benchmark::DoNotOptimize(&reused);
      }
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// ---- memcpy ----------------------------------------------------------------

// glibc's copy is sensitive to where source and destination lie within a
// page, so both are placed explicitly: `srcOffset` and `dstOffset` bytes past
// page boundaries, in separate pages.
void Memcpy(benchmark::State& state, const TavXlateAssignmentData& record, std::size_t srcOffset,
            std::size_t dstOffset) {
  const std::size_t bytes = TavixresBytes(record);
  constexpr std::size_t kPage = 4096;
  const std::size_t span = (bytes + 2 * kPage) / kPage * kPage;
  auto* region = static_cast<unsigned char*>(std::aligned_alloc(kPage, 2 * span));
  unsigned char* src = region + srcOffset;
  unsigned char* dst = region + span + dstOffset;
  for (std::size_t i = 0; i < bytes; ++i) src[i] = static_cast<unsigned char>(i * 31);
  // Through a volatile pointer: the library's copy, never an inlined one.
  void* (*volatile copy)(void*, const void*, std::size_t) = std::memcpy;
  copy(dst, src, bytes);
  if (std::memcmp(dst, src, bytes) != 0) state.SkipWithError("memcpy differs");
  for (auto _ : state) {
    copy(dst, src, bytes);
    benchmark::ClobberMemory();
  }
  std::free(region);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace

WireSizes MeasureWireSizes(const TavXlateAssignmentData& record) {
  VectorBuf buffer;
  std::ostream os(&buffer);
  CerealWrite(os, ToPlain(record));
  return {TavixresBytes(record), ToProto<tavbench::XlateAssignment>(record).ByteSizeLong(),
          buffer.Bytes().size()};
}

namespace {

const bool kRegistered = [] {
  for (const char* fixture : {"S", "M", "N"}) {
    const std::string which = fixture;
    auto add = [&](const char* name, void (*op)(benchmark::State&, const TavXlateAssignmentData&)) {
      benchmark::RegisterBenchmark(
          (std::string(name) + "/" + fixture).c_str(),
          [which, op](benchmark::State& state) { op(state, Fixture(which)); });
    };
    using tavbench::XlateAssignment;
    using tavbench::XlateAssignment2;
    using tavbench::XlateAssignmentBytes;
    add("protobuf/encode", ProtobufEncode<XlateAssignment>);
    add("protobuf/decode_fresh", ProtobufDecode<XlateAssignment, Into::kFresh>);
    add("protobuf/decode_stack", ProtobufDecode<XlateAssignment, Into::kStack>);
    add("protobuf/decode_arena", ProtobufDecode<XlateAssignment, Into::kArena>);
    add("protobuf/decode_reused", ProtobufDecode<XlateAssignment, Into::kReused>);
    add("protobuf_bytes/encode", ProtobufEncode<XlateAssignmentBytes>);
    add("protobuf_bytes/decode_fresh", ProtobufDecode<XlateAssignmentBytes, Into::kFresh>);
    add("protobuf_bytes/decode_stack", ProtobufDecode<XlateAssignmentBytes, Into::kStack>);
    add("protobuf_bytes/decode_arena", ProtobufDecode<XlateAssignmentBytes, Into::kArena>);
    add("protobuf_bytes/decode_reused", ProtobufDecode<XlateAssignmentBytes, Into::kReused>);
    add("protobuf_proto2/encode", ProtobufEncode<XlateAssignment2>);
    add("protobuf_proto2/decode_fresh", ProtobufDecode<XlateAssignment2, Into::kFresh>);
    add("protobuf_proto2/decode_stack", ProtobufDecode<XlateAssignment2, Into::kStack>);
    add("protobuf_proto2/decode_arena", ProtobufDecode<XlateAssignment2, Into::kArena>);
    add("protobuf_proto2/decode_reused", ProtobufDecode<XlateAssignment2, Into::kReused>);
    add("cereal/encode", CerealEncode);
    add("cereal/decode_fresh", CerealDecode<true>);
    add("cereal/decode_reused", CerealDecode<false>);
    struct Offsets {
      const char* name;
      std::size_t src, dst;
    };
    // Both page-aligned; both cache-line-aligned apart; misaligned by a few bytes.
    for (const Offsets& o : {Offsets{"page_aligned", 0, 0}, Offsets{"lines_apart", 0, 2048},
                             Offsets{"misaligned", 1, 2053}}) {
      benchmark::RegisterBenchmark(
          (std::string("memcpy/") + o.name + "/" + fixture).c_str(),
          [which, o](benchmark::State& state) { Memcpy(state, Fixture(which), o.src, o.dst); });
    }
  }
  return true;
}();

}  // namespace
}  // namespace bench
