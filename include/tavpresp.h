// TavResolvedPerson: one result of staff resolution.
#ifndef TAVPRESP_H
#define TAVPRESP_H

#include <cstdint>
#include <iosfwd>

#include "tavkstr.h"

/// A person to whom the activity is assigned and the reason for it.
///
/// Ordered by name (the TavString order: null first, then bytes as unsigned),
/// then by assignReason as a signed number: a strict weak ordering in which
/// two records are equivalent when both members are equal. Text form:
///   with name: N, assign reason: R
class TavResolvedPerson {
 public:
  TavString name;
  std::int32_t assignReason = 0;
};

TAVIXRES_API bool operator<(const TavResolvedPerson& a, const TavResolvedPerson& b);
TAVIXRES_API std::ostream& operator<<(std::ostream& os, const TavResolvedPerson& person);

#endif  // TAVPRESP_H
