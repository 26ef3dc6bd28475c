// TavResolvedPerson: ordering and text form.
#include "tavpresp.h"

#include <ostream>

// Orders persons by name, with the assign reason deciding between equal names, and prints both
// fields as text, the reason as a number.
bool operator<(const TavResolvedPerson& a, const TavResolvedPerson& b) {
  if (a.name < b.name) return true;
  if (a.name == b.name) return a.assignReason < b.assignReason;
  return false;
}

std::ostream& operator<<(std::ostream& os, const TavResolvedPerson& person) {
  return os << "with name: " << person.name
            << ", assign reason: " << static_cast<int>(person.assignReason);
}
