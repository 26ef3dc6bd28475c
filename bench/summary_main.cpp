// The suite's entry point: runs the benchmarks with repetitions, shows each
// one's median in Google Benchmark's table, then prints the figures that
// matter, the targets of docs/performance.md on fixture S (met, missed or
// reported), and the figures again as "ratio NAME VALUE" lines for scripts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "bench.h"

namespace {

/// Passes only the median of each benchmark (or its single run) to the
/// console table, in the order the benchmarks were registered however their
/// repetitions were interleaved, and keeps the medians for the summary.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // Colour is used when standard output is a terminal; output sent to a pipe or a file gets the
  // plain table, free of escape sequences.
  MedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  // What the summary keeps of one benchmark: wall-clock nanoseconds per iteration, whatever unit
  // the benchmark reports in, and its user counters by name.
  struct Median {
    double ns = 0;
    std::map<std::string, double> counters;
  };

  // The library hands over runs as they finish, so nothing is printed here. Runs are collected in
  // _shown for the table, and their medians in _medians for the lookups that Summarise makes
  // later.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // A failed run still gets its row in the table but no entry in _medians, so Ns() gives NaN
      // for it and the figures built on it drop out.
      if (run.error_occurred) {
        _shown.push_back(run);
        continue;
      }
      // Repeated runs are summed up by their median aggregate; a single run
      // has none and is its own median.
      const bool median =
          run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median" : run.repetitions <= 1;
      // With five repetitions, the five single runs carry repetitions == 5 and are dropped, as are
      // the mean and the deviation; the "median" aggregate is what passes.
      if (!median) continue;
      // The key is the run's name without the aggregate's suffix, "tavixres/dump/S" and not
      // "tavixres/dump/S_median", so lookups are spelled the same with one repetition or many.
      _medians[run.run_name.str()] = Of(run);
      _shown.push_back(run);
    }
  }

  // Interleaved repetitions finish in random order, so the table can be put in order and printed
  // only here, once all runs are in. The family index orders the registrations, the instance index
  // the argument sets within one.
  void Finalize() override {
    std::stable_sort(_shown.begin(), _shown.end(), [](const Run& a, const Run& b) {
      return std::tie(a.family_index, a.per_family_instance_index) <
             std::tie(b.family_index, b.per_family_instance_index);
    });
    // The qualified call reaches the base class's printing. An unqualified one would come back to
    // the override above, which appends to _shown while this loop walks it.
    for (const Run& run : _shown) ConsoleReporter::ReportRuns({run});
    ConsoleReporter::Finalize();
  }

  /// The median time in ns of `name`, or NaN when it did not run.
  double Ns(const std::string& name) const {
    // NaN stands for "did not run" and spreads through the arithmetic: a quotient or difference
    // with one absent side is NaN too, and Summary leaves it out. That is why callers divide
    // without checking first.
    const Median* m = Find(name);
    return m == nullptr ? NAN : m->ns;
  }
  // Gives NaN both when the benchmark did not run and when it ran without setting this counter.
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
    // count per second. A run of 3 us becomes 3 * 1e9 / 1e6 = 3000 ns.
    m.ns = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    for (const auto& [key, counter] : run.counters) m.counters[key] = counter.value;
    return m;
  }

  // Returns a pointer into the map, or null when the name has no median. Map nodes stay in place
  // when others are inserted, so the pointer outlives later insertions.
  const Median* Find(const std::string& name) const {
    auto it = _medians.find(name);
    return it == _medians.end() ? nullptr : &it->second;
  }

  std::map<std::string, Median> _medians;
  std::vector<Run> _shown;
};

/// The summary: a readable list, then the same figures as "ratio" lines.
class Summary {
 public:
  // Keeps a reference, so the reporter must outlive the summary and must already hold the medians
  // when figures are asked for.
  explicit Summary(const MedianReporter& r) : _r(r) {}

