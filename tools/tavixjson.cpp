// tavixcli: the JSON form of a record, and encoding captures from it.
//
// A record is an object with the members of TavXlateAssignmentData in
// declaration order (its `strings` never travel and have no field):
//
//   {"resolutionData": {"qType": 26, "paths": [{"name": "dept", "systemGroup": "sys1",
//     "type": 10, "link": 2, "closureType": 1, "memberID": 7}], "lowerLevel": -1,
//     "upperLevel": -1, "lowerLevelMember": 0, "upperLevelMember": 0},
//    "activityKey": {"fullName": "approve", "atid": {"oid": "<32 hex digits>", "number": 0},
//     "block": 0, "biid": {"oid1": "<32 hex digits>", "oid2": "<32 hex digits>"}, "kind": 1}}
//
// A string is JSON null for the null string, a JSON string when its bytes are
// valid UTF-8, and otherwise {"hex": "<two hexadecimal digits per byte>"}.
// Every field must be present; unknown fields, duplicate fields and values
// out of their member's range are errors.
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <ostream>
#include <set>
#include <sstream>

#include "tavixcapture.h"
#include "tavixcli.h"
#include "tavixres.h"

namespace tavixcli {

using Json = nlohmann::ordered_json;

namespace {

// --- from the record ---------------------------------------------------------

Json StringToJson(const TavString& s) {
  if (s.IsNull()) return nullptr;
  const TavBinary& bytes = s;
  const std::string text(static_cast<const char*>(bytes.Data()), bytes.Length());
  if (IsUtf8(text)) return text;
  Json j = Json::object();
  j["hex"] = HexBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return j;
}

std::string OidText(const TavOID& oid) {
  std::ostringstream text;
  text << oid;
  return text.str();
}

// --- into the record ---------------------------------------------------------

// A JSON string as JSON writes it, with everything but printable ASCII
// escaped, so that a message stays on one line.
std::string Quoted(const std::string& text) {
  return Json(text).dump(-1, ' ', true, Json::error_handler_t::replace);
}

// A field name for a message: as it is when it looks like a member name,
// else quoted.
std::string KeyText(const std::string& key) {
  bool plain = !key.empty();
  for (const char c : key) {
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_');
  }
  return plain ? key : Quoted(key);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of `digits`, two hexadecimal digits a byte (a last odd digit is
// not read). False at the first bad digit, with its index in `bad`.
bool HexToBytes(const std::string& digits, std::string& bytes, std::size_t& bad) {
  bytes.clear();
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    const int hi = HexDigit(digits[i]);
    const int lo = HexDigit(digits[i + 1]);
    if (hi < 0 || lo < 0) {
      bad = hi < 0 ? i : i + 1;
      return false;
    }
    bytes += static_cast<char>(hi << 4 | lo);
  }
  return true;
}

// Sets `s` to exactly `bytes`, zero bytes included: the bytes go through the
// stream's string item, the one way in for a string of any content.
void SetBytes(TavString& s, const std::string& bytes) {
  const auto len = static_cast<std::uint32_t>(bytes.size());
  std::vector<unsigned char> item = {
      'S', static_cast<unsigned char>(len), static_cast<unsigned char>(len >> 8),
      static_cast<unsigned char>(len >> 16), static_cast<unsigned char>(len >> 24)};
  item.insert(item.end(), bytes.begin(), bytes.end());
  TavStream stream(item.data(), item.size());
  stream >> s;
}

// Reads the JSON form into a record, keeping the first problem.
class Reader {
 public:
  Reader(std::string& field, std::string& problem) : _field(field), _problem(problem) {}

  bool Fail(const std::string& field, const std::string& problem) {
    _field = field;
    _problem = problem;
    return false;
  }

  static std::string Join(const std::string& path, const char* name) {
    return path.empty() ? std::string(name) : path + "." + name;
  }

  static std::string Found(const Json& j) {
    switch (j.type()) {
      case Json::value_t::null:
        return "null";
      case Json::value_t::object:
        return "an object";
      case Json::value_t::array:
        return "an array";
      case Json::value_t::string:
        return "a string";
      case Json::value_t::boolean:
        return "a boolean";
      default:
        return "the number " + j.dump();
    }
  }

  // An object with exactly the fields `names`.
  bool Object(const Json& j, const std::string& path, std::initializer_list<const char*> names) {
    if (!j.is_object()) return Fail(path, "expected an object, found " + Found(j));
    for (const auto& member : j.items()) {
      bool known = false;
      for (const char* name : names) known = known || member.key() == name;
      if (!known) {
        std::string list;
        for (const char* name : names) list += std::string(list.empty() ? "" : ", ") + name;
        return Fail(path.empty() ? KeyText(member.key()) : path + "." + KeyText(member.key()),
                    "unknown field (expected " + list + ")");
      }
    }
    for (const char* name : names) {
      if (!j.contains(name)) return Fail(Join(path, name), "missing field");
    }
    return true;
  }

  bool Integer(const Json& j, const std::string& path, std::int64_t lo, std::int64_t hi,
               std::int64_t& out) {
    const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
    if (j.is_number_unsigned()) {
      const auto v = j.get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(hi)) {
        return Fail(path, std::to_string(v) + " is out of range (" + range + ")");
      }
      out = static_cast<std::int64_t>(v);
      return true;
    }
    if (j.is_number_integer()) {
      const auto v = j.get<std::int64_t>();
      if (v < lo || v > hi)
        return Fail(path, std::to_string(v) + " is out of range (" + range + ")");
      out = v;
      return true;
    }
    if (j.is_number_float()) {
      const double d = j.get<double>();
      if (std::isfinite(d) && std::floor(d) == d &&
          (d < static_cast<double>(lo) || d > static_cast<double>(hi))) {
        return Fail(path, j.dump() + " is out of range (" + range + ")");
      }
    }
    return Fail(path, "expected an integer from " + range + ", found " + Found(j));
  }

  template <class T>
  bool Number(const Json& j, const std::string& path, T& out) {
    std::int64_t v = 0;
    if (!Integer(j, path, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v)) {
      return false;
    }
    out = static_cast<T>(v);
    return true;
  }

  bool String(const Json& j, const std::string& path, TavString& out) {
    if (j.is_null()) {
      out.SetNull();
      return true;
    }
    if (j.is_string()) {
      SetBytes(out, j.get_ref<const std::string&>());
      return true;
    }
    if (j.is_object()) {
      if (!Object(j, path, {"hex"})) return false;
      const Json& hex = j["hex"];
      const std::string where = path + ".hex";
      if (!hex.is_string())
        return Fail(where, "expected a string of hexadecimal digits, found " + Found(hex));
      const std::string& digits = hex.get_ref<const std::string&>();
      if (digits.size() % 2 != 0)
        return Fail(where,
                    "expected two hexadecimal digits per byte, found an odd number of digits");
      std::string bytes;
      std::size_t bad = 0;
      if (!HexToBytes(digits, bytes, bad)) {
        return Fail(where,
                    "expected hexadecimal digits, found a character other than 0-9, a-f at digit " +
                        std::to_string(bad + 1));
      }
      SetBytes(out, bytes);
      return true;
    }
    return Fail(path, "expected a string, null or {\"hex\": ...}, found " + Found(j));
  }

  bool Oid(const Json& j, const std::string& path, TavOID& out) {
    if (!j.is_string()) return Fail(path, "expected 32 hexadecimal digits, found " + Found(j));
    const std::string& digits = j.get_ref<const std::string&>();
    std::string bytes;
    std::size_t bad = 0;
    if (digits.size() != 2 * kOidSize || !HexToBytes(digits, bytes, bad))
      return Fail(path, "expected 32 hexadecimal digits, found " + Quoted(digits));
    // OIDs are opaque: their bytes are set by reading a 16-byte block.
    TavStream stream;
    stream.PutVarOpaque(bytes.data(), kOidSize);
    stream >> out;
    return true;
  }

  bool Path(const Json& j, const std::string& path, TavPath& out) {
    if (!Object(j, path, {"name", "systemGroup", "type", "link", "closureType", "memberID"})) {
      return false;
    }
    TavString name;
    TavString systemGroup;
    std::int32_t type = 0;
    std::int32_t link = 0;
    std::int32_t closureType = 0;
    std::uint32_t memberID = 0;
    if (!String(j["name"], Join(path, "name"), name) ||
        !String(j["systemGroup"], Join(path, "systemGroup"), systemGroup) ||
        !Number(j["type"], Join(path, "type"), type) ||
        !Number(j["link"], Join(path, "link"), link) ||
        !Number(j["closureType"], Join(path, "closureType"), closureType) ||
        !Number(j["memberID"], Join(path, "memberID"), memberID)) {
      return false;
    }
    out = TavPath(name, systemGroup, static_cast<TavEntityType::Type>(type),
                  static_cast<TavLinkType::Type>(link), static_cast<TavClosure::Type>(closureType),
                  memberID);
    return true;
  }

  bool Record(const Json& j, TavXlateAssignmentData& out) {
    if (!Object(j, "", {"resolutionData", "activityKey"})) return false;

    const Json& rd = j["resolutionData"];
    const std::string rdPath = "resolutionData";
    if (!Object(rd, rdPath,
                {"qType", "paths", "lowerLevel", "upperLevel", "lowerLevelMember",
                 "upperLevelMember"})) {
      return false;
    }
    TavResolutionData& data = out.resolutionData;
    if (!Number(rd["qType"], rdPath + ".qType", data.qType)) return false;
    const Json& paths = rd["paths"];
    if (!paths.is_array())
      return Fail(rdPath + ".paths", "expected an array, found " + Found(paths));
    if (paths.size() > TavPathList::max_size()) {
      return Fail(rdPath + ".paths",
                  "more than " + std::to_string(TavPathList::max_size()) + " paths");
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
      TavPath path;
      if (!Path(paths[i], rdPath + ".paths[" + std::to_string(i) + "]", path)) return false;
      data.AddPath(path);
    }
    if (!Number(rd["lowerLevel"], rdPath + ".lowerLevel", data.lowerLevel) ||
        !Number(rd["upperLevel"], rdPath + ".upperLevel", data.upperLevel) ||
        !Number(rd["lowerLevelMember"], rdPath + ".lowerLevelMember", data.lowerLevelMember) ||
        !Number(rd["upperLevelMember"], rdPath + ".upperLevelMember", data.upperLevelMember)) {
      return false;
    }

    const Json& ak = j["activityKey"];
    const std::string akPath = "activityKey";
    if (!Object(ak, akPath, {"fullName", "atid", "block", "biid", "kind"})) return false;
    TavActivityKey& key = out.activityKey;
    if (!String(ak["fullName"], akPath + ".fullName", key.fullName)) return false;
    const Json& atid = ak["atid"];
    if (!Object(atid, akPath + ".atid", {"oid", "number"}) ||
        !Oid(atid["oid"], akPath + ".atid.oid", key.atid.oid) ||
        !Number(atid["number"], akPath + ".atid.number", key.atid.number) ||
        !Number(ak["block"], akPath + ".block", key.block)) {
      return false;
    }
    const Json& biid = ak["biid"];
    std::int32_t kind = 0;
    if (!Object(biid, akPath + ".biid", {"oid1", "oid2"}) ||
        !Oid(biid["oid1"], akPath + ".biid.oid1", key.biid.oid1) ||
        !Oid(biid["oid2"], akPath + ".biid.oid2", key.biid.oid2) ||
        !Number(ak["kind"], akPath + ".kind", kind)) {
      return false;
    }
    key.kind = static_cast<TavActImplKind::Type>(kind);
    return true;
  }

 private:
  std::string& _field;
  std::string& _problem;
};

// --- parsing the document ----------------------------------------------------

// A field given twice in one object; the parser would keep the last silently.
struct DuplicateField {
  std::size_t record;  // counted from 1
  std::string field;
};

// Finds duplicate fields while parsing: tracks the open containers and the
// keys seen in each open object. `recordDepth` is the depth of the record
// objects: 1 inside a top-level array, else 0.
class DuplicateCheck {
 public:
  explicit DuplicateCheck(std::size_t firstRecord) : _firstRecord(firstRecord) {}

  bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        _frames.emplace_back(true);
        break;
      case Json::parse_event_t::array_start:
        _frames.emplace_back(false);
        break;
      case Json::parse_event_t::key: {
        Frame& top = _frames.back();
        top.key = parsed.get<std::string>();
        if (!top.keys.insert(top.key).second) throw DuplicateField{Record(), Path()};
        break;
      }
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        _frames.pop_back();
        Completed();
        break;
      case Json::parse_event_t::value:
        Completed();
        break;
    }
    return true;
  }

 private:
  struct Frame {
    explicit Frame(bool isObject) : object(isObject) {}
    bool object;
    std::string key;
    std::size_t index = 0;
    std::set<std::string> keys;
  };

  // One element of the innermost open array is complete.
  void Completed() {
    if (!_frames.empty() && !_frames.back().object) ++_frames.back().index;
  }

  bool InArray() const { return !_frames.empty() && !_frames.front().object; }

  std::size_t Record() const { return _firstRecord + (InArray() ? _frames.front().index : 0); }

  std::string Path() const {
    std::string path;
    for (std::size_t i = InArray() ? 1 : 0; i < _frames.size(); ++i) {
      const Frame& f = _frames[i];
      if (i == (InArray() ? 1u : 0u)) {
        path = KeyText(f.key);
      } else if (f.object) {
        path += "." + KeyText(f.key);
      } else {
        path += "[" + std::to_string(f.index) + "]";
      }
    }
    return path;
  }

