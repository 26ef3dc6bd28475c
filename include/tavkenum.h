// The enumerations of the kernel's model that the records carry.
//
// Each is a 32-bit value stored, copied, sent and printed as a signed 32-bit
// integer. The fixed underlying type lets every 32-bit value be held, named
// or not.
#ifndef TAVKENUM_H
#define TAVKENUM_H

#include <cstdint>

/// Entity types of the organisation model. The library interprets three.
class TavEntityType {
 public:
  enum Type : std::int32_t {
    Qualified = 10,  ///< TavXlateAssignmentData::Get(a) delivers "name.systemGroup"
    Primary = 11,    ///< TavXlateAssignmentData::Get(a, b) delivers the name into a
    Secondary = 12,  ///< TavXlateAssignmentData::Get(a, b) delivers the name into b
  };
};

/// Link types of the organisation model; carried, never interpreted.
class TavLinkType {
 public:
  enum Type : std::int32_t {};
};

/// Closure types of the organisation model; carried, never interpreted.
class TavClosure {
 public:
  enum Type : std::int32_t {};
};

/// Kinds of an activity's implementation. 0 is the kind of a reset key.
class TavActImplKind {
 public:
  enum Type : std::int32_t {
    NotSet = 0,  ///< a reset activity key; makes the key null
  };
};

#endif  // TAVKENUM_H
