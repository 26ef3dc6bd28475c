// The values that gdb_printers_test.py prints in gdb, stopped in Inspect():
// a translate-assignment record with three paths (a plain one, one with an
// empty name and a null system group, one with a hostile name), an activity
// key, strings, counted binaries, a string of every byte, and forged values
// whose memory is garbage. With an argument, it also writes a capture of the
// record `sweep` to that file, for tavix to show.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "tavixres.h"

namespace {

TavString Bytes(const std::string& bytes) {
  TavString s;
  std::string filler = bytes;
  for (char& c : filler) {
    if (c == '\0') c = 'x';
  }
  s = filler.c_str();
  if (!bytes.empty()) std::memcpy(static_cast<TavBinary&>(s).Data(), bytes.data(), bytes.size());
  return s;
}

TavOID Oid(unsigned char first) {
  TavOID oid;
  TavStream s;
  char bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<char>(first + 0x11 * i);
  s.PutVarOpaque(bytes, sizeof bytes);
  s >> oid;
  return oid;
}

// Every byte value but the double quote, then sequences that are and are not
// well-formed UTF-8, ending in a cut one.
std::string EveryByte() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != '"') bytes += static_cast<char>(b);
  }
  bytes +=
      "\xc3\xa9|\xc2\xa0|\xc2\x9b|\xc2\x80|\xe2\x82\xac|\xed\x9f\xbf|\xed\xa0\x80|\xe0\x80\x80|"
      "\xe0\xa0\x80|\xf0\x9f\x98\x80|\xf4\x8f\xbf\xbf|\xf4\x90\x80\x80|\xf0\x80\x80\x80|\xc0\xaf|"
      "\xe2\x82";
  return bytes;
}

// What a string, a binary and a sequence look like in memory, for forging
// garbage ones that the program itself never uses as values.
struct RawRep {
  const void* data;
  std::uint32_t len;
  std::int32_t refCount;
  std::uint32_t allocLen;
};
struct RawCounted {
  const void* rep;
};
struct RawSequence {
  const void* data;
  std::size_t size;
  std::size_t capacity;
};

}  // namespace

// Where the debugger stops; it looks at main's values.
extern "C" [[gnu::noinline]] void Inspect() { asm volatile(""); }

int main(int argc, char** argv) {
  TavString empty, group, name, hostile, fullName;
  empty = "";
  group = "acme";
  name = "finance";
  static const char kHostile[] = "M\xc3\xbcller \"q\" \\ \x01\x1b[31m\x7f\xff\xc2\x9b\0z";
  hostile = Bytes(std::string(kHostile, sizeof kHostile - 1));
  fullName = "invoice.approve";
  const TavString null;

  TavXlateAssignmentData record;
  record.Reset();
  record.resolutionData.qType = 26;
  record.resolutionData.AddPath(
      TavPath(name, group, TavEntityType::Qualified, TavLinkType::Type(2), TavClosure::Type(1), 7));
  record.resolutionData.AddPath(TavPath(empty, null, TavEntityType::Primary, TavLinkType::Type(-1),
                                        TavClosure::Type(0), 4294967295u));
  record.resolutionData.AddPath(TavPath(hostile, group, TavEntityType::Secondary,
                                        TavLinkType::Type(0), TavClosure::Type(3), 42));
  record.resolutionData.lowerLevel = 2;
  record.resolutionData.upperLevel = -5;
  record.resolutionData.lowerLevelMember = 1;
  record.resolutionData.upperLevelMember = 9;
  record.activityKey.fullName = fullName;
  record.activityKey.atid.oid = Oid(0x5f);
  record.activityKey.atid.number = -7;
  record.activityKey.block = 3;
  record.activityKey.biid.oid1 = Oid(0x01);
  record.activityKey.biid.oid2 = Oid(0xf0);
  record.activityKey.kind = TavActImplKind::Type(1);
  record.strings.push_back(name);
  record.strings.push_back(null);
  record.strings.push_back(empty);

  [[maybe_unused]] TavResolvedPerson person;
  person.name = hostile;
  person.assignReason = -2;
  TavBTID btid;
  btid.oid = Oid(0xa0);
  const TavOID nullOid;
  const TavBinary nullBinary;
  const TavBinary binary = hostile;
  TavXlateAssignmentData fresh;

  TavXlateAssignmentData sweep;
  sweep.Reset();
  const TavString every = Bytes(EveryByte());
  sweep.resolutionData.AddPath(TavPath(every, group, TavEntityType::Qualified, TavLinkType::Type(0),
                                       TavClosure::Type(0), 0));

  // Garbage: a string whose representation is unmapped, one whose length
  // passes its room, one of 4 GiB at an unmapped address, one of 4 GiB whose
  // bytes are readable, and sequences whose counts contradict each other.
  static const char few[] = "abc";
  static const char kReadable[4096] = {'r'};
  [[maybe_unused]] const RawRep longerThanRoom = {few, 4, 1, 3};
  [[maybe_unused]] const RawRep hugeUnmapped = {reinterpret_cast<const void*>(0x10), 0xfffffff0u, 1,
                                                0xffffffffu};
  [[maybe_unused]] const RawRep hugeReadable = {kReadable, 0xfffffff0u, 1, 0xffffffffu};
  [[maybe_unused]] const RawRep freed = {few, 3, 0, 3};
  [[maybe_unused]] const RawCounted unmappedRep = {reinterpret_cast<const void*>(0x8)};
  [[maybe_unused]] const RawCounted badLength = {&longerThanRoom};
  [[maybe_unused]] const RawCounted badHuge = {&hugeUnmapped};
  [[maybe_unused]] const RawCounted readableHuge = {&hugeReadable};
  [[maybe_unused]] const RawCounted badCount = {&freed};
  [[maybe_unused]] const RawSequence sizePastCapacity = {few, 5, 2};
  [[maybe_unused]] const RawSequence capacityPastMost = {few, 1, ~std::size_t{0}};
  [[maybe_unused]] const RawSequence noStorage = {nullptr, 0, 4};
  [[maybe_unused]] const RawSequence unmappedElements = {reinterpret_cast<const void*>(0x10), 2, 2};

  if (argc > 1) {
    TavStream capture;
    capture << sweep;
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(capture.Data()),
              static_cast<std::streamsize>(capture.Size()));
    if (!out.flush()) return 1;
  }

  Inspect();
  return 0;
}