  std::size_t _firstRecord;
  std::vector<Frame> _frames;
};

struct Document {
  Json value;
  std::size_t line;  // the line of a JSON Lines record, else 0
};

// Turns nlohmann's parse error into "LINE:COLUMN: malformed JSON: WHAT",
// moving the line by `lineBase` lines.
std::string SyntaxMessage(const std::string& name, const Json::parse_error& e,
                          std::size_t lineBase) {
  // nlohmann's message reads "[json.exception.parse_error.N] parse error at
  // line L, column C: WHAT"; without a place it has no line and column.
  const std::string what = e.what();
  std::size_t line = 1;
  std::size_t column = e.byte;
  const std::string marker = " at line ";
  const std::size_t at = what.find(marker);
  const std::size_t comma = at == std::string::npos ? at : what.find(", column ", at);
  if (comma != std::string::npos) {
    line = std::stoul(what.substr(at + marker.size(), comma - at - marker.size()));
    column = std::stoul(what.substr(comma + 9));
  }
  const std::size_t colon = what.find(": ", at == std::string::npos ? 0 : at);
  const std::string rest = colon == std::string::npos ? what : what.substr(colon + 2);
  return "tavix: " + name + ":" + std::to_string(line + lineBase) + ":" + std::to_string(column) +
         ": malformed JSON: " + rest;
}

