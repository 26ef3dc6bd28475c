// TavEntity: the kernel's descriptor of an entity of the organisation model.
#ifndef TAVKENT_H
#define TAVKENT_H

#include <cstdint>

#include "tavkenum.h"
#include "tavkstr.h"

/// Members are opaque carriers of the kernel's model; this library only
/// constructs and destroys them.
class TavTimeStamp {
 public:
  /// Both members 0.
  TAVIXRES_API TavTimeStamp();
  ~TavTimeStamp() = default;

  std::int32_t epoch;
  std::int64_t ticks;
};

class TavSystemID {
 public:
  /// Both strings null.
  TAVIXRES_API TavSystemID();
  TAVIXRES_API ~TavSystemID();

  TavString system;
  TavString node;
};

class TavServerID {
 public:
  /// The number 0, the strings null.
  TAVIXRES_API TavServerID();
  TAVIXRES_API ~TavServerID();

  std::int32_t number;
  TavString name;
  TavString host;
  TavString instance;
};

class TavPeaID {
 public:
  /// The number 0, the strings null.
  TAVIXRES_API TavPeaID();
  TAVIXRES_API ~TavPeaID();

  std::int32_t number;
  TavString name;
  TavString host;
  TavString instance;
};

/// An entity: a name, a system group and an entity type, with further
/// descriptive members. A new entity's strings are null and its numbers 0.
class TavEntity {
 public:
  TAVIXRES_API TavEntity();
  TAVIXRES_API ~TavEntity();

  /// `systemGroup` itself.
  TAVIXRES_API const TavString& SystemGroup() const;

  TavString name;
  TavString systemGroup;
  TavEntityType::Type type;
  TavTimeStamp timeStamp;
  TavString auxText;
  TavSystemID systemID;
  TavServerID serverID;
  TavPeaID peaID;
};

#endif  // TAVKENT_H