  // Queues a figure for Print. Despite the name, the value may also be a time, a size or a count.
  // NaN is dropped, so a run narrowed by a filter prints the figures it has measurements for.
  void Ratio(const std::string& name, double value, const std::string& note) {
    if (std::isnan(value)) return;
    _lines.push_back({name, value, note});
  }
  /// a ÷ b of two benchmarks' medians.
  void Over(const std::string& name, const std::string& a, const std::string& b,
            const std::string& note) {
    // Above 1 means that `a` is the slower: 300 ns over 200 ns gives 1.5. The order of the
    // arguments must therefore match the "x_over_y" in the figure's name.
    Ratio(name, _r.Ns(a) / _r.Ns(b), note);
  }
  /// A target: met or missed, with the figure it is judged by.
  void Target(const std::string& what, double value, bool met) {
    // This test has to come before the verdict is used: comparisons with NaN are false, so `met`
    // arrives false for a benchmark that did not run, which would otherwise be listed as MISSED.
    if (std::isnan(value)) return;
    _targets.push_back({what, value, met ? "met" : "MISSED"});
  }
  /// A figure reported beside the targets and judged by none.
  void Report(const std::string& what, double value) {
    if (std::isnan(value)) return;
    _targets.push_back({what, value, "reported"});
  }

  // Prints both lists for a reader, then _lines once more for scripts. Targets and reported values
  // get no "ratio" line.
  void Print() const {
    std::printf("\nFigures (medians)\n");
    for (const Line& l : _lines)
      std::printf("  %-48s %12.3f  %s\n", l.name.c_str(), l.value, l.note.c_str());
    std::printf("\nTargets\n");
    for (const Line& t : _targets) {
      std::printf("  %-64s %10.3f  %s\n", t.name.c_str(), t.value, t.note.c_str());
    }
    std::printf("\n");
    // Four significant digits: 1234.56 is printed as 1235 and 123456 as 1.235e+05, so a script
    // that parses these lines must accept an exponent.
    for (const Line& l : _lines) std::printf("ratio %s %.4g\n", l.name.c_str(), l.value);
    std::fflush(stdout);
  }

 private:
  // Shared by both lists. In _lines the note explains the figure; in _targets it holds the
  // verdict: "met", "MISSED" or "reported".
  struct Line {
    std::string name;
    double value;
    std::string note;
  };
  const MedianReporter& _r;
  std::vector<Line> _lines;
  std::vector<Line> _targets;
};

/// The fastest of several benchmarks that ran: its median and its name.
struct Fastest {
  // NaN with an empty name until a candidate is found, and still so when none of them ran.
  double ns = NAN;
  std::string name;
};
Fastest FastestOf(const MedianReporter& r, const std::vector<std::string>& names) {
  Fastest best;
  for (const std::string& name : names) {
    const double ns = r.Ns(name);
    // Written as a negated >= because best.ns starts as NaN: `ns < best.ns` would be false for the
    // first candidate and nothing would ever be chosen. With 120, 90 and 90 ns the second wins,
    // and the tie keeps the earlier name.
    if (!std::isnan(ns) && !(ns >= best.ns)) best = {ns, name};
  }
  return best;
}

// Protobuf at its best on each operation, over its three message forms
// (proto3 with string or bytes fields, proto2) and, for a fresh decode, a
// message on the heap, on the stack or in an arena. A decode into a reset
// record faces the reused message.
Fastest BestProtobuf(const MedianReporter& r, const std::string& op, const std::string& f) {
  // A fresh decode has nine candidates, three forms by three places for the message; another
  // operation has three. Names that did not run are skipped by FastestOf, so the best is taken
  // from those that did.
  std::vector<std::string> names;
  for (const char* form : {"protobuf/", "protobuf_bytes/", "protobuf_proto2/"}) {
    if (op == "decode_fresh") {
      names.push_back(form + std::string("decode_fresh/") + f);
      names.push_back(form + std::string("decode_stack/") + f);
      names.push_back(form + std::string("decode_arena/") + f);
    } else {
      // The form already ends in a slash: "protobuf_bytes/", "encode" and "S" make
      // "protobuf_bytes/encode/S".
      names.push_back(form + op + "/" + f);
    }
  }
  return FastestOf(r, names);
}

