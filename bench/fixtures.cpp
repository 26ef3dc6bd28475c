// The records the suite measures, and what a correct round trip means.
#include <map>
#include <memory>

#include "bench.h"

namespace bench {
namespace {

// A text of `length` characters that differs from path to path.
std::string Text(std::size_t length, std::size_t seed) {
  std::string text;
  text.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    // Seed 0 gives "adgj...", seed 1 "hknq..."; a text runs through all 26 letters before it
    // repeats.
    text += static_cast<char>('a' + (seed * 7 + i * 3) % 26);
  }
  return text;
}

TavString Str(const std::string& text) {
  TavString s;
  s = text.c_str();
  return s;
}

TavOID OidOf(unsigned char first) {
  unsigned char bytes[16];
  // OidOf(0x01) holds 0x01 to 0x10. MakeRecord's other two start at 0x21 and 0x41, so no byte is
  // shared and swapped OIDs show in SameOnWire.
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(first + i);
  return MakeOid(bytes);
}

// Growth steps of the path list (1, 2, 3, 4, 6, 9, ...) until it holds `n`.
std::size_t GrowthSteps(std::size_t n) {
  std::size_t steps = 0;
  for (std::size_t capacity = 0; capacity < n; ++steps) {
    // The capacity + 1 arm carries growth past 0 and 1, where adding half changes nothing and the
    // loop would not end. 3 paths take 3 steps; 100 take 13, ending at a capacity of 141.
    capacity = std::max(capacity + 1, capacity + capacity / 2);
  }
  return steps;
}

}  // namespace

// Puts the 16 bytes as an opaque item and reads them back as an OID, so it relies on that being
// the OID's wire form. OidBytes goes the other way.
TavOID MakeOid(const unsigned char* bytes) {
  TavStream s;
  s.PutVarOpaque(reinterpret_cast<const char*>(bytes), 16);
  TavOID oid;
  s >> oid;
  return oid;
}

// Reading the returned stream starts at its first item without a Rewind, which RoundTripFault
// relies on.
TavStream Encoded(const TavXlateAssignmentData& record) {
  TavStream s;
  s << record;
  return s;
}

std::string OidBytes(const TavOID& oid) {
  TavStream s;
  s << oid;
  char bytes[16];
  s.GetVarOpaque(bytes, sizeof(bytes));
  return std::string(bytes, sizeof(bytes));
}

TavXlateAssignmentData MakeRecord(std::size_t paths, bool emptyNames) {
  TavXlateAssignmentData record;
  record.Reset();
  TavResolutionData& data = record.resolutionData;
  data.qType = 0x1a;
  for (std::size_t i = 0; i < paths; ++i) {
    const std::size_t nameLength = emptyNames ? 0 : 8 + (i * 8) % 17;       // 8, 16, 24, 15, ...
    const std::size_t groupLength = emptyNames ? 0 : 8 + (i * 5 + 4) % 17;  // 12, 17, 22, 10, ...
    static const TavEntityType::Type kTypes[] = {TavEntityType::Qualified, TavEntityType::Primary,
                                                 TavEntityType::Secondary};
    // The seed offset of 11 gives a path's group other letters than its name. Path 4 gets
    // kTypes[1], link 2, closure 2 and member 1004.
    data.AddPath(TavPath(Str(Text(nameLength, i)), Str(Text(groupLength, i + 11)), kTypes[i % 3],
                         static_cast<TavLinkType::Type>(1 + i % 3),
                         static_cast<TavClosure::Type>(2 + i % 2),
                         static_cast<std::uint32_t>(1000 + i)));
  }
  // A negative level takes the sign through the round trip too, and the four values differ, so
  // swapped fields would show.
  data.lowerLevel = -2;
  data.upperLevel = 5;
  data.lowerLevelMember = 100;
  data.upperLevelMember = 200;
  TavActivityKey& key = record.activityKey;
  key.fullName = Str(emptyNames ? std::string() : Text(40, 99));
  key.atid.oid = OidOf(0x01);
  key.atid.number = 7;
  key.block = 3;
  key.biid.oid1 = OidOf(0x21);
  key.biid.oid2 = OidOf(0x41);
  key.kind = static_cast<TavActImplKind::Type>(2);
  return record;
}

