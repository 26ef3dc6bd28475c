// TavPath: one organisation path of a staff-resolution query.
#ifndef TAVPPATH_H
#define TAVPPATH_H

#include <cstdint>
#include <iosfwd>

#include "tavkent.h"
#include "tavkernn.h"
#include "tavkseq.h"

/// An entity with a link, a closure type and a member ID.
///
/// A path's value is six fields, in this order: name, systemGroup, type,
/// link, closureType, memberID. Copy, assignment, the wire form and the text
/// form work on exactly these; the entity's other members are never copied
/// and stay as constructed.
///
/// Wire form: name and systemGroup as string items, then the four scalars as
/// 32-bit items with their bits unchanged. Text form, on one line:
///   with name N, system group: G, type: T, link: L, closure type: C, member ID: M
/// with "<null>" for a null string, the enumerations signed and the member ID
/// unsigned, in the stream's current base.
class TavPath : public TavEntity {
 public:
  /// Null strings and zero scalars.
  TAVIXRES_API TavPath();
  TAVIXRES_API TavPath(const TavString& name, const TavString& systemGroup,
                       TavEntityType::Type type, TavLinkType::Type link,
                       TavClosure::Type closureType, std::uint32_t memberID);
  TAVIXRES_API TavPath(const TavPath& other);
  TAVIXRES_API ~TavPath();
  /// Assigning a path to itself does nothing at all.
  TAVIXRES_API TavPath& operator=(const TavPath& other);

  TAVIXRES_API const TavString& Name() const;
  using TavEntity::SystemGroup;
  TAVIXRES_API const TavEntityType::Type& Type() const;
  TAVIXRES_API TavLinkType::Type Link() const;
  TAVIXRES_API TavClosure::Type ClosureType() const;
  TAVIXRES_API unsigned long MemberID() const;

  TavLinkType::Type link;
  TavClosure::Type closureType;
  std::uint32_t memberID;
};

/// The path list of the resolution data. Its limit is 4294967295 divided by
/// the 96 bytes a path occupied on the 32-bit platform the wire form was
/// first written for.
using TavPathList = TavSequence<TavPath, 44739242>;

TAVIXRES_API TavStream& operator<<(TavStream& s, const TavPath& path);
/// Overwrites the six fields, each as soon as its item is read.
TAVIXRES_API TavStream& operator>>(TavStream& s, TavPath& path);
TAVIXRES_API std::ostream& operator<<(std::ostream& os, const TavPath& path);

#endif  // TAVPPATH_H