// tavixres's operation beside each protobuf operation it is judged against.
struct Against {
  const char* figure;    // the figure's name before ".best_protobuf_over_tavixres"
  const char* tavixres;  // tavixres's benchmark
  const char* protobuf;  // protobuf's operation
};
// The names lack the fixture, which SummariseFixture appends. On fixture M the last row divides
// the best "decode_reused/M" by "tavixres/decode_reset/M" and is named
// "decode_reset.best_protobuf_over_tavixres.M".
constexpr Against kAgainst[] = {{"encode", "encode_reused", "encode"},
                                {"decode", "decode_fresh", "decode_fresh"},
                                {"decode_reset", "decode_reset", "decode_reused"}};

// One benchmark's median over another's, on each fixture.
struct Quotient {
  // The figure is a / b, with `a` and `b` given without their fixture. The figure's name ends up
  // in the "ratio" lines, so renaming one changes what scripts see.
  const char* figure;
  const char* a;
  const char* b;
  const char* note;
};

// Against the peers, before protobuf at its best.
constexpr Quotient kPeerQuotients[] = {
    {"encode.protobuf_over_tavixres", "protobuf/encode", "tavixres/encode_reused",
     "protobuf encode (prebuilt message) / tavixres encode (reused stream)"},
    {"encode_fresh.protobuf_over_tavixres", "protobuf/encode", "tavixres/encode_fresh",
     "protobuf encode / tavixres encode (fresh stream)"},
    {"encode.cereal_over_tavixres", "cereal/encode", "tavixres/encode_reused",
     "cereal encode / tavixres encode (reused stream)"},
    {"decode.protobuf_over_tavixres", "protobuf/decode_fresh", "tavixres/decode_fresh",
     "protobuf fresh message on the heap / tavixres fresh record"},
    {"decode_reset.protobuf_over_tavixres", "protobuf/decode_reused", "tavixres/decode_reset",
     "protobuf reused message / tavixres reset record"},
    {"decode.cereal_over_tavixres", "cereal/decode_fresh", "tavixres/decode_fresh",
     "cereal fresh struct / tavixres fresh record"},
    {"decode_reset.cereal_over_tavixres", "cereal/decode_reused", "tavixres/decode_reset",
     "cereal reused struct / tavixres reset record"},
    {"encode.protobuf_bytes_over_tavixres", "protobuf_bytes/encode", "tavixres/encode_reused",
     "protobuf encode, bytes fields / tavixres encode"},
    {"decode.protobuf_bytes_over_tavixres", "protobuf_bytes/decode_fresh", "tavixres/decode_fresh",
     "protobuf fresh message, bytes fields / tavixres fresh record"},
    {"decode.protobuf_arena_over_tavixres", "protobuf/decode_arena", "tavixres/decode_fresh",
     "protobuf message in an arena / tavixres fresh record"},
    {"decode.protobuf_bytes_arena_over_tavixres", "protobuf_bytes/decode_arena",
     "tavixres/decode_fresh", "the same, bytes fields / tavixres fresh record"},
    {"decode_reset.protobuf_bytes_over_tavixres", "protobuf_bytes/decode_reused",
     "tavixres/decode_reset", "protobuf reused message, bytes fields / tavixres reset record"},
    {"decode.protobuf_bytes_stack_over_tavixres", "protobuf_bytes/decode_stack",
     "tavixres/decode_fresh",
     "protobuf message on the stack, bytes fields / tavixres fresh record"},
    {"encode.protobuf_proto2_over_tavixres", "protobuf_proto2/encode", "tavixres/encode_reused",
     "protobuf encode, proto2 / tavixres encode"},
    {"decode.protobuf_proto2_arena_over_tavixres", "protobuf_proto2/decode_arena",
     "tavixres/decode_fresh", "protobuf message in an arena, proto2 / tavixres fresh record"},
    {"decode_reset.protobuf_proto2_over_tavixres", "protobuf_proto2/decode_reused",
     "tavixres/decode_reset", "protobuf reused message, proto2 / tavixres reset record"},
};

