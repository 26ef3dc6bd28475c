// The suite's entry point: runs the benchmarks with repetitions, shows each
// one's median in Google Benchmark's table, then prints the ratios that
// matter, once for reading and once as "ratio NAME VALUE" lines for scripts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench.h"

namespace {

/// Passes only the median of each benchmark (or its single run) to the
/// console table and keeps the medians for the summary.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // Colour is used only when stdout is a terminal, so output sent to a pipe or file holds no
  // escape codes.
  MedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  // What the summary keeps of one benchmark: its time, converted to nanoseconds whatever unit the
  // table uses, and its user counters by name.
  struct Median {
    double ns = 0;
    std::map<std::string, double> counters;
  };

  // Filters each batch the library hands over, stores what passes under the benchmark's name, and
  // forwards the same runs to the console table. With repetitions on, single repetitions and the
  // other aggregates, such as the mean, are dropped here.
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      // run_name carries no "_median" suffix, unlike the name shown in the table, so the keys are
      // the plain benchmark names that Summarise looks up.
      const std::string name = run.run_name.str();
      // A failed run is shown but not stored. Ns() then gives NaN for it, and the figures built on
      // it drop out of the summary.
      if (run.error_occurred) {
        shown.push_back(run);
        continue;
      }
      // Repeated runs are summed up by their median aggregate; a single run
      // has none and is its own median.
      const bool median =
          run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median" : run.repetitions <= 1;
      if (!median) continue;
      _medians[name] = Of(run);
      shown.push_back(run);
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  /// The median time in ns of `name`, or NaN when it did not run.
  double Ns(const std::string& name) const {
    // NaN rather than an error lets callers divide and subtract freely: a missing operand makes
    // the whole result NaN, which Summary then leaves out.
    const Median* m = Find(name);
    return m == nullptr ? NAN : m->ns;
  }
  // The counter's value in the median run; NaN when either the benchmark or the counter is
  // missing.
  double Counter(const std::string& name, const std::string& counter) const {
    const Median* m = Find(name);
    if (m == nullptr) return NAN;
    auto it = m->counters.find(counter);
    return it == m->counters.end() ? NAN : it->second;
  }

 private:
  static Median Of(const Run& run) {
    Median m;
    // The adjusted time is per iteration in the run's own unit, and the multiplier is that unit's
    // count per second. A run of 2.5 us gives 2.5 * 1e9 / 1e6 = 2500 ns.
    m.ns = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    for (const auto& [key, counter] : run.counters) m.counters[key] = counter.value;
    return m;
  }

  // The pointer leads into _medians and stays good as long as that map entry does; nullptr means
  // no median was stored.
  const Median* Find(const std::string& name) const {
    auto it = _medians.find(name);
    return it == _medians.end() ? nullptr : &it->second;
  }

  std::map<std::string, Median> _medians;
};

/// The summary: a readable list, then the same figures as "ratio" lines.
class Summary {
 public:
  // Keeps a reference, so the reporter must outlive the Summary.
  explicit Summary(const MedianReporter& r) : _r(r) {}

  // Queues one figure for Print and silently drops NaN, so a filtered run prints only what it
  // measured. The note is kept as a bare pointer and must live until Print; callers pass string
  // literals.
  void Ratio(const std::string& name, double value, const char* note) {
    if (std::isnan(value)) return;
    _lines.push_back({name, value, note});
  }
  /// a ÷ b of two benchmarks' medians.
  void Over(const std::string& name, const std::string& a, const std::string& b, const char* note) {
    Ratio(name, _r.Ns(a) / _r.Ns(b), note);
  }
  // The caller decides `met`. A comparison with NaN is false, so without the check a benchmark
  // that was not run would be listed as MISSED.
  void Target(const std::string& what, double value, bool met) {
    if (std::isnan(value)) return;
    // The verdict takes the place of the note in the shared Line type.
    _targets.push_back({what, value, met ? "met" : "MISSED"});
  }

  void Print() const {
    std::printf("\nFigures (medians)\n");
    for (const Line& l : _lines)
      std::printf("  %-48s %12.3f  %s\n", l.name.c_str(), l.value, l.note);
    std::printf("\nTargets on fixture S\n");
    for (const Line& t : _targets) {
      std::printf("  %-64s %10.3f  %s\n", t.name.c_str(), t.value, t.note);
    }
    std::printf("\n");
    // %.4g keeps four significant digits and turns to exponent form for large values, so 12345.678
    // appears as 1.235e+04 and a script must accept that. Names hold no spaces, which keeps each
    // line at three fields. Targets are not repeated here.
    for (const Line& l : _lines) std::printf("ratio %s %.4g\n", l.name.c_str(), l.value);
    std::fflush(stdout);
  }

