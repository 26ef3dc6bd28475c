// The records' JSON form: tavixres_json's writer and reader beside
// protobuf's own JSON mapping (MessageToJsonString, JsonStringToMessage) on
// the same content, the message with string fields.
#include <google/protobuf/util/json_util.h>

#include <string>

#include "bench.h"
#include "record_proto3.pb.h"
#include "tavixres_json.h"

namespace bench {
namespace {

// Both write into a string kept across iterations.
void TavixresJsonWrite(benchmark::State& state, const TavXlateAssignmentData& record) {
  std::string text;
  if (!SameOnWire(TavJsonRecord(TavJsonText(record)), record)) {
    state.SkipWithError("tavixres_json round trip failed");
    return;
  }
  for (auto _ : state) {
    text.clear();
    TavJsonAppend(text, record);
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}

void ProtobufJsonWrite(benchmark::State& state, const TavXlateAssignmentData& record) {
  const auto message = ToProto<tavbench::XlateAssignment>(record);
  std::string text;
  for (auto _ : state) {
    text.clear();
    const bool ok = google::protobuf::util::MessageToJsonString(message, &text).ok();
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}

// Both read the text of one record into a new record or message.
void TavixresJsonRead(benchmark::State& state, const TavXlateAssignmentData& record) {
  const std::string text = TavJsonText(record);
  for (auto _ : state) {
    TavXlateAssignmentData read = TavJsonRecord(text);
    benchmark::DoNotOptimize(read);
  }
}

void ProtobufJsonRead(benchmark::State& state, const TavXlateAssignmentData& record) {
  std::string text;
  if (!google::protobuf::util::MessageToJsonString(ToProto<tavbench::XlateAssignment>(record),
                                                   &text)
           .ok()) {
    state.SkipWithError("protobuf's JSON failed");
    return;
  }
  for (auto _ : state) {
    tavbench::XlateAssignment message;
    const bool ok = google::protobuf::util::JsonStringToMessage(text, &message).ok();
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(message);
  }
}

const bool kRegistered = [] {
  for (const char* fixture : {"S", "M"}) {
    const std::string which = fixture;
    auto add = [&](const char* name, void (*op)(benchmark::State&, const TavXlateAssignmentData&)) {
      benchmark::RegisterBenchmark(
          (std::string(name) + "/" + fixture).c_str(),
          [which, op](benchmark::State& state) { op(state, Fixture(which)); });
    };
    add("tavixres/json_write", TavixresJsonWrite);
    add("protobuf/json_write", ProtobufJsonWrite);
    add("tavixres/json_read", TavixresJsonRead);
    add("protobuf/json_read", ProtobufJsonRead);
  }
  return true;
}();

}  // namespace
}  // namespace bench