// Against the floors and memcpy.
constexpr Quotient kFloorQuotients[] = {
    {"encode.tavixres_over_prescribed", "tavixres/encode_reused", "prescribed/encode",
     "tavixres encode / what the rules prescribe (bare items, frames, string copies)"},
    {"decode.tavixres_over_prescribed", "tavixres/decode_fresh", "prescribed/decode_fresh",
     "tavixres fresh decode / what the rules prescribe (bare reads, frames, growth, temporaries)"},
    {"decode_reset.tavixres_over_prescribed", "tavixres/decode_reset", "prescribed/decode_reset",
     "tavixres reset decode / what the rules prescribe (the reset's work, then as fresh)"},
    {"prescribed.encode_over_floor", "prescribed/encode", "floor/encode_items",
     "the prescribed encode / the bare items"},
    {"prescribed.decode_over_floor", "prescribed/decode_fresh", "floor/decode_items",
     "the prescribed fresh decode / the bare reads"},
    {"dump.over_decode", "tavixres/dump", "tavixres/decode_fresh",
     "text dump into a reused std::ostringstream / fresh decode"},
    {"encode.tavixres_over_floor", "tavixres/encode_reused", "floor/encode_items",
     "tavixres encode (reused stream) / the bare items"},
    {"decode_reset.tavixres_over_floor", "tavixres/decode_reset", "floor/decode_items",
     "tavixres reset decode / the bare reads"},
    {"decode.tavixres_over_floor", "tavixres/decode_fresh", "floor/decode_items",
     "tavixres fresh decode / the bare reads"},
    {"encode.protobuf_over_floor", "protobuf/encode", "floor/encode_items",
     "protobuf encode / the bare items: the best encode ratio within the interface"},
    {"encode.floor_over_memcpy", "floor/encode_items", "memcpy/lines_apart",
     "the bare items / memcpy"},
    {"decode.protobuf_over_floor", "protobuf/decode_fresh", "floor/decode_items",
     "protobuf fresh decode / the bare reads"},
    {"encode.tavixres_over_memcpy", "tavixres/encode_reused", "memcpy/lines_apart",
     "tavixres encode / memcpy of as many bytes"},
    {"encode.tavixres_over_memcpy_page_aligned", "tavixres/encode_reused", "memcpy/page_aligned",
     "the same, both buffers page-aligned"},
    {"decode.tavixres_over_memcpy", "tavixres/decode_fresh", "memcpy/lines_apart",
     "tavixres decode (fresh) / memcpy of as many bytes"},
};

