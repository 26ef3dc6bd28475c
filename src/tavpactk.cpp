// TavActivityKey: null test, resets, wire form and text form.
#include "tavpactk.h"

#include <ostream>

#include "tavkframe.h"
#include "tavknumber.h"
#include "tavkstrm.h"
#include "tavktext.h"

namespace {
constexpr char kFile[] = "src/tavpactk";
}  // namespace

// A key counts as null as soon as one of its name, atid.oid or kind is missing; block, biid and
// atid.number have no say. A key named "invoice.approve" whose kind is still NotSet is therefore
// null.
bool TavActivityKey::IsNull() const {
  return fullName.IsNull() || fullName.Length() == 0 || atid.oid.IsNull() ||
         kind == TavActImplKind::NotSet;
}

// Leaves an empty string, not a null one; IsNull takes both for a missing name.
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
  // The reads go straight into key, in the order operator<< wrote them, so one that throws leaves
  // the earlier fields already replaced.
  s >> key.fullName >> key.atid;
  key.block = static_cast<std::int32_t>(tavix::ReadNumber(s));
  return s >> key.biid >> key.kind;
}

void tavix::WriteText(TextOut& out, const TavActivityKey& key) {
  out.FlushForFrame();
  TAVIX_TRACE_FRAME(kFile, "operator`<<'");
  out << "with name: " << key.fullName << ", atid: ";
  WriteText(out, key.atid);
  out << ", block#: " << key.block << ", biid: ";
  WriteText(out, key.biid);
  // The cast picks the int overload, so a kind of 1 prints as "kind: 1".
  out << ", kind: " << static_cast<int>(key.kind);
  out.FinishForFrameExit();
}

std::ostream& operator<<(std::ostream& os, const TavActivityKey& key) {
  tavix::TextOut out(os);
  tavix::WriteText(out, key);
  out.Finish();
  return os;
}
