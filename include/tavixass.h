// TavXlateAssignmentData: the record in which a staff-resolution request travels.
#ifndef TAVIXASS_H
#define TAVIXASS_H

#include <iosfwd>

#include "tavkseq.h"
#include "tavpactk.h"
#include "tavpresd.h"

/// The string list of the translate-assignment record. Its limit follows the
/// path list's rule: 4294967295 divided by the 4 bytes a string occupied on
/// the 32-bit platform the wire form was first written for.
using TavStringList = TavSequence<TavString, 1073741823>;

/// Resolution data, an activity key and a list of strings. Members are read
/// and set directly.
///
/// Wire form, eight items in order: qType, the path count, each path,
/// lowerLevel and upperLevel (sign-widened), lowerLevelMember,
/// upperLevelMember, the activity key. `strings` never travels.
class TavXlateAssignmentData {
 public:
  /// Resets the resolution data and the activity key, empties `strings`.
  TAVIXRES_API void Reset();
  /// The last path of type 10 delivers "name.systemGroup" into `name`; without
  /// one, `name` stays as it was. A type-10 path with a null name or system
  /// group fails the concatenation's precondition.
  TAVIXRES_API void Get(TavString& name);
  /// The last path of type 11 delivers its name into `first`, the last of
  /// type 12 into `second`; an argument without a match stays as it was.
  TAVIXRES_API void Get(TavString& first, TavString& second);

  TavResolutionData resolutionData;
  TavActivityKey activityKey;
  TavStringList strings;
};

TAVIXRES_API TavStream& operator<<(TavStream& s, const TavXlateAssignmentData& record);
/// Overwrites the scalars and the activity key and appends the paths read to
/// those already held: extract into an empty path list to get exactly the
/// written paths. Not all-or-nothing: on a failure the members read so far
/// keep their new values. `strings` is left untouched.
TAVIXRES_API TavStream& operator>>(TavStream& s, TavXlateAssignmentData& record);
/// The one-line dump, beginning "with qtype: " and the query type as eight
/// hexadecimal digits. Leaves the stream's fill character at '0' and its
/// base at decimal; other flags are untouched.
TAVIXRES_API std::ostream& operator<<(std::ostream& os, const TavXlateAssignmentData& record);

#endif  // TAVIXASS_H