// The figures of one fixture; fixture S carries the plain names, the others
// a suffix.
void SummariseFixture(Summary& s, const MedianReporter& r, const std::string& f) {
  const std::string x = f == "S" ? "" : "." + f;
  const std::string tav = "tavixres/";
  // Generic because the two tables are arrays of different length and so of different types.
  auto quotients = [&](const auto& table) {
    for (const Quotient& q : table) {
      // The parentheses matter: "/" + f makes a std::string first, to which the table's C string
      // can be joined. Without them, q.a + "/" would add two pointers, which does not compile.
      s.Over(q.figure + x, q.a + ("/" + f), q.b + ("/" + f), q.note);
    }
  };
  quotients(kPeerQuotients);
  // Fixture N has no JSON figures, so these four stay out of the tables, which are applied to
  // every fixture.
  if (f != "N") {
    s.Over("json_write.protobuf_over_tavixres" + x, "protobuf/json_write/" + f,
           "tavixres/json_write/" + f, "MessageToJsonString / TavJsonAppend, into a kept string");
    s.Over("json_read.protobuf_over_tavixres" + x, "protobuf/json_read/" + f,
           "tavixres/json_read/" + f, "JsonStringToMessage / TavJsonParse, into a new message");
    s.Over("json_read.simdjson_over_tavixres" + x, "simdjson/json_read/" + f,
           "tavixres/json_read/" + f, "simdjson On-Demand / TavJsonParse, into a new record");
    s.Over("json_read.rapidjson_over_tavixres" + x, "rapidjson/json_read/" + f,
           "tavixres/json_read/" + f, "RapidJSON SAX / TavJsonParse, into a new record");
  }
  for (const Against& a : kAgainst) {
    // The winner is chosen afresh for each operation and fixture, so two such figures may rest on
    // different protobuf forms; the note names the one used.
    const Fastest best = BestProtobuf(r, a.protobuf, f);
    s.Ratio(std::string(a.figure) + ".best_protobuf_over_tavixres" + x,
            best.ns / r.Ns(tav + a.tavixres + "/" + f), "the fastest protobuf: " + best.name);
  }
  s.Ratio("floor.encode_items_ns" + x, r.Ns("floor/encode_items/" + f),
          "the record's items as bare kernel calls");
  s.Ratio("floor.decode_items_ns" + x, r.Ns("floor/decode_items/" + f),
          "the record's items read by bare kernel calls into kept targets");
  quotients(kFloorQuotients);
  s.Ratio("dump.ns_per_record" + x, r.Ns(tav + "dump/" + f), "text dump, ns per record");
  // The item count comes from the encode benchmark and divides the decodes as well. If
  // encode_reused is filtered out, all three per-item figures vanish, even when the decodes ran.
  const double items = r.Counter(tav + "encode_reused/" + f, "items");
  s.Ratio("encode.ns_per_item" + x, r.Ns(tav + "encode_reused/" + f) / items,
          "reused stream, ns per wire item");
  s.Ratio("decode.ns_per_item" + x, r.Ns(tav + "decode_fresh/" + f) / items,
          "fresh record, ns per wire item");
  s.Ratio("decode_reset.ns_per_item" + x, r.Ns(tav + "decode_reset/" + f) / items,
          "reset record, ns per wire item");
  // Sizes are measured here and not read from the benchmarks' results, so these lines are printed
  // whatever filter the run was given.
  const bench::WireSizes w = bench::MeasureWireSizes(bench::Fixture(f));
  s.Ratio("wire.tavixres_bytes" + x, static_cast<double>(w.tavixres), "bytes");
  s.Ratio("wire.protobuf_bytes" + x, static_cast<double>(w.protobuf), "bytes");
  s.Ratio("wire.cereal_bytes" + x, static_cast<double>(w.cereal), "bytes");
  s.Ratio("wire.tavixres_over_protobuf" + x,
          static_cast<double>(w.tavixres) / static_cast<double>(w.protobuf), "size");
  for (const char* op : {"decode_fresh", "decode_reset", "copy", "encode_reused"}) {
    s.Ratio(std::string("allocs.") + op + x, r.Counter(tav + op + "/" + f, "allocs"),
            "allocations per operation");
  }
  // Printed beside the measured "allocs." figures for comparison; nothing in the summary judges
  // one against the other.
  for (const char* op : {"decode_fresh", "decode_reset"}) {
    s.Ratio(std::string("allocs_expected.") + op + x,
            r.Counter(tav + op + "/" + f, "allocs_expected"),
            "one per string item, plus the path list's growth steps");
  }
}

