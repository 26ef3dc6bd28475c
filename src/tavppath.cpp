// TavPath: copy, accessors, wire form and text form.
#include "tavppath.h"

#include <ostream>

#include "tavkframe.h"
#include "tavknumber.h"
#include "tavkstrm.h"
#include "tavktext.h"

namespace {

constexpr char kFile[] = "src/tavppath";

}  // namespace

TavPath::TavPath() : link(), closureType(), memberID(0) {}

TavPath::TavPath(const TavString& name, const TavString& systemGroup, TavEntityType::Type type,
                 TavLinkType::Type link, TavClosure::Type closureType, std::uint32_t memberID)
    : link(link), closureType(closureType), memberID(memberID) {
  // The parameters hide the fields of the same name, so this-> is what makes these assignments
  // reach the object; a bare "type = type" would only assign the parameter to itself.
  this->name = name;
  this->systemGroup = systemGroup;
  this->type = type;
}

// The body copies the three fields that the initializer list leaves out. A new field needs its
// line here, in operator= and, if it travels, in both stream operators.
TavPath::TavPath(const TavPath& other)
    : link(other.link), closureType(other.closureType), memberID(other.memberID) {
  name = other.name;
  systemGroup = other.systemGroup;
  type = other.type;
}

TavPath::~TavPath() = default;

TavPath& TavPath::operator=(const TavPath& other) {
  if (this == &other) return *this;
  name = other.name;
  systemGroup = other.systemGroup;
  type = other.type;
  link = other.link;
  closureType = other.closureType;
  memberID = other.memberID;
  return *this;
}

const TavString& TavPath::Name() const { return name; }
const TavEntityType::Type& TavPath::Type() const { return type; }
TavLinkType::Type TavPath::Link() const { return link; }
TavClosure::Type TavPath::ClosureType() const { return closureType; }
unsigned long TavPath::MemberID() const { return memberID; }

// Writes six items in a fixed order, two strings and then four numbers. operator>> relies on this
// sequence, so the two must change together.
TavStream& operator<<(TavStream& s, const TavPath& path) {
  TAVIX_TRACE_FRAME(kFile, "operator`<<'");
  s << path.name << path.systemGroup;
  s.Put(static_cast<long>(path.type));
  s.Put(static_cast<long>(path.link));
  s.Put(static_cast<long>(path.closureType));
  s.Put(tavix::NumberItem(path.memberID));
  return s;
}

TavStream& operator>>(TavStream& s, TavPath& path) {
  TAVIX_TRACE_FRAME(kFile, "operator`>>'");
  s.Get(path.name);
  s.Get(path.systemGroup);
  // Items arrive sign-extended from 32 bits, which the 32-bit fields hold.
  path.type = static_cast<TavEntityType::Type>(tavix::ReadNumber(s));
  path.link = static_cast<TavLinkType::Type>(tavix::ReadNumber(s));
  path.closureType = static_cast<TavClosure::Type>(tavix::ReadNumber(s));
  // A memberID of 4294967295 arrives as -1; the conversion to unsigned 32 bits works modulo 2^32
  // and gives 4294967295 back.
  path.memberID = static_cast<std::uint32_t>(tavix::ReadNumber(s));
  return s;
}

void tavix::WriteText(TextOut& out, const TavPath& path) {
  out.FlushForFrame();
  TAVIX_TRACE_FRAME(kFile, "operator`<<'");
  // The casts choose the number form: a link of -1 prints as "-1" through int, while a memberID of
  // 4294967295 keeps its value through unsigned long.
  out << "with name " << path.name << ", system group: " << path.systemGroup
      << ", type: " << static_cast<int>(path.type) << ", link: " << static_cast<int>(path.link)
      << ", closure type: " << static_cast<int>(path.closureType)
      << ", member ID: " << static_cast<unsigned long>(path.memberID);
  // Stays the last statement, since the frame closes at the end of this scope and its exit must
  // find the text already written.
  out.FinishForFrameExit();
}

std::ostream& operator<<(std::ostream& os, const TavPath& path) {
  tavix::TextOut out(os);
  tavix::WriteText(out, path);
  out.Finish();
  return os;
}