const TavXlateAssignmentData& Fixture(const std::string& name) {
  // Never deleted, so the references handed out stay valid until the process ends. Any other name
  // makes at() throw std::out_of_range.
  static const auto* fixtures = new std::map<std::string, TavXlateAssignmentData>{
      {"S", MakeRecord(3)}, {"M", MakeRecord(100)}, {"N", MakeRecord(0, true)}};
  return fixtures->at(name);
}

const TavXlateAssignmentData& ScalingFixture(std::size_t paths) {
  static auto* fixtures = new std::map<std::size_t, std::unique_ptr<TavXlateAssignmentData>>;
  // The first request for a size leaves a null pointer here, which marks the record as still to be
  // built.
  auto& slot = (*fixtures)[paths];
  if (!slot) slot = std::make_unique<TavXlateAssignmentData>(MakeRecord(paths));
  return *slot;
}

bool SameOnWire(const TavXlateAssignmentData& a, const TavXlateAssignmentData& b) {
  const TavResolutionData& x = a.resolutionData;
  const TavResolutionData& y = b.resolutionData;
  // The path counts must match before the loop below, which indexes both lists by x's size.
  if (x.qType != y.qType || x.paths.size() != y.paths.size() || x.lowerLevel != y.lowerLevel ||
      x.upperLevel != y.upperLevel || x.lowerLevelMember != y.lowerLevelMember ||
      x.upperLevelMember != y.upperLevelMember) {
    return false;
  }
  for (std::size_t i = 0; i < x.paths.size(); ++i) {
    const TavPath& p = x.paths[i];
    const TavPath& q = y.paths[i];
    if (!(p.Name() == q.Name()) || !(p.SystemGroup() == q.SystemGroup()) || p.Type() != q.Type() ||
        p.Link() != q.Link() || p.ClosureType() != q.ClosureType() ||
        p.MemberID() != q.MemberID()) {
      return false;
    }
  }
  const TavActivityKey& k = a.activityKey;
  const TavActivityKey& l = b.activityKey;
  return k.fullName == l.fullName && k.atid.oid == l.atid.oid && k.atid.number == l.atid.number &&
         k.block == l.block && k.biid.oid1 == l.biid.oid1 && k.biid.oid2 == l.biid.oid2 &&
         k.kind == l.kind;
}

const char* RoundTripFault(const TavXlateAssignmentData& record) {
  TavStream s = Encoded(record);
  TavXlateAssignmentData back;
  s >> back;
  // The position check catches a decode that yields equal fields yet leaves bytes unread.
  return SameOnWire(record, back) && s.Tell() == s.Size()
             ? nullptr
             : "round trip does not reproduce the record";
}

std::size_t WireItems(const TavXlateAssignmentData& record) {
  // The 13 are the type, the path count, four level values and seven activity key items; S holds
  // 13 + 18 = 31.
  return 13 + 6 * record.resolutionData.paths.size();
}

std::size_t ExpectedDecodeAllocations(const TavXlateAssignmentData& record, bool fresh) {
  const std::size_t paths = record.resolutionData.paths.size();
  std::size_t strings = record.activityKey.fullName.IsNull() ? 0 : 1;
  for (const TavPath& path : record.resolutionData.paths) {
    strings += (path.Name().IsNull() ? 0 : 1) + (path.SystemGroup().IsNull() ? 0 : 1);
  }
  // With no null string, S needs 2 * 3 + 1 = 7 for strings plus 3 growth steps: 10 when fresh, 7
  // when the storage is kept.
  return strings + (fresh ? GrowthSteps(paths) : 0);
}

}  // namespace bench
