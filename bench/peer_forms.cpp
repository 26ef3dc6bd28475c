// The record's content in the peers' forms: a protobuf message and a plain
// struct for cereal.
#include <cstring>
#include <tuple>
#include <type_traits>

#include "bench.h"
#include "record_proto2.pb.h"
#include "record_proto3.pb.h"

namespace bench {
namespace {

// Turns one record into what the peers encode: ToProto builds a protobuf message and ToPlain
// builds the struct for cereal. Both read strings through Text, which makes a null string empty
// and otherwise stops at the first NUL, so null and empty come out alike. ToPlain stores
// identifiers as fixed 16-byte arrays, while the messages take the bytes of OidBytes as they come.
// The Fields overloads list the members that operator== compares, the equality that tells whether
// a cereal round trip kept the record.
std::string Text(const TavString& s) { return s.IsNull() ? std::string() : std::string(s.C_str()); }

// Copies 16 bytes whatever the string's length, so OidBytes must return at least that many.
std::array<unsigned char, 16> OidArray(const TavOID& oid) {
  const std::string bytes = OidBytes(oid);
  std::array<unsigned char, 16> out{};
  std::memcpy(out.data(), bytes.data(), out.size());
  return out;
}

// The tuple holds references, so comparing copies no strings, but p must outlive it. A member left
// out here is ignored by operator==.
auto Fields(const PlainPath& p) {
  return std::tie(p.name, p.systemGroup, p.type, p.link, p.closureType, p.memberID);
}

auto Fields(const PlainActivityKey& k) {
  return std::tie(k.fullName, k.atidOid, k.atidNumber, k.block, k.biidOid1, k.biidOid2, k.kind);
}

// The record's fields set one by one on a proto3 message.
template <class Message>
void Fill(Message& message, const TavXlateAssignmentData& record) {
  const TavResolutionData& data = record.resolutionData;
  message.set_q_type(data.qType);
  for (const TavPath& path : data.paths) {
    auto* p = message.add_paths();
    p->set_name(Text(path.Name()));
    p->set_system_group(Text(path.SystemGroup()));
    p->set_type(path.Type());
    p->set_link(path.Link());
    p->set_closure_type(path.ClosureType());
    // ToPlain makes the same cast, so both peers carry the same 32-bit value.
    p->set_member_id(static_cast<std::uint32_t>(path.MemberID()));
  }
  message.set_lower_level(data.lowerLevel);
  message.set_upper_level(data.upperLevel);
  message.set_lower_level_member(data.lowerLevelMember);
  message.set_upper_level_member(data.upperLevelMember);
  const TavActivityKey& key = record.activityKey;
  // This call alone marks the sub-message as present, so it is written even if its fields all hold
  // defaults.
  auto* k = message.mutable_activity_key();
  k->set_full_name(Text(key.fullName));
  k->set_atid_oid(OidBytes(key.atid.oid));
  k->set_atid_number(key.atid.number);
  k->set_block(key.block);
  k->set_biid_oid1(OidBytes(key.biid.oid1));
  k->set_biid_oid2(OidBytes(key.biid.oid2));
  k->set_kind(key.kind);
}

}  // namespace

template <class Message>
Message ToProto(const TavXlateAssignmentData& record) {
  Message message;
  // The inner call asks for the bytes form, which takes the other branch, so the recursion ends
  // after one step.
  if constexpr (std::is_same_v<Message, tavbench::XlateAssignment2>) {
    // proto2 writes every field that was set, zeros and empty strings too,
    // where proto3 leaves them out: read from proto3's wire, the message has
    // the same fields and writes the same bytes.
    message.ParseFromString(ToProto<tavbench::XlateAssignmentBytes>(record).SerializeAsString());
  } else {
    Fill(message, record);
  }
  return message;
}

// The template's body is in this source file, so other files link against these three
// instantiations; a further message form needs its own line.
template tavbench::XlateAssignment ToProto(const TavXlateAssignmentData&);
template tavbench::XlateAssignmentBytes ToProto(const TavXlateAssignmentData&);
template tavbench::XlateAssignment2 ToProto(const TavXlateAssignmentData&);

PlainRecord ToPlain(const TavXlateAssignmentData& record) {
  const TavResolutionData& data = record.resolutionData;
  PlainRecord plain;
  plain.qType = data.qType;
  for (const TavPath& path : data.paths) {
    // Values are matched to members by position, so their order must follow the declaration of
    // PlainPath.
    plain.paths.push_back({Text(path.Name()), Text(path.SystemGroup()), path.Type(), path.Link(),
                           path.ClosureType(), static_cast<std::uint32_t>(path.MemberID())});
  }
  plain.lowerLevel = data.lowerLevel;
  plain.upperLevel = data.upperLevel;
  plain.lowerLevelMember = data.lowerLevelMember;
  plain.upperLevelMember = data.upperLevelMember;
  const TavActivityKey& key = record.activityKey;
  plain.activityKey = {Text(key.fullName),      OidArray(key.atid.oid),  key.atid.number, key.block,
                       OidArray(key.biid.oid1), OidArray(key.biid.oid2), key.kind};
  return plain;
}

bool operator==(const PlainRecord& a, const PlainRecord& b) {
  // The loop indexes both lists with one counter, so unequal lengths must be ruled out first.
  if (a.paths.size() != b.paths.size()) return false;
  for (std::size_t i = 0; i < a.paths.size(); ++i) {
    if (Fields(a.paths[i]) != Fields(b.paths[i])) return false;
  }
  return std::tie(a.qType, a.lowerLevel, a.upperLevel, a.lowerLevelMember, a.upperLevelMember) ==
             std::tie(b.qType, b.lowerLevel, b.upperLevel, b.lowerLevelMember,
                      b.upperLevelMember) &&
         Fields(a.activityKey) == Fields(b.activityKey);
}

}  // namespace bench
