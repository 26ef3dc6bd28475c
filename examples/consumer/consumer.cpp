// Builds a translate-assignment record, writes it onto a TavStream, reads it
// back and dumps both: what a program linked with an installed tavixres does.
// Exits 0 when the copy read back dumps exactly as the original (and, built
// through find_package, when the package's version is the headers').
#include <cstring>
#include <iostream>
#include <sstream>

#include "tavixres.h"
#include "tavktrace.h"

int main() {
  TavXlateAssignmentData record;
  record.Reset();
  record.resolutionData.qType = 26;
  TavString name;
  name = "finance";
  TavString group;
  group = "acme";
  record.resolutionData.AddPath(TavPath(name, group, TavEntityType::Qualified, {}, {}, 7));

  TavStream stream;
  stream << record;

  // Entry reports of the library on stderr while the record is read back.
  TavTrace::_On = true;
  TavTrace::_Level = 3;
  TavTrace::_Categories = 0x01;
  TavTrace::_Components = 0x40;
  TavXlateAssignmentData copy;
  stream >> copy;
  TavTrace::_On = false;

  std::ostringstream original, readBack;
  original << record;
  readBack << copy;
  TavString qualified;
  copy.Get(qualified);
  const bool same = original.str() == readBack.str();
  // The round trip in the record's own terms: how many bytes the stream
  // took is the kernel's own affair, which its interface does not promise.
  std::cout << readBack.str() << '\n'
            << "qualified name: " << qualified << '\n'
            << "round trip: " << copy.resolutionData.paths.size() << " of "
            << record.resolutionData.paths.size() << " paths read back, the dump "
            << (same ? "unchanged" : "CHANGED") << '\n'
            << tavixresIdentification << '\n';
#ifdef TAVIXRES_PACKAGE_VERSION
  if (std::strcmp(TAVIXRES_PACKAGE_VERSION, TAVIXRES_VERSION) != 0) {
    std::cerr << "the package is version " << TAVIXRES_PACKAGE_VERSION << ", the headers "
              << TAVIXRES_VERSION << '\n';
    return 1;
  }
#endif
  return same ? 0 : 1;
}
