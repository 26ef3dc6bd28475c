// What every fuzz target shares: a quiet kernel sink, the round-trip check of
// a record read from hostile bytes, and a way to fail loudly.
//
// A target is a function LLVMFuzzerTestOneInput(data, size), built with
// fuzz_support.cpp, which starts every run the same way. Under clang it is
// linked with libFuzzer; under any compiler it is also linked with
// replay_main.cpp, which runs it over files, so that the seeds and every input
// that ever found a fault are run by ctest in the ordinary build.
#ifndef TAVIX_FUZZ_SUPPORT_H
#define TAVIX_FUZZ_SUPPORT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tavixres.h"
#include "tavktrace.h"

namespace tavfuzz {

/// Swallows trace records and contract reports; counts the reports. Hostile
/// input makes the identifiers report "actLen == sizeof(oid._data)" through
/// tavkAssert, which is expected and must not flood the output.
class QuietSink : public TavKernelSink {
 public:
  void Trace(const char*, unsigned long, const char*, unsigned long, int, int,
             const char*) override {}
  void FrameExit(const char*, unsigned long, const char*) override {}
  void Report(TavReportKind kind, const char*, const char*, unsigned long) override {
    if (kind == TavReportKind::Assert)
      ++asserts;
    else
      ++others;
  }
  unsigned long asserts = 0;  ///< failed checks on data read: expected
  unsigned long others = 0;   ///< requirements and invariants: a finding
};

/// The sink installed for the whole run.
inline QuietSink& Sink() {
  static QuietSink* sink = [] {
    auto* s = new QuietSink;  // never freed: it outlives every target call
    tavkSetSink(s);
    return s;
  }();
  return *sink;
}

/// Reports a broken property and aborts, which the fuzzer records as a crash.
[[noreturn]] inline void Fail(const char* what, const std::string& detail = std::string()) {
  std::fprintf(stderr, "tavix fuzz: %s\n%s\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

inline void Check(bool ok, const char* what, const std::string& detail = std::string()) {
  if (!ok) Fail(what, detail);
}

template <class T>
std::string Dump(const T& value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

template <class T>
std::vector<unsigned char> Wire(const T& value) {
  TavStream s;
  s << value;
  return s.Bytes();
}

/// The round trip of a value read without error: written again, read back
/// into a fresh value, written once more; both writes must give the same
/// bytes, the second read must consume them all without a report, and both
/// values must dump the same text.
template <class T>
void CheckRoundTrip(const T& value) {
  const std::vector<unsigned char> first = Wire(value);
  TavStream in(first.data(), first.size());
  T again;
  const unsigned long reportsBefore = Sink().asserts + Sink().others;
  try {
    in >> again;
  } catch (const TavStreamError& e) {
    Fail("a value written by the library does not read back", e.what());
  }
  Check(Sink().asserts + Sink().others == reportsBefore,
        "reading back a value written by the library made a report");
  Check(in.Tell() == first.size(), "reading back did not consume what was written");
  Check(Wire(again) == first, "the second write differs from the first");
  Check(Dump(again) == Dump(value), "the value read back dumps differently",
        Dump(value) + "\n" + Dump(again));
}

/// Tracing on for this library's entries and details, so that the frames
/// build their messages while hostile input is read.
inline void TraceEverything() {
  TavTrace::_On = true;
  TavTrace::_Level = 3;
  TavTrace::_Categories = 0x41;
  TavTrace::_Components = 0x40;
}

/// The bytes a value read without a report came from: a value whose every
/// item arrives whole writes those same bytes again.
template <class T>
void CheckSameBytes(const T& value, const std::uint8_t* data, std::size_t consumed) {
  const std::vector<unsigned char> wire = Wire(value);
  Check(wire.size() == consumed && std::equal(wire.begin(), wire.end(), data),
        "a value read without a report does not write the bytes it came from");
}

/// The tool's report of a failure: one line, beginning with the tool's name
/// and the input's, "tavix: NAME:".
inline void CheckOneMessage(const std::string& message, const std::string& name) {
  const std::string head = "tavix: " + name + ":";
  Check(message.compare(0, head.size(), head) == 0, "the message does not name the input", message);
  Check(message.find('\n') == message.size() - 1, "not exactly one message line", message);
}

/// Every call must leave the requirement and invariant counts alone.
inline void CheckNoContractReports(unsigned long before) {
  Check(Sink().others == before, "hostile input made a requirement or invariant report");
}

}  // namespace tavfuzz

#endif  // TAVIX_FUZZ_SUPPORT_H
