// Builds, shares, concatenates, compares and prints counted strings.
#include <iostream>

#include "tavixres.h"

// Each result goes straight to standard output as a labelled line; nothing is checked, so the exit
// status is 0 whatever the comparisons give.
int main() {
  TavString name;
  std::cout << "a new string:        " << name << '\n';

  name = "dept";
  TavString group;
  group = "sys1";
  const TavString shared = name;  // shares the bytes of `name`
  // Groups from the left: "dept" and "." join first, then "sys1", giving "dept.sys1" with 4 + 1 +
  // 4 = 9 characters.
  const TavString qualified = name | "." | group;

  std::cout << "name, group:         " << name << ", " << group << '\n';
  std::cout << "name | \".\" | group:  " << qualified << " (" << qualified.Length()
            << " characters)\n";
  // The parentheses are needed because << binds tighter than == and <; boolalpha stays set on the
  // stream, so the later comparisons print as words too.
  std::cout << "shared == name:      " << std::boolalpha << (shared == name) << '\n';
  std::cout << "name < group:        " << (name < group) << '\n';

  TavString empty;
  empty = "";
  std::cout << "null < empty:        " << (TavString() < empty) << '\n';
  std::cout << tavixresIdentification << '\n';
  return 0;
}
