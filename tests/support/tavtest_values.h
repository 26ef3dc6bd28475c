// Shared test helpers that need only the kernel's declared interface:
// building values, reading their representations, the test data, and the
// kernel's trace settings. Tests that hold to these run against any kernel.
#ifndef TAVTEST_VALUES_H
#define TAVTEST_VALUES_H

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tavixres.h"
#include "tavktrace.h"

/// Reads what TavBinary keeps to itself.
///
/// A class derived from TavBinary may name its protected _pRep, and the
/// pointer to that member reads it in any value: no kernel's header needs a
/// friend for the tests.
class TavBinaryTestPeer : private TavBinary {
 public:
  static const TavBinary::Rep* RepOf(const TavBinary& value) { return value.*kRep; }
  static std::int32_t CountOf(const TavBinary& value) {
    return value.*kRep == nullptr ? 0 : (value.*kRep)->_refCount;
  }
  /// Breaks the invariant on purpose (_len past _allocLen) and mends it.
  static void SetLength(TavBinary& value, std::uint32_t len) { (value.*kRep)->_len = len; }

 private:
  static constexpr TavBinary::Rep* TavBinary::*kRep = &TavBinaryTestPeer::_pRep;
};

namespace tavtest {

/// A string with the text `text`; a null pointer gives the null string.
TavString Str(const char* text);
/// A string holding exactly `bytes`, zeros included.
TavString Bytes(const std::string& bytes);
/// The text of a non-null string as std::string, or "<null>".
std::string Text(const TavString& s);
/// An OID with the given 16 bytes (shorter input is zero-filled).
TavOID Oid(const std::string& bytes);
/// An OID whose bytes are all `byte`.
TavOID OidFill(unsigned char byte);
/// The 16 bytes of an OID.
std::string OidBytes(const TavOID& oid);
/// `value` written with operator<< into a fresh std::ostringstream.
template <class T>
std::string Dump(const T& value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

/// An activity key from its seven members (OIDs as their 16 bytes).
TavActivityKey Key(const char* name, const std::string& atid, std::int32_t number,
                   std::int32_t block, const std::string& oid1, const std::string& oid2,
                   std::int32_t kind);

/// A path from its six fields.
TavPath Path(const char* name, const char* group, std::int32_t type, std::int32_t link = 0,
             std::int32_t closure = 0, std::uint32_t member = 0);
/// The six fields of a path as one text: "name|group|type|link|closure|member".
std::string PathFields(const TavPath& p);

/// The lines of `text`, without their line breaks.
std::vector<std::string> SplitLines(const std::string& text);

/// The bytes of a file under tests/data.
std::vector<unsigned char> ReadDataFile(const std::string& name);
/// The path of a file under tests/data.
std::string DataPath(const std::string& name);
/// Line `line` (from 1) of the library source `file`, e.g. "src/tavkstr.cpp";
/// empty past its end.
std::string SourceLine(const std::string& file, unsigned long line);

/// Sets the kernel's trace settings for its lifetime and restores them.
class ScopedTrace {
 public:
  ScopedTrace(bool on, std::uint32_t level, std::uint32_t categories, std::uint32_t components);
  /// Entries and details of this library.
  static ScopedTrace All() { return ScopedTrace(true, 3, 0x41, 0x40); }
  ~ScopedTrace();
  ScopedTrace(const ScopedTrace&) = delete;
  ScopedTrace& operator=(const ScopedTrace&) = delete;
  ScopedTrace(ScopedTrace&& other) noexcept;

 private:
  // The settings' own types, whatever width the kernel gives them.
  decltype(TavTrace::_On) _on;
  decltype(TavTrace::_Level) _level;
  decltype(TavTrace::_Categories) _categories;
  decltype(TavTrace::_Components) _components;
  bool _active = true;
};

/// Records whose every field sits at an edge: null, empty and binary strings
/// (a zero byte, UTF-8 of every length, each way UTF-8 goes wrong, what JSON
/// escapes), the ends of every number's range, OIDs of all ones; then a
/// record without paths and one of empty strings.
std::vector<TavXlateAssignmentData> EdgeRecords();

}  // namespace tavtest

#endif  // TAVTEST_VALUES_H
