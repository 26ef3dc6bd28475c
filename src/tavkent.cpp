// The entity descriptor and its member types: construction and destruction.
#include "tavkent.h"

TavTimeStamp::TavTimeStamp() : epoch(0), ticks(0) {}

TavSystemID::TavSystemID() = default;
TavSystemID::~TavSystemID() = default;

TavServerID::TavServerID() : number(0) {}
TavServerID::~TavServerID() = default;

TavPeaID::TavPeaID() : number(0) {}
TavPeaID::~TavPeaID() = default;

// The type is the kernel's; 0 until a path sets it.
TavEntity::TavEntity() : type() {}
TavEntity::~TavEntity() = default;

const TavString& TavEntity::SystemGroup() const { return systemGroup; }
