// Strings through the stream, then through the string operations.
//
// Each string item read writes exactly the bytes it came from and reads back
// to the same bytes. Pairs of the strings read are concatenated, appended,
// appended to themselves and compared, with std::string as the oracle.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

// All the bytes, zeros inside included.
std::string Bytes(const TavString& s) { return std::string(s.C_str(), s.Length()); }

// What the zero-terminated operations see.
std::string Text(const TavString& s) { return std::string(s.C_str()); }

void CheckPair(const TavString& a, const TavString& b) {
  if (a.IsNull() || b.IsNull()) {
    tavfuzz::Check((a == b) == (a.IsNull() && b.IsNull()), "== on a null string");
    tavfuzz::Check((a < b) == (a.IsNull() && !b.IsNull()), "< on a null string");
    return;
  }
  const std::string oldA = Bytes(a), oldB = Bytes(b);
  tavfuzz::Check((a == b) == (Text(a) == Text(b)), "== disagrees with std::string");
  tavfuzz::Check((a < b) == (Text(a) < Text(b)), "< disagrees with std::string");

  const TavString joined = a | b;
  tavfuzz::Check(Bytes(joined) == oldA + oldB, "a | b disagrees with std::string");
  tavfuzz::Check(joined.C_str()[joined.Length()] == '\0', "a | b is not terminated");
  const TavString joinedText = a | b.C_str();
  tavfuzz::Check(Bytes(joinedText) == oldA + Text(b), "a | psz disagrees with std::string");

  TavString self = a;
  const TavString& alias = self;  // through a reference: appending to itself is meant
  self |= alias;
  tavfuzz::Check(Bytes(self) == oldA + oldA, "a |= a is not the text twice");
  TavString inner = a;
  inner |= inner.C_str();
  tavfuzz::Check(Bytes(inner) == oldA + Text(a), "a |= a.C_str() is not the text twice");

  tavfuzz::Check(Bytes(a) == oldA && Bytes(b) == oldB, "an operand changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const unsigned long others = tavfuzz::Sink().others;
  TavStream in(data, size);
  std::vector<TavString> strings;
  while (in.NextKind() != TavStream::Kind::End && strings.size() < 8) {
    const std::size_t start = in.Tell();
    TavString s;
    try {
      in >> s;
    } catch (const TavStreamError&) {
      tavfuzz::Check(in.Tell() == start, "a failed read moved the read position");
      tavfuzz::Check(s.IsNull(), "a failed read changed its target");
      break;
    }
    tavfuzz::CheckSameBytes(s, data + start, in.Tell() - start);
    tavfuzz::Check(tavfuzz::Dump(s) == (s.IsNull() ? "<null>" : Text(s)), "the text form");
    strings.push_back(s);
  }
  for (const TavString& a : strings) {
    for (const TavString& b : strings) CheckPair(a, b);
  }
  tavfuzz::CheckNoContractReports(others);
  return 0;
}
