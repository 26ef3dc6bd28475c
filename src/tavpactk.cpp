// TavActivityKey: null test, resets, wire form and text form.
#include "tavpactk.h"

#include <ostream>

#include "tavkframe.h"
#include "tavkitem.h"
#include "tavkstrm.h"

namespace {
constexpr char kFile[] = "src/tavpactk";
}  // namespace

bool TavActivityKey::IsNull() const {
  return fullName.IsNull() || fullName.Length() == 0 || atid.oid.IsNull() ||
         kind == TavActImplKind::NotSet;
}

void TavActivityKey::ResetFullName() { fullName = ""; }
void TavActivityKey::ResetAtid() { atid.SetNull(); }
void TavActivityKey::ResetBiid() { biid.SetNull(); }
void TavActivityKey::ResetKind() { kind = TavActImplKind::NotSet; }

void TavActivityKey::Reset() {
  TAVIX_TRACE_FRAME(kFile, "TavActivityKey::Reset");
  ResetFullName();
  ResetAtid();
  ResetBiid();
  ResetKind();
}

TavStream& operator<<(TavStream& s, const TavActivityKey& key) {
  TAVIX_TRACE_FRAME(kFile, "operator`<<'");
  s << key.fullName << key.atid;
  s.Put(static_cast<long>(key.block));
  return s << key.biid << key.kind;
}

TavStream& operator>>(TavStream& s, TavActivityKey& key) {
  TAVIX_TRACE_FRAME(kFile, "operator`>>'");
  s >> key.fullName >> key.atid;
  key.block = static_cast<std::int32_t>(tavix::ReadNumber(s));
  return s >> key.biid >> key.kind;
}

std::ostream& operator<<(std::ostream& os, const TavActivityKey& key) {
  TAVIX_TRACE_FRAME(kFile, "operator`<<'");
  return os << "with name: " << key.fullName << ", atid: " << key.atid << ", block#: " << key.block
            << ", biid: " << key.biid << ", kind: " << static_cast<int>(key.kind);
}
