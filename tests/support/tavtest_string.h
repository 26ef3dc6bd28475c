// The counted string's tests share this: the bytes of a string's Rep.
#ifndef TAVTEST_STRING_H
#define TAVTEST_STRING_H

#include <string>

#include "tavixres.h"
#include "tavtest_values.h"

namespace tavtest_string {

// The bytes of a non-null string's Rep, terminator included.
inline std::string RepBytes(const TavString& s) {
  const TavBinary::Rep* rep = TavBinaryTestPeer::RepOf(s);
  return std::string(rep->_pData, rep->_len + 1);
}

}  // namespace tavtest_string

#endif  // TAVTEST_STRING_H
