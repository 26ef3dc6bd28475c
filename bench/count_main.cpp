// tavix_count: runs one of the suite's operations on one of its fixtures a
// given number of times, after a warm-up, inside bench::CountedRuns, so that
// callgrind counts the instructions of those runs alone:
//
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*bench::CountedRuns<*'
//     tavix_count tavixres/encode_reused/S
//
// Each operation is the one its benchmark times, from the same code
// (floor_ops.h, record_ops.h). scripts/bench-count counts them all.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "count.h"
#include "record_ops.h"

namespace {

constexpr long kDefaultRuns = 1000;

std::vector<bench::CountedOperation> Operations() {
  std::vector<bench::CountedOperation> operations = bench::FloorOperations();
  operations.insert(operations.end(),
                    {{"tavixres/encode_reused", bench::Count<bench::EncodeReusedOp>},
                     {"tavixres/decode_fresh", bench::Count<bench::DecodeFreshOp>},
                     {"tavixres/decode_reset", bench::Count<bench::DecodeResetOp>},
                     {"tavixres/dump", bench::Count<bench::DumpOp>}});
  return operations;
}

int Usage(const char* problem) {
  std::fprintf(stderr, "tavix_count: %s\nusage: tavix_count OPERATION/FIXTURE [RUNS]\n", problem);
  std::fprintf(stderr, "  FIXTURE: S, M or N; RUNS: counted runs, %ld unless given; OPERATION:\n",
               kDefaultRuns);
  for (const bench::CountedOperation& op : Operations()) std::fprintf(stderr, "    %s\n", op.name);
  return 2;
}

// The count of runs in `text`, or 0 when it is not a positive number.
long Runs(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long runs = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && runs > 0 ? runs : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return Usage("expected one OPERATION/FIXTURE and at most RUNS");
  const std::string name = argv[1];
  const std::size_t slash = name.rfind('/');
  const std::string operation = name.substr(0, slash);
  const std::string fixture = slash == std::string::npos ? std::string() : name.substr(slash + 1);
  if (fixture != "S" && fixture != "M" && fixture != "N") return Usage("no such fixture");
  const long runs = argc == 3 ? Runs(argv[2]) : kDefaultRuns;
  if (runs == 0) return Usage("RUNS must be a positive number");
  try {
    for (const bench::CountedOperation& op : Operations()) {
      if (operation != op.name) continue;
      if (const char* fault = op.count(bench::Fixture(fixture), runs)) {
        std::fprintf(stderr, "tavix_count: %s: %s\n", name.c_str(), fault);
        return 1;
      }
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavix_count: %s: %s\n", name.c_str(), e.what());
    return 1;
  }
  return Usage("no such operation");
}
