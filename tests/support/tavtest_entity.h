// The entity descriptor's tests share this: every string an entity holds.
#ifndef TAVTEST_ENTITY_H
#define TAVTEST_ENTITY_H

#include "tavkent.h"

namespace tavtest_entity {

// Every string an entity holds, by name.
struct StringMember {
  // Spells out the member path that the accessor beside it follows; the compiler does not check
  // that the two agree, so change them together.
  const char* name;
  // A plain function pointer, since one pointer to member cannot reach a nested string such as
  // `e.systemID.node`. The reference points into the entity passed in, so writing through it
  // changes that entity.
  TavString& (*of)(TavEntity&);
};

// Kept by hand: a string missing here is skipped by any loop over the table.
inline const StringMember kStrings[] = {
    {"name", [](TavEntity& e) -> TavString& { return e.name; }},
    {"systemGroup", [](TavEntity& e) -> TavString& { return e.systemGroup; }},
    {"auxText", [](TavEntity& e) -> TavString& { return e.auxText; }},
    {"systemID.system", [](TavEntity& e) -> TavString& { return e.systemID.system; }},
    {"systemID.node", [](TavEntity& e) -> TavString& { return e.systemID.node; }},
    {"serverID.name", [](TavEntity& e) -> TavString& { return e.serverID.name; }},
    {"serverID.host", [](TavEntity& e) -> TavString& { return e.serverID.host; }},
    {"serverID.instance", [](TavEntity& e) -> TavString& { return e.serverID.instance; }},
    {"peaID.name", [](TavEntity& e) -> TavString& { return e.peaID.name; }},
    {"peaID.host", [](TavEntity& e) -> TavString& { return e.peaID.host; }},
    {"peaID.instance", [](TavEntity& e) -> TavString& { return e.peaID.instance; }},
};

}  // namespace tavtest_entity

#endif  // TAVTEST_ENTITY_H
