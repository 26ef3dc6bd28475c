/*
 * Turns plain C++ data into kernel strings, OIDs, paths and activity keys, and turns those back
 * into text or bytes that a test can compare. OIDs pass through a TavStream both ways, and keys,
 * paths and the edge records are put together from the string and OID helpers. Test data is found
 * through an environment variable or a default folder, source lines through a root fixed at
 * compile time. The trace settings are static state shared by the whole program: a ScopedTrace
 * saves, overwrites and restores them, so nested ones must end in reverse order.
 */
#include "tavtest_values.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tavtest {

TavString Str(const char* text) {
  TavString s;
  s = text;
  return s;
}

TavString Bytes(const std::string& bytes) {
  // A C string cannot carry a zero byte: the bytes go into room made by the
  // kernel's Reserve, which asks for a string of length 1 or more, and the
  // length is set past them.
  if (bytes.empty()) return Str("");
  // The one-character text gives the string a representation of its own to reserve into; its "x"
  // is then overwritten by the first of the bytes.
  TavString s = Str("x");
  s.Reserve(bytes.size());
  char* data = static_cast<char*>(static_cast<TavBinary&>(s).Data());
  std::copy(bytes.begin(), bytes.end(), data);
  data[bytes.size()] = '\0';
  TavBinaryTestPeer::SetLength(s, static_cast<std::uint32_t>(bytes.size()));
  return s;
}

std::string Text(const TavString& s) {
  if (s.IsNull()) return "<null>";
  return std::string(s.C_str(), s.Length());
}

// Goes through the stream because operator>> fills an OID from one opaque item, which must hold 16
// bytes. Input of 8 bytes gets 8 zeros behind it, and input of 17 loses its last byte, so an OID
// item of a wrong length cannot be made here.
TavOID Oid(const std::string& bytes) {
  std::string sixteen = bytes.substr(0, 16);
  sixteen.resize(16, '\0');
  TavStream stream;
  stream.PutVarOpaque(sixteen.data(), 16);
  TavOID oid;
  stream >> oid;
  return oid;
}

TavOID OidFill(unsigned char byte) { return Oid(std::string(16, static_cast<char>(byte))); }

std::string OidBytes(const TavOID& oid) {
  TavStream stream;
  stream << oid;
  std::string bytes(16, '\0');
  stream.GetVarOpaque(&bytes[0], 16);
  return bytes;
}

// The kind is cast without a range check, so a test can pass numbers that no enumerator names.
TavActivityKey Key(const char* name, const std::string& atid, std::int32_t number,
                   std::int32_t block, const std::string& oid1, const std::string& oid2,
                   std::int32_t kind) {
  TavActivityKey key;
  key.fullName = Str(name);
  key.atid.oid = Oid(atid);
  key.atid.number = number;
  key.block = block;
  key.biid.oid1 = Oid(oid1);
  key.biid.oid2 = Oid(oid2);
  key.kind = static_cast<TavActImplKind::Type>(kind);
  return key;
}

TavPath Path(const char* name, const char* group, std::int32_t type, std::int32_t link,
             std::int32_t closure, std::uint32_t member) {
  return TavPath(Str(name), Str(group), static_cast<TavEntityType::Type>(type),
                 static_cast<TavLinkType::Type>(link), static_cast<TavClosure::Type>(closure),
                 member);
}

// A final line break adds no empty line, but an empty line in the middle is kept: "a\n\nb\n" gives
// "a", "" and "b". Empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Enumerators appear as their numbers, so Path("p", "g", 11) gives "p|g|11|0|0|0". A null name
// appears as "<null>", the same as a string with that text; a test that must tell them apart asks
// IsNull() too.
std::string PathFields(const TavPath& p) {
  return Text(p.Name()) + "|" + Text(p.SystemGroup()) + "|" + std::to_string(p.Type()) + "|" +
         std::to_string(p.Link()) + "|" + std::to_string(p.ClosureType()) + "|" +
         std::to_string(p.MemberID());
}

std::string DataPath(const std::string& name) {
  const char* dir = std::getenv("TAVIXRES_TEST_DATA");
  return std::string(dir == nullptr ? "tests/data" : dir) + "/" + name;
}