// The parser's other faults (a number too large for any JSON number type)
// come without a place: "NAME: malformed JSON: WHAT".
std::string OtherMessage(const std::string& where, const Json::exception& e) {
  const std::string what = e.what();
  const std::size_t bracket = what.find("] ");
  return "tavix: " + where +
         ": malformed JSON: " + (bracket == std::string::npos ? what : what.substr(bracket + 2));
}

std::vector<std::pair<std::size_t, std::string>> NonBlankLines(const std::string& text) {
  std::vector<std::pair<std::size_t, std::string>> lines;
  std::size_t start = 0;
  std::size_t number = 1;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.find_first_not_of(" \t\r") != std::string::npos) lines.emplace_back(number, line);
    start = end + 1;
    ++number;
  }
  return lines;
}

// Splits the text into record documents: one object, an array of objects or
// JSON Lines. Returns false with a message on `err`.
bool Parse(const std::string& name, const std::string& text, std::vector<Document>& docs,
           std::ostream& err) {
  const auto lines = NonBlankLines(text);
  if (lines.empty()) return true;  // no records at all
  const bool jsonLines = lines.size() > 1 && Json::accept(lines.front().second) &&
                         lines.front().second.find('{') != std::string::npos && !Json::accept(text);
  try {
    if (!jsonLines) {
      DuplicateCheck check(1);
      Json value = Json::parse(text, std::ref(check));
      if (value.is_array()) {
        for (auto& element : value) docs.push_back(Document{std::move(element), 0});
      } else {
        docs.push_back(Document{std::move(value), 0});
      }
      return true;
    }
    for (const auto& [number, line] : lines) {
      DuplicateCheck check(docs.size() + 1);
      try {
        docs.push_back(Document{Json::parse(line, std::ref(check)), number});
      } catch (const Json::parse_error& e) {
        err << SyntaxMessage(name, e, number - 1) << '\n';
        return false;
      } catch (const Json::exception& e) {
        err << OtherMessage(name + ":" + std::to_string(number), e) << '\n';
        return false;
      } catch (const DuplicateField& d) {
        err << "tavix: " << name << ": record #" << d.record << " (line " << number
            << "): " << d.field << ": duplicate field\n";
        return false;
      }
    }
    return true;
  } catch (const Json::parse_error& e) {
    err << SyntaxMessage(name, e, 0) << '\n';
  } catch (const Json::exception& e) {
    err << OtherMessage(name, e) << '\n';
  } catch (const DuplicateField& d) {
    err << "tavix: " << name << ": record #" << d.record << ": " << d.field
        << ": duplicate field\n";
  }
  return false;
}

}  // namespace

