// Extraction of a translate-assignment record from arbitrary bytes.
//
// A read either succeeds or throws TavStreamError. A record read whole is
// written and read again to the same bytes and the same dump, and its lookups
// agree with a walk over the paths it holds. A record left half-read by an
// error is still a valid value: it dumps and is destroyed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

namespace {

std::string Text(const TavString& s) {
  return s.IsNull() ? "<null>" : std::string(s.C_str(), s.Length());
}

// Get with one argument, as a walk: the last path of type 10 wins; one with a
// null name or system group ends the walk with a requirement.
void CheckLookups(TavXlateAssignmentData& record) {
  bool expectRequirement = false;
  std::string joined = "<null>";
  std::string first = "<null>", second = "<null>";
  for (const TavPath& path : record.resolutionData.paths) {
    if (path.Type() == TavEntityType::Qualified && !expectRequirement) {
      if (path.Name().IsNull() || path.SystemGroup().IsNull()) {
        expectRequirement = true;
      } else {
        joined = Text(path.Name()) + "." + Text(path.SystemGroup());
      }
    }
    if (path.Type() == TavEntityType::Primary) first = Text(path.Name());
    if (path.Type() == TavEntityType::Secondary) second = Text(path.Name());
  }
  TavString a, b;
  record.Get(a, b);
  tavfuzz::Check(Text(a) == first && Text(b) == second, "Get(first, second) disagrees with a walk");

  tavfuzz::QuietSink& sink = tavfuzz::Sink();
  const unsigned long before = sink.others;
  TavString one;
  try {
    record.Get(one);
    tavfuzz::Check(!expectRequirement, "Get(name) passed a type-10 path with a null string");
    tavfuzz::Check(Text(one) == joined, "Get(name) disagrees with a walk", joined);
  } catch (const TavContractError&) {
    tavfuzz::Check(expectRequirement, "Get(name) failed a requirement without cause");
    tavfuzz::Check(sink.others == before + 1, "the requirement was not reported once");
    sink.others = before;  // expected: not a finding
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const unsigned long others = tavfuzz::Sink().others;
  TavStream in(data, size);
  TavXlateAssignmentData record;
  try {
    in >> record;
  } catch (const TavStreamError&) {
    (void)tavfuzz::Dump(record);
    tavfuzz::CheckNoContractReports(others);
    return 0;
  }
  tavfuzz::CheckRoundTrip(record);
  CheckLookups(record);
  record.Reset();
  tavfuzz::Check(record.resolutionData.paths.empty() && record.activityKey.IsNull(),
                 "Reset left data behind");
  tavfuzz::CheckNoContractReports(others);
  return 0;
}
