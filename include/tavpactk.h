// TavActivityKey: the activity for which staff is being resolved.
#ifndef TAVPACTK_H
#define TAVPACTK_H

#include <cstdint>
#include <iosfwd>

#include "tavkenum.h"
#include "tavkernn.h"
#include "tavkoid.h"
#include "tavkstr.h"

/// The activity's full name, its identifiers, a block number and the kind of
/// its implementation. Members are read and set directly; a new key has a
/// null name, null OIDs and zero numbers.
///
/// The key is null when its name is null or empty, its atid.oid is all zero,
/// or its kind is 0. atid.number, block and biid.oid1 are carried through
/// every form but never cleared or tested by the key.
///
/// Wire form, seven items: fullName, atid.oid, atid.number, block, biid.oid1,
/// biid.oid2, kind. Text form, on one line:
///   with name: N, atid: OID,number, block#: B, biid: OID1,OID2, kind: K
/// with the numbers in the stream's base, each as a 32-bit value.
class TavActivityKey {
 public:
  TAVIXRES_API bool IsNull() const;

  /// fullName becomes the empty string (not null).
  TAVIXRES_API void ResetFullName();
  /// Nulls atid.oid; atid.number stays.
  TAVIXRES_API void ResetAtid();
  /// Nulls biid.oid2; biid.oid1 stays.
  TAVIXRES_API void ResetBiid();
  /// kind becomes 0.
  TAVIXRES_API void ResetKind();
  /// The four partial resets in that order, traced. The key is then null.
  TAVIXRES_API void Reset();

  TavString fullName;
  TavATID atid;
  std::int32_t block = 0;
  TavBIID biid;
  TavActImplKind::Type kind = TavActImplKind::NotSet;
};

TAVIXRES_API TavStream& operator<<(TavStream& s, const TavActivityKey& key);
/// Overwrites every member, each as soon as its item is read. A short OID
/// block is reported through tavkAssert and reading goes on.
TAVIXRES_API TavStream& operator>>(TavStream& s, TavActivityKey& key);
TAVIXRES_API std::ostream& operator<<(std::ostream& os, const TavActivityKey& key);

#endif  // TAVPACTK_H