 private:
  struct Line {
    std::string name;
    double value;
    const char* note;
  };
  const MedianReporter& _r;
  std::vector<Line> _lines;
  std::vector<Line> _targets;
};

// Builds every figure from the stored medians, by benchmark name. The names must match the
// registered ones exactly, since a mismatch only makes the line disappear.
void Summarise(const MedianReporter& r) {
  Summary s(r);
  // The list holds plain C strings; making each a std::string is what allows the + concatenations
  // below.
  for (const std::string f : {"S", "M", "N"}) {
    // For "M" the suffix is ".M", giving names such as "encode.protobuf_over_tavixres.M".
    const std::string x = f == "S" ? "" : "." + f;  // fixture S carries the plain names
    const std::string tav = "tavixres/";
    s.Over("encode.protobuf_over_tavixres" + x, "protobuf/encode/" + f, tav + "encode_reused/" + f,
           "protobuf encode (prebuilt message) / tavixres encode (reused stream)");
    s.Over("encode_fresh.protobuf_over_tavixres" + x, "protobuf/encode/" + f,
           tav + "encode_fresh/" + f, "protobuf encode / tavixres encode (fresh stream)");
    s.Over("encode.cereal_over_tavixres" + x, "cereal/encode/" + f, tav + "encode_reused/" + f,
           "cereal encode / tavixres encode (reused stream)");
    s.Over("decode.protobuf_over_tavixres" + x, "protobuf/decode_fresh/" + f,
           tav + "decode_fresh/" + f, "protobuf fresh message / tavixres fresh record");
    s.Over("decode_reset.protobuf_over_tavixres" + x, "protobuf/decode_reused/" + f,
           tav + "decode_reset/" + f, "protobuf reused message / tavixres reset record");
    s.Over("decode.cereal_over_tavixres" + x, "cereal/decode_fresh/" + f, tav + "decode_fresh/" + f,
           "cereal fresh struct / tavixres fresh record");
    s.Over("decode_reset.cereal_over_tavixres" + x, "cereal/decode_reused/" + f,
           tav + "decode_reset/" + f, "cereal reused struct / tavixres reset record");
    s.Ratio("floor.encode_items_ns" + x, r.Ns("floor/encode_items/" + f),
            "the record's items as bare kernel calls");
    s.Ratio("floor.decode_items_ns" + x, r.Ns("floor/decode_items/" + f),
            "the record's items read by bare kernel calls into kept targets");
    s.Over("encode.protobuf_over_floor" + x, "protobuf/encode/" + f, "floor/encode_items/" + f,
           "protobuf encode / the bare items: the best encode ratio within the interface");
    s.Over("encode.floor_over_memcpy" + x, "floor/encode_items/" + f, "memcpy/lines_apart/" + f,
           "the bare items / memcpy");
    s.Over("decode.protobuf_over_floor" + x, "protobuf/decode_fresh/" + f,
           "floor/decode_items/" + f, "protobuf fresh decode / the bare reads");
    s.Over("encode.tavixres_over_memcpy" + x, tav + "encode_reused/" + f, "memcpy/lines_apart/" + f,
           "tavixres encode / memcpy of as many bytes");
    s.Over("encode.tavixres_over_memcpy_page_aligned" + x, tav + "encode_reused/" + f,
           "memcpy/page_aligned/" + f, "the same, both buffers page-aligned");
    s.Over("decode.tavixres_over_memcpy" + x, tav + "decode_fresh/" + f, "memcpy/lines_apart/" + f,
           "tavixres decode (fresh) / memcpy of as many bytes");
    // The item count comes from the encode benchmark but also divides the decode times, so leaving
    // encode_reused out of a run removes all three per-item figures.
    const double items = r.Counter(tav + "encode_reused/" + f, "items");
    s.Ratio("encode.ns_per_item" + x, r.Ns(tav + "encode_reused/" + f) / items,
            "reused stream, ns per wire item");
    s.Ratio("decode.ns_per_item" + x, r.Ns(tav + "decode_fresh/" + f) / items,
            "fresh record, ns per wire item");
    s.Ratio("decode_reset.ns_per_item" + x, r.Ns(tav + "decode_reset/" + f) / items,
            "reset record, ns per wire item");
    // Sizes are measured by a direct call, not taken from a benchmark, so they are printed even
    // when a filter excludes the timings.
    const bench::WireSizes w = bench::MeasureWireSizes(bench::Fixture(f));
    s.Ratio("wire.tavixres_bytes" + x, static_cast<double>(w.tavixres), "bytes");
    s.Ratio("wire.protobuf_bytes" + x, static_cast<double>(w.protobuf), "bytes");
    s.Ratio("wire.cereal_bytes" + x, static_cast<double>(w.cereal), "bytes");
    // The casts come before the division to keep it from being done on integers.
    s.Ratio("wire.tavixres_over_protobuf" + x,
            static_cast<double>(w.tavixres) / static_cast<double>(w.protobuf), "size");
    for (const char* op : {"decode_fresh", "decode_reset", "copy", "encode_reused"}) {
      s.Ratio(std::string("allocs.") + op + x, r.Counter(tav + op + "/" + f, "allocs"),
              "allocations per operation");
    }
    // Printed under a parallel name so that each expected count can be set against the measured
    // "allocs." figure.
    for (const char* op : {"decode_fresh", "decode_reset"}) {
      s.Ratio(std::string("allocs_expected.") + op + x,
              r.Counter(tav + op + "/" + f, "allocs_expected"),
              "one per string item, plus the path list's growth steps");
    }
  }

  // Scaling: ns per path, and the band around its mid-range that holds the
  // series from 10 to 100,000 paths: (max - min) / (max + min), so 0.2 means
  // every figure lies within 20% of one value.
  std::map<std::string, double> band;
  for (const char* op : {"encode_reused", "encode_fresh", "decode_fresh", "decode_reset"}) {
    // Starting values that any real measurement replaces.
    double lo = INFINITY, hi = 0;
    for (int paths = 1; paths <= 100000; paths *= 10) {
      const double ns = r.Ns("tavixres/scaling/" + std::string(op) + "/" + std::to_string(paths));
      // 25,000 ns for 1,000 paths gives 25 ns per path; a flat series means linear cost.
      s.Ratio(std::string("scaling.") + op + ".ns_per_path." + std::to_string(paths), ns / paths,
              "ns per path");
      // The single-path size is listed above but kept out of the band. Sizes that did not run are
      // skipped, so the band covers those that did.
      if (paths >= 10 && !std::isnan(ns)) {
        lo = std::min(lo, ns / paths);
        hi = std::max(hi, ns / paths);
      }
    }
    // hi is still 0 when no size from 10 up was measured; the operation then gets no band and no
    // target line.
    if (hi == 0) continue;
    // With lo = 20 and hi = 30 this is 10 / 50 = 0.2: the middle is 25, and 20% either side
    // reaches exactly 20 and 30.
    band[op] = (hi - lo) / (hi + lo);
    s.Ratio(std::string("scaling.") + op + ".band", band[op],
            "(max - min) / (max + min) of ns per path, 10 to 100,000 paths");
  }

  for (const char* op : {"copy_release", "copy_release_spread", "assign", "pass_by_value", "equal",
                         "less", "concatenate"}) {
    // 15 and 16 sit on either side of the inline buffer of common std::string implementations such
    // as libstdc++, where 16 characters need the heap.
    for (int length : {8, 15, 16, 64, 1024}) {
      const std::string tail = std::string(op) + "/" + std::to_string(length);
      s.Over("string." + tail + ".std_over_tavixres", "std::string/" + tail, "TavString/" + tail,
             "std::string / TavString");
    }
  }
  const double copyNs = r.Ns("TavString/copy_release/64");
  s.Ratio("string.copy_release_ns", copyNs, "TavString copy plus release (64 characters)");
  s.Ratio("string.copy_release_spread_ns", r.Ns("TavString/copy_release_spread/64"),
          "the same over eight strings in turn");
  s.Ratio("floor.count_raise_and_fall_ns", r.Ns("floor/count_raise_and_fall"),
          "one count raised and lowered in memory, inline: the chain a copy and release wait on");
  s.Ratio("allocs.string_copy", r.Counter("TavString/copy_release/64", "allocs"),
          "allocations per TavString copy");
  s.Ratio("allocs.path_copy", r.Counter("TavPath/copy_release", "allocs"),
          "allocations per TavPath copy");
  s.Ratio("path.copy_release_ns", r.Ns("TavPath/copy_release"), "TavPath copy plus release");

  // The frame figures are differences of two medians, with this body as the common baseline. Noise
  // can therefore push a small one below zero.
  const double body = r.Ns("frame/untraced_body");
  const double closed = r.Ns("frame/closed_gate_level0") - body;
  s.Ratio("frame.closed_gate_ns", closed, "traced Reset, level 0, minus the same body untraced");
  s.Ratio("frame.closed_gate_off_ns", r.Ns("frame/closed_gate_off") - body,
          "the same with tracing off but every other setting open");
  s.Ratio("frame.open_gate_discard_ns", r.Ns("frame/open_gate_discard") - body,
          "gate open into a discarding sink, minus the body");
  // Starts from the same measurement as `closed` but subtracts only one call, so the cost of the
  // inlined body stays in the figure.
  const double bound = r.Ns("frame/closed_gate_level0") - r.Ns("frame/one_call");
  s.Ratio("frame.closed_gate_bound_ns", bound,
          "traced Reset, level 0, minus one exported call: the frame and the inlined body");
  // Allocations made by the body itself cancel out, leaving what the gate adds.
  const double closedAllocs =
      r.Counter("frame/closed_gate_level0", "allocs") - r.Counter("frame/untraced_body", "allocs");
  s.Ratio("allocs.closed_gate", closedAllocs, "allocations a closed gate adds");

  // The same quotient as Summary::Over, returned so that it can be tested against a limit.
  auto over = [&](const std::string& a, const std::string& b) { return r.Ns(a) / r.Ns(b); };
  double v = over("protobuf/encode/S", "tavixres/encode_reused/S");
  // Limits are tested on the unrounded value: 2.9996 prints as 3.000 and still counts as MISSED.
  s.Target("encode: protobuf / tavixres >= 3", v, v >= 3);
  v = over("cereal/encode/S", "tavixres/encode_reused/S");
  s.Target("encode: cereal / tavixres >= 2", v, v >= 2);
  v = over("protobuf/decode_fresh/S", "tavixres/decode_fresh/S");
  s.Target("decode fresh: protobuf / tavixres >= 4", v, v >= 4);
  v = over("protobuf/decode_reused/S", "tavixres/decode_reset/S");
  s.Target("decode reset: protobuf reused / tavixres >= 2", v, v >= 2);
  v = over("tavixres/encode_reused/S", "memcpy/lines_apart/S");
  s.Target("encode: tavixres / memcpy <= 8", v, v <= 8);
  // The map yields the operations in alphabetical order, not in the order they were measured.
  for (const auto& [op, width] : band) {
    s.Target("ns per path within +-20%, 10..100,000 paths: " + op, width, width <= 0.2);
  }
  s.Target("TavString copy plus release < 2 ns", copyNs, copyNs < 2);
  v = over("std::string/copy_release/64", "TavString/copy_release/64");
  s.Target("std::string(64) copy / TavString copy >= 5", v, v >= 5);
  s.Target("closed gate adds < 3 ns (minus the four calls)", closed, closed < 3);
  s.Target("closed gate adds < 3 ns (bound: minus one call)", bound, bound < 3);
  s.Target("closed gate allocates nothing", closedAllocs, closedAllocs == 0);
  // Must come last, as it prints only what has been queued so far.
  s.Print();
}

// Matches by prefix, so "--benchmark_repetitions" also finds "--benchmark_repetitions=10". The
// search starts at 1 to pass over the program name.
bool Given(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Medians of repeated runs unless the caller says otherwise.
  std::vector<std::string> defaults;
  if (!Given(argc, argv, "--benchmark_repetitions"))
    defaults.push_back("--benchmark_repetitions=5");
  if (!Given(argc, argv, "--benchmark_min_time")) defaults.push_back("--benchmark_min_time=0.1");
  std::vector<char*> args(argv, argv + argc);
  // These pointers lead into the strings in `defaults`, so they are taken only after its last
  // push_back, which could move the strings, and `defaults` must outlive `args`. The loop variable
  // has to be a reference, or the pointers would lead into a dead copy.
  for (std::string& d : defaults) args.push_back(d.data());
  // Counted before the closing nullptr is added, as argc does not include it.
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  // Initialize removes the flags it knows from the array and lowers count, so whatever is left
  // besides the program name is unrecognised and ends the run with status 1.
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Needs the finished run, since the reporter's medians are filled while the benchmarks execute.
  // Missed targets are only printed; the exit status stays 0.
  Summarise(reporter);
  benchmark::Shutdown();
  return 0;
}
