// The floors within the interface: the record's items as bare kernel calls.
//
// This file is built with -fno-plt, as the libraries are: each call of a
// kernel primitive here is an indirect call through the GOT, the very call
// that libtavixres makes, so a floor and the record operation it bounds pay
// the same price per call (bench/CMakeLists.txt).
#include "floor_ops.h"

namespace bench {
namespace {

const bool kRegistered = [] {
  for (const char* fixture : {"S", "M", "N"}) {
    const std::string which = fixture;
    benchmark::RegisterBenchmark(
        (std::string("floor/encode_items/") + fixture).c_str(),
        [which](benchmark::State& state) { TimeOp<FloorEncodeOp>(state, false, Fixture(which)); });
    benchmark::RegisterBenchmark(
        (std::string("floor/decode_items/") + fixture).c_str(),
        [which](benchmark::State& state) { TimeOp<FloorDecodeOp>(state, false, Fixture(which)); });
    benchmark::RegisterBenchmark((std::string("prescribed/encode/") + fixture).c_str(),
                                 [which](benchmark::State& state) {
                                   TimeOp<PrescribedEncodeOp>(state, false, Fixture(which));
                                 });
    benchmark::RegisterBenchmark((std::string("prescribed/decode_fresh/") + fixture).c_str(),
                                 [which](benchmark::State& state) {
                                   TimeOp<PrescribedDecodeOp>(state, false, Fixture(which), true);
                                 });
    benchmark::RegisterBenchmark((std::string("prescribed/decode_reset/") + fixture).c_str(),
                                 [which](benchmark::State& state) {
                                   TimeOp<PrescribedDecodeOp>(state, false, Fixture(which), false);
                                 });
  }
  return true;
}();

}  // namespace
}  // namespace bench