// The band around its mid-range that holds a series: (max - min) / (max +
// min), so 0.2 means every value lies within 20% of one value.
double Band(const std::vector<double>& values) {
  // NaN values are skipped, and with none left hi stays 0 and the result is NaN. For 80, 100 and
  // 120 the band is 40 / 200 = 0.2, which is 100 give or take 20%. A single value gives 0.
  double lo = INFINITY, hi = 0;
  for (double v : values) {
    if (std::isnan(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return hi == 0 ? NAN : (hi - lo) / (hi + lo);
}

// The last of six sizes, 1 to 100,000 in powers of ten. The notes and targets spell the range out
// in their text, so a change here must be made there too.
constexpr int kLargest = 100000;
const std::string kScaling = "tavixres/scaling/";

// The scaling series: ns per path, and its band from 10 to 100,000 paths.
std::map<std::string, double> SummariseScaling(Summary& s, const MedianReporter& r) {
  // Keyed by operation; JudgeTargets looks the bands up by the same strings.
  std::map<std::string, double> band;
  for (const char* op : {"encode_reused", "encode_fresh", "decode_fresh", "decode_reset"}) {
    std::vector<double> perPath;
    for (int paths = 1; paths <= kLargest; paths *= 10) {
      const std::string name = kScaling + op + "/" + std::to_string(paths);
      const std::string figure = std::string("scaling.") + op;
      const double ns = r.Ns(name) / paths;
      s.Ratio(figure + ".ns_per_path." + std::to_string(paths), ns, "ns per path");
      s.Ratio(figure + ".faults_per_path." + std::to_string(paths),
              r.Counter(name, "faults") / paths, "minor page faults per path");
      // One path is left out of the band: there the cost of the record's other fields falls on a
      // single path and would swamp the spread.
      if (paths >= 10) perPath.push_back(ns);
    }
    band[op] = Band(perPath);
    s.Ratio(std::string("scaling.") + op + ".band", band[op],
            "(max - min) / (max + min) of ns per path, 10 to 100,000 paths");
  }
  return band;
}

// A fresh decode's page faults, priced at what a first touch costs on its
// own: the share of its time that goes to faulting in fresh memory, and its
// band with that time taken out. Returns the share at 100,000 paths.
double SummariseFirstTouch(Summary& s, const MedianReporter& r) {
  // Time and faults come from the same benchmark, so their quotient is the price of one fault:
  // 200,000 ns with 400 faults is 500 ns each.
  const double perFault = r.Ns("memory/first_touch") / r.Counter("memory/first_touch", "faults");
  s.Ratio("memory.first_touch_ns_per_fault", perFault,
          "a page mapped, written once and returned, per fault");
  std::vector<double> rest;
  double share = NAN;
  for (int paths = 1; paths <= kLargest; paths *= 10) {
    const std::string name = kScaling + "decode_fresh/" + std::to_string(paths);
    // An estimate, not a measurement. At 500 ns a fault, 300 faults are 150,000 ns; of a decode of
    // 600,000 ns that is a share of 0.25, and the 450,000 ns left over 10,000 paths are 45 ns per
    // path.
    const double faulting = r.Counter(name, "faults") * perFault;
    share = faulting / r.Ns(name);
    s.Ratio("scaling.decode_fresh.first_touch_share." + std::to_string(paths), share,
            "share of a fresh decode's time in first-touch faults");
    if (paths >= 10) rest.push_back((r.Ns(name) - faulting) / paths);
  }
  s.Ratio("scaling.decode_fresh.band_less_first_touch", Band(rest),
          "the band of a fresh decode with its first-touch faults taken out");
  // Holds the value of the loop's last pass, the one at kLargest, and is NaN when that size did
  // not run.
  return share;
}

// TavString against std::string, and a path's copy.
void SummariseValues(Summary& s, const MedianReporter& r) {
  for (const char* op : {"copy_release", "copy_release_spread", "assign", "pass_by_value", "equal",
                         "less", "concatenate"}) {
    for (int length : {8, 15, 16, 64, 1024}) {
      // The tail serves the benchmark names and the figure's name alike, so the figure keeps the
      // slash: "string.equal/16.std_over_tavixres".
      const std::string tail = std::string(op) + "/" + std::to_string(length);
      s.Over("string." + tail + ".std_over_tavixres", "std::string/" + tail, "TavString/" + tail,
             "std::string / TavString");
    }
  }
  // From here on the figures are absolute times and counts of the library's own types, no longer
  // quotients against std::string.
  s.Ratio("string.copy_release_ns", r.Ns("TavString/copy_release/64"),
          "TavString copy plus release (64 characters)");
  s.Ratio("string.copy_release_spread_ns", r.Ns("TavString/copy_release_spread/64"),
          "the same over eight strings in turn");
  s.Ratio("floor.count_raise_and_fall_ns", r.Ns("floor/count_raise_and_fall"),
          "one count raised and lowered in memory, inline: the chain a copy and release wait on");
  s.Ratio("allocs.string_copy", r.Counter("TavString/copy_release/64", "allocs"),
          "allocations per TavString copy");
  s.Ratio("allocs.path_copy", r.Counter("TavPath/copy_release", "allocs"),
          "allocations per TavPath copy");
  s.Ratio("path.copy_release_ns", r.Ns("TavPath/copy_release"), "TavPath copy plus release");
}

/// The closed gate's cost and allocations.
struct Gate {
  // Both are differences from the unframed twin, not totals, so noise between two medians can
  // bring the time below zero.
  double ns;
  double allocs;
};

// The frame: the library's traced Reset against the same operation built
// without its frame (bench/reset_twins.cpp).
Gate SummariseFrame(Summary& s, const MedianReporter& r) {
  // The baseline that most figures here subtract. If the twin did not run, those differences are
  // NaN and are left out, and the gate's two targets with them.
  const double unframed = r.Ns("frame/unframed_twin");
  // With 7.5 ns for the traced Reset and 5 ns for the twin, the gate costs 2.5 ns. Allocations are
  // subtracted in the same way, so what the body itself allocates does not count against the gate.
  const Gate closed = {
      r.Ns("frame/closed_gate_level0") - unframed,
      r.Counter("frame/closed_gate_level0", "allocs") - r.Counter("frame/unframed_twin", "allocs")};
  s.Ratio("frame.closed_gate_ns", closed.ns,
          "traced Reset, level 0, minus the same operation built without its frame");
  s.Ratio("frame.closed_gate_off_ns", r.Ns("frame/closed_gate_off") - unframed,
          "the same with tracing off but every other setting open");
  s.Ratio("frame.open_gate_discard_ns", r.Ns("frame/open_gate_discard") - unframed,
          "gate open into a discarding sink, minus the unframed operation");
  s.Ratio("frame.twin_closed_gate_ns", r.Ns("frame/framed_twin_level0") - unframed,
          "Reset rebuilt beside its unframed twin, level 0, minus the twin");
  // A check on the baseline: the further this strays from 1, the more closed_gate_ns contains a
  // difference in build besides the cost of the frame.
  s.Over("frame.library_over_framed_twin", "frame/closed_gate_level0", "frame/framed_twin_level0",
         "the library's Reset / the same rebuilt beside the twin: 1 if built alike");
  s.Ratio("frame.unframed_ns", unframed, "Reset's body built without its frame");
  s.Ratio("frame.one_call_ns", r.Ns("frame/one_call"),
          "one exported call with a trivial body (ResetLevelMembers)");
  // Does not depend on the twins. It still includes the work of the inlined body, so it stands as
  // a bound above the frame's own cost.
  s.Ratio("frame.closed_gate_bound_ns", r.Ns("frame/closed_gate_level0") - r.Ns("frame/one_call"),
          "traced Reset, level 0, minus one exported call: the frame and the inlined body");
  s.Ratio("allocs.closed_gate", closed.allocs, "allocations a closed gate adds");
  return closed;
}

// The targets of docs/performance.md.
void JudgeTargets(Summary& s, const MedianReporter& r, const std::map<std::string, double>& band,
                  double firstTouchShare, const Gate& gate) {
  // The same quotient as Summary::Over, but handed back for judging and not queued as a figure.
  auto over = [&](const std::string& a, const std::string& b) { return r.Ns(a) / r.Ns(b); };
  double v = NAN;
  for (const char* f : {"S", "M", "N"}) {
    const std::string at = std::string(" (") + f + ")";
    v = over(std::string("tavixres/encode_reused/") + f, std::string("prescribed/encode/") + f);
    // The limit stands twice, in the text and in the condition, and nothing ties the two together;
    // change both at once.
    s.Target("encode / its prescribed floor <= 1.05" + at, v, v <= 1.05);
    v = over(std::string("tavixres/decode_fresh/") + f,
             std::string("prescribed/decode_fresh/") + f);
    s.Target("decode, fresh record / its prescribed floor <= 1.05" + at, v, v <= 1.05);
    v = over(std::string("tavixres/decode_reset/") + f,
             std::string("prescribed/decode_reset/") + f);
    s.Target("decode, reset record / its prescribed floor <= 1.05" + at, v, v <= 1.05);
  }
  v = over("tavixres/decode_reset/S", "floor/decode_items/S");
  s.Target("decode, reset record / the bare decode floor <= 1.75 (S)", v, v <= 1.75);
  v = over("tavixres/decode_fresh/S", "floor/decode_items/S");
  s.Target("decode, fresh record / the bare decode floor <= 2.2 (S)", v, v <= 2.2);
  // Encode cannot pass protobuf while each traced operation keeps its
  // frame: reported beside the targets, not judged.
  v = BestProtobuf(r, "encode", "S").ns / r.Ns("tavixres/encode_reused/S");
  s.Report("encode: protobuf at its best / tavixres (S; the frames keep it behind)", v);
  for (const char* f : {"S", "M"}) {
    const std::string at = std::string(" (") + f + ")";
    // The quotient is turned round here, protobuf over tavixres, so higher is better and the test
    // is >=.
    v = BestProtobuf(r, "decode_fresh", f).ns / r.Ns(std::string("tavixres/decode_fresh/") + f);
    s.Target("decode, fresh: protobuf at its best / tavixres >= 1.5" + at, v, v >= 1.5);
    v = BestProtobuf(r, "decode_reused", f).ns / r.Ns(std::string("tavixres/decode_reset/") + f);
    s.Target("decode, reset: protobuf at its best / tavixres >= 1.2" + at, v, v >= 1.2);
  }
  v = over("tavixres/dump/S", "tavixres/decode_fresh/S");
  s.Target("text dump / fresh decode <= 1 (S)", v, v <= 1);
  // A strict bound, unlike the inclusive limits of the ratios: exactly 3 ns is a miss.
  s.Target("closed gate adds < 3 ns (against Reset built without its frame)", gate.ns, gate.ns < 3);
  // Compared exactly, so a difference of either sign is a miss.
  s.Target("closed gate allocates nothing", gate.allocs, gate.allocs == 0);
  for (const char* op : {"encode_reused", "encode_fresh", "decode_reset"}) {
    auto it = band.find(op);
    if (it == band.end()) continue;
    // 0.2 is Band's measure of +-20%: the slowest size may cost at most 1.5 times the fastest per
    // path, as (3 - 2) / (3 + 2) = 0.2.
    s.Target(std::string("ns per path within +-20%, 10..100,000 paths: ") + op, it->second,
             it->second <= 0.2);
  }
  // The fresh decode's band is shown without a verdict, followed by the share of its time that
  // goes to first-touch faults, which helps to read it.
  if (auto it = band.find("decode_fresh"); it != band.end()) {
    s.Report("ns per path, 10..100,000 paths: decode_fresh (band)", it->second);
  }
  s.Report("decode_fresh at 100,000 paths: share of time in first-touch faults", firstTouchShare);
}

void Summarise(const MedianReporter& r) {
  // The steps fill the summary in the order it is printed. The scaling, first-touch and frame
  // steps also return what JudgeTargets needs, so it comes after them, and Print comes last.
  Summary s(r);
  for (const std::string f : {"S", "M", "N"}) SummariseFixture(s, r, f);
  const std::map<std::string, double> band = SummariseScaling(s, r);
  const double firstTouchShare = SummariseFirstTouch(s, r);
  SummariseValues(s, r);
  const Gate gate = SummariseFrame(s, r);
  JudgeTargets(s, r, band, firstTouchShare, gate);
  s.Print();
}

bool Given(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i) {
    // Compares the flag's own length only, so "--benchmark_repetitions=3" counts as given whatever
    // its value.
    if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Medians of repeated runs unless the caller says otherwise. The
  // repetitions are interleaved in random order, so that a change in the
  // machine's load during the run falls on every benchmark alike and not on
  // one side of a ratio.
  std::vector<std::string> defaults;
  if (!Given(argc, argv, "--benchmark_repetitions"))
    defaults.push_back("--benchmark_repetitions=5");
  if (!Given(argc, argv, "--benchmark_min_time")) defaults.push_back("--benchmark_min_time=0.1");
  if (!Given(argc, argv, "--benchmark_enable_random_interleaving"))
    defaults.push_back("--benchmark_enable_random_interleaving=true");
  std::vector<char*> args(argv, argv + argc);
  // Takes pointers into the strings held by `defaults`, hence the loop by reference. The vector
  // must not grow after this point, since moving its strings could leave the pointers dangling.
  for (std::string& d : defaults) args.push_back(d.data());
  // Counted before the null pointer is added, so that count and array have the form of main's own
  // argc and argv.
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  // Takes out the flags it knows and lowers `count`; what remains is unknown to the library and
  // ends the program below before a benchmark has run.
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  MedianReporter reporter;
  // Calls the reporter's Finalize before it returns, so the table is out and the medians are
  // complete when Summarise reads them.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  Summarise(reporter);
  benchmark::Shutdown();
  // A missed target does not change the exit status; a script has to read the printed lines to
  // notice one.
  return 0;
}