std::string SourceLine(const std::string& file, unsigned long line) {
  std::ifstream in(std::string(TAVIXRES_SOURCE_DIR) + "/" + file);
  std::string text;
  for (unsigned long i = 0; i < line && std::getline(in, text); ++i) {
  }
  return text;
}

// Throws on a file that does not open, so that a missing capture is not taken for an empty one.
// Binary mode keeps each byte as stored.
std::vector<unsigned char> ReadDataFile(const std::string& name) {
  std::ifstream in(DataPath(name), std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + DataPath(name));
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

ScopedTrace::ScopedTrace(bool on, std::uint32_t level, std::uint32_t categories,
                         std::uint32_t components)
    : _on(TavTrace::_On),
      _level(TavTrace::_Level),
      _categories(TavTrace::_Categories),
      _components(TavTrace::_Components) {
  TavTrace::_On = on;
  TavTrace::_Level = level;
  TavTrace::_Categories = categories;
  TavTrace::_Components = components;
}

// Takes over the saved values, not the current settings, and disarms the source: the settings are
// restored once, when the new owner ends.
ScopedTrace::ScopedTrace(ScopedTrace&& other) noexcept
    : _on(other._on),
      _level(other._level),
      _categories(other._categories),
      _components(other._components) {
  other._active = false;
}

ScopedTrace::~ScopedTrace() {
  if (!_active) return;
  TavTrace::_On = _on;
  TavTrace::_Level = _level;
  TavTrace::_Categories = _categories;
  TavTrace::_Components = _components;
}

std::vector<TavXlateAssignmentData> EdgeRecords() {
  auto record = [](std::uint32_t qType, std::vector<TavPath> paths) {
    TavXlateAssignmentData r;
    r.resolutionData.qType = qType;
    for (const TavPath& p : paths) r.resolutionData.AddPath(p);
    return r;
  };
  std::vector<TavXlateAssignmentData> records;
  // The explicit length 9 counts the zero byte (4 + 1 + 4); without it the constructor would stop
  // at the zero and keep "with".
  const std::string strings[] = {
      std::string("with\0zero", 9),     // a zero byte inside: bytes, not C text
      "\xc3\xa9t\xc3\xa9",              // valid UTF-8
      "\xe2\x82\xac \xf0\x9f\x98\x80",  // three- and four-byte forms
      "\x80",                           // a lone continuation byte
      "\xc0\x80",                       // an overlong zero
      "\xed\xa0\x80",                   // a surrogate
      "\xf4\x90\x80\x80",               // past U+10FFFF
      "\xe2\x82",                       // cut short
      "\"\\/\b\f\n\r\t\x01\x1f\x7f",    // what JSON escapes, and DEL, which it does not
  };
  for (const std::string& s : strings) {
    // Numbers such as 0x80000000 and UINT32_MAX turn negative if any step handles them as signed
    // 32-bit values, so a round trip shows the mistake.
    TavXlateAssignmentData r = record(
        0x80000000u, {TavPath(Bytes(s), Str(nullptr), static_cast<TavEntityType::Type>(INT32_MIN),
                              static_cast<TavLinkType::Type>(INT32_MAX),
                              static_cast<TavClosure::Type>(-1), UINT32_MAX)});
    r.resolutionData.lowerLevel = INT16_MIN;
    r.resolutionData.upperLevel = INT16_MAX;
    r.resolutionData.lowerLevelMember = UINT32_MAX;
    r.resolutionData.upperLevelMember = 0x80000000u;
    r.activityKey.fullName = Bytes(s);
    r.activityKey.atid.oid = OidFill(0xff);
    r.activityKey.atid.number = INT32_MIN;
    r.activityKey.block = INT32_MAX;
    r.activityKey.biid.oid1 = OidFill(0x80);
    r.activityKey.biid.oid2 = OidFill(0x01);
    r.activityKey.kind = static_cast<TavActImplKind::Type>(INT32_MIN);
    records.push_back(r);
  }
  records.push_back(record(0, {}));  // an empty path list, null strings everywhere
  // The counterpart of the record before it: empty strings where that one has null, so that code
  // which merges the two is noticed.
  TavXlateAssignmentData empties =
      record(1, {TavPath(Str(""), Str(""), TavEntityType::Qualified, {}, {}, 0)});
  empties.activityKey.fullName = Str("");
  records.push_back(empties);
  return records;
}

}  // namespace tavtest
