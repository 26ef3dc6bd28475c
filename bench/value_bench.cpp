// Values: TavString against std::string, and a path's copy.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "bench.h"

namespace bench {
namespace {

const std::size_t kLengths[] = {8, 15, 16, 64, 1024};

std::string StdText(std::size_t length, char last = 'x') {
  std::string text(length, 'a');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
  if (length != 0) text[length - 1] = last;
  return text;
}

TavString TavText(std::size_t length, char last = 'x') {
  TavString s;
  s = StdText(length, last).c_str();
  return s;
}

template <class S>
S Text(std::size_t length, char last = 'x');
template <>
TavString Text<TavString>(std::size_t length, char last) {
  return TavText(length, last);
}
template <>
std::string Text<std::string>(std::size_t length, char last) {
  return StdText(length, last);
}

std::string AsStd(const TavString& s) { return s.C_str(); }
std::string AsStd(const std::string& s) { return s; }

TavString Join(const TavString& a, const TavString& b) { return a | b; }
std::string Join(const std::string& a, const std::string& b) { return a + b; }

bool Checked(benchmark::State& state, bool ok) {
  if (!ok) state.SkipWithError("value check failed");
  return ok;
}

template <class S>
void CopyRelease(benchmark::State& state) {
  const S source = Text<S>(static_cast<std::size_t>(state.range(0)));
  if (!Checked(state, AsStd(S(source)) == AsStd(source))) return;
  AllocScope allocs(state);
  for (auto _ : state) {
    S copy(source);
    benchmark::DoNotOptimize(&copy);
  }
}

// The same over eight sources in turn: eight independent counts instead of
// one, so that a copy need not wait for the previous release of the same count.
template <class S>
void CopyReleaseSpread(benchmark::State& state) {
  const std::size_t length = static_cast<std::size_t>(state.range(0));
  std::vector<S> sources;
  for (char c = 'a'; c < 'i'; ++c) sources.push_back(Text<S>(length, c));
  AllocScope allocs(state);
  std::size_t i = 0;
  for (auto _ : state) {
    i = (i + 1) & 7;
    S copy(sources[i]);
    benchmark::DoNotOptimize(&copy);
  }
}

// What one count's raise and fall cost on their own, with nothing else: the
// floor of a copy and release of the same string, which must wait for each
// other through the count in memory.
void CountChain(benchmark::State& state) {
  std::int32_t count = 1;
  std::int32_t* p = &count;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p);
    ++*p;
    benchmark::ClobberMemory();
    --*p;
    benchmark::ClobberMemory();
  }
}

template <class S>
void Assign(benchmark::State& state) {
  const std::size_t length = static_cast<std::size_t>(state.range(0));
  const S sources[2] = {Text<S>(length, 'x'), Text<S>(length, 'y')};
  S target = sources[1];
  target = sources[0];
  if (!Checked(state, AsStd(target) == AsStd(sources[0]))) return;
  AllocScope allocs(state);
  unsigned which = 0;
  for (auto _ : state) {
    which ^= 1U;
    target = sources[which];
    benchmark::DoNotOptimize(&target);
  }
}

template <class S>
[[gnu::noinline]] void TakeByValue(S value) {
  benchmark::DoNotOptimize(&value);
}

template <class S>
void PassByValue(benchmark::State& state) {
  const S source = Text<S>(static_cast<std::size_t>(state.range(0)));
  AllocScope allocs(state);
  for (auto _ : state) TakeByValue<S>(source);
}

// Equal texts in distinct buffers: the whole text is compared.
template <class S>
void Equal(benchmark::State& state) {
  const std::size_t length = static_cast<std::size_t>(state.range(0));
  const S a = Text<S>(length);
  const S b = Text<S>(length);
  if (!Checked(state, a == b)) return;
  AllocScope allocs(state);
  for (auto _ : state) {
    bool same = a == b;
    benchmark::DoNotOptimize(same);
  }
}

// Texts that differ in their last character.
template <class S>
void Less(benchmark::State& state) {
  const std::size_t length = static_cast<std::size_t>(state.range(0));
  const S a = Text<S>(length, 'x');
  const S b = Text<S>(length, 'y');
  if (!Checked(state, a < b && !(b < a))) return;
  AllocScope allocs(state);
  for (auto _ : state) {
    bool less = a < b;
    benchmark::DoNotOptimize(less);
  }
}

// Two texts of the length each, joined into a new value.
template <class S>
void Concatenate(benchmark::State& state) {
  const std::size_t length = static_cast<std::size_t>(state.range(0));
  const S a = Text<S>(length, 'x');
  const S b = Text<S>(length, 'y');
  if (!Checked(state, AsStd(Join(a, b)) == AsStd(a) + AsStd(b))) return;
  AllocScope allocs(state);
  for (auto _ : state) {
    S joined = Join(a, b);
    benchmark::DoNotOptimize(&joined);
  }
}

void PathCopy(benchmark::State& state) {
  const TavPath& source = Fixture("S").resolutionData.paths[1];
  {
    const TavPath copy(source);
    if (!(copy.Name() == source.Name()) || copy.MemberID() != source.MemberID()) {
      state.SkipWithError("path copy differs");
      return;
    }
  }
  AllocScope allocs(state);
  for (auto _ : state) {
    TavPath copy(source);
    benchmark::DoNotOptimize(&copy);
  }
}

// One operation on TavString and on std::string, at every length.
void RegisterBoth(const char* op, void (*tav)(benchmark::State&),
                  void (*standard)(benchmark::State&)) {
  for (const auto& [family, fn] :
       {std::pair{"TavString", tav}, std::pair{"std::string", standard}}) {
    auto* b = benchmark::RegisterBenchmark((std::string(family) + "/" + op).c_str(), fn);
    for (std::size_t length : kLengths) b->Arg(static_cast<std::int64_t>(length));
  }
}

const bool kRegistered = [] {
  RegisterBoth("copy_release", CopyRelease<TavString>, CopyRelease<std::string>);
  RegisterBoth("copy_release_spread", CopyReleaseSpread<TavString>, CopyReleaseSpread<std::string>);
  benchmark::RegisterBenchmark("floor/count_raise_and_fall", CountChain);
  RegisterBoth("assign", Assign<TavString>, Assign<std::string>);
  RegisterBoth("pass_by_value", PassByValue<TavString>, PassByValue<std::string>);
  RegisterBoth("equal", Equal<TavString>, Equal<std::string>);
  RegisterBoth("less", Less<TavString>, Less<std::string>);
  RegisterBoth("concatenate", Concatenate<TavString>, Concatenate<std::string>);
  benchmark::RegisterBenchmark("TavPath/copy_release", PathCopy);
  return true;
}();

}  // namespace
}  // namespace bench