bool IsUtf8(const std::string& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xc2 && c <= 0xdf) {
      extra = 1;
      cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      extra = 2;
      cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (n - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xc0) != 0x80) return false;
      cp = cp << 6 | (p[i + k] & 0x3f);
    }
    const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += extra + 1;
  }
  return true;
}

Json RecordToJson(const TavXlateAssignmentData& record) {
  const TavResolutionData& data = record.resolutionData;
  Json paths = Json::array();
  for (const TavPath& path : data.paths) {
    Json p = Json::object();
    p["name"] = StringToJson(path.Name());
    p["systemGroup"] = StringToJson(path.SystemGroup());
    p["type"] = static_cast<std::int32_t>(path.Type());
    p["link"] = static_cast<std::int32_t>(path.Link());
    p["closureType"] = static_cast<std::int32_t>(path.ClosureType());
    p["memberID"] = static_cast<std::uint32_t>(path.MemberID());
    paths.push_back(std::move(p));
  }
  Json rd = Json::object();
  rd["qType"] = data.qType;
  rd["paths"] = std::move(paths);
  rd["lowerLevel"] = data.lowerLevel;
  rd["upperLevel"] = data.upperLevel;
  rd["lowerLevelMember"] = data.lowerLevelMember;
  rd["upperLevelMember"] = data.upperLevelMember;

  const TavActivityKey& key = record.activityKey;
  Json atid = Json::object();
  atid["oid"] = OidText(key.atid.oid);
  atid["number"] = key.atid.number;
  Json biid = Json::object();
  biid["oid1"] = OidText(key.biid.oid1);
  biid["oid2"] = OidText(key.biid.oid2);
  Json ak = Json::object();
  ak["fullName"] = StringToJson(key.fullName);
  ak["atid"] = std::move(atid);
  ak["block"] = key.block;
  ak["biid"] = std::move(biid);
  ak["kind"] = static_cast<std::int32_t>(key.kind);

  Json j = Json::object();
  j["resolutionData"] = std::move(rd);
  j["activityKey"] = std::move(ak);
  return j;
}

bool RecordFromJson(const Json& json, TavXlateAssignmentData& record, std::string& field,
                    std::string& problem) {
  return Reader(field, problem).Record(json, record);
}

int Encode(const std::string& name, const std::string& json, std::vector<unsigned char>& capture,
           std::ostream& err) {
  std::vector<Document> docs;
  if (!Parse(name, json, docs, err)) return kBadInput;
  TavStream stream;
  for (std::size_t i = 0; i < docs.size(); ++i) {
    std::string field;
    std::string problem;
    std::string place = "record #" + std::to_string(i + 1);
    if (docs[i].line != 0) place += " (line " + std::to_string(docs[i].line) + ")";
    try {
      TavXlateAssignmentData record;
      if (!RecordFromJson(docs[i].value, record, field, problem)) {
        err << "tavix: " << name << ": " << place << ": " << (field.empty() ? "" : field + ": ")
            << problem << '\n';
        return kBadInput;
      }
      stream << record;
    } catch (const std::exception& e) {
      err << "tavix: " << name << ": " << place << ": " << e.what() << '\n';
      return kBadInput;
    }
  }
  capture = stream.Bytes();
  return kOk;
}

}  // namespace tavixcli
