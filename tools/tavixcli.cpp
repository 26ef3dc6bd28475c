// tavixcli: decoding and listing captures.
#include "tavixcli.h"

#include <algorithm>
#include <exception>
#include <map>
#include <ostream>
#include <sstream>
#include <utility>

#include "tavixcapture.h"
#include "tavixres.h"

namespace tavixcli {

namespace {

constexpr std::size_t kTagSize = 1;
constexpr std::size_t kWordSize = 4;

std::uint32_t LoadWord(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

const char* KindName(unsigned char tag) {
  switch (tag) {
    case 'N':
      return "number";
    case 'S':
      return "string";
    case 'Z':
      return "null";
    case 'B':
      return "block";
    default:
      return "?";
  }
}

const char* Described(unsigned char tag) {
  switch (tag) {
    case 'N':
      return "a number item";
    case 'S':
      return "a string item";
    case 'Z':
      return "a null-string item";
    case 'B':
      return "a block item";
    default:
      return "an unknown item";
  }
}

// `digits` lower-case hexadecimal digits of `value`.
std::string Hex(std::uint32_t value, int digits) {
  static const char kHex[] = "0123456789abcdef";
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4)
    text[static_cast<std::size_t>(i)] = kHex[value & 0xf];
  return text;
}

std::string TagText(unsigned char tag) { return "0x" + Hex(tag, 2); }

// `text` padded with blanks on the left (right-aligned) or right to `width`.
std::string Padded(std::string text, std::size_t width, bool left) {
  if (text.size() < width) text.insert(left ? 0 : text.size(), width - text.size(), ' ');
  return text;
}

// What a layout step expects of its item.
enum class Expect { Number, String, Oid };

const char* Expected(Expect e) {
  switch (e) {
    case Expect::Number:
      return "a number item";
    case Expect::String:
      return "a string or null-string item";
    case Expect::Oid:
      return "a 16-byte block item (an OID)";
  }
  return "an item";
}

// Walks the layout of one record, item by item.
class Walker {
 public:
  Walker(const std::vector<unsigned char>& bytes, std::size_t start, Fault& fault,
         const FieldVisitor& visit)
      : _bytes(bytes), _pos(start), _fault(fault), _visit(visit) {}

  std::size_t Pos() const { return _pos; }

  // Takes the next item as `field`; false with the fault filled in when it is
  // not what `expect` asks for.
  bool Take(const std::string& field, Expect expect, NumberForm form = NumberForm::Signed) {
    RawItem item;
    std::string problem;
    if (!ReadRawItem(_bytes, _pos, item, problem)) {
      return Fail(field, std::string("expected ") + Expected(expect) + ", found " + problem);
    }
    const bool kindOk = expect == Expect::Number   ? item.tag == 'N'
                        : expect == Expect::String ? item.tag == 'S' || item.tag == 'Z'
                                                   : item.tag == 'B';
    if (!kindOk) {
      return Fail(field, std::string("expected ") + Expected(expect) + ", found " +
                             Described(item.tag) + " (tag " + TagText(item.tag) + ")");
    }
    if (expect == Expect::Oid && item.word != kOidSize) {
      return Fail(field, "expected a 16-byte block item (an OID), found a block of " +
                             std::to_string(item.word) + " bytes");
    }
    if (_visit) _visit(item, field, form);
    _last = item;
    _pos += item.size;
    return true;
  }

  // The number the last Take read, as a signed 32-bit value.
  std::int32_t LastSigned() const { return static_cast<std::int32_t>(_last.word); }
  std::uint32_t LastWord() const { return _last.word; }
  std::size_t LastOffset() const { return _last.offset; }

  bool Fail(const std::string& field, const std::string& problem) {
    _fault.offset = _pos;
    _fault.field = field;
    _fault.problem = problem;
    return false;
  }

  bool FailAt(std::size_t offset, const std::string& field, const std::string& problem) {
    _pos = offset;
    return Fail(field, problem);
  }

 private:
  const std::vector<unsigned char>& _bytes;
  std::size_t _pos;
  Fault& _fault;
  const FieldVisitor& _visit;
  RawItem _last;
};

bool TakeLevel(Walker& w, const std::string& field) {
  if (!w.Take(field, Expect::Number)) return false;
  const std::int32_t level = w.LastSigned();
  if (level < -32768 || level > 32767) {
    return w.FailAt(w.LastOffset(), field,
                    "the level " + std::to_string(level) + " does not fit in 16 bits");
  }
  return true;
}

// Prints a string item's bytes between quotes, escaping what is not printable
// ASCII.
std::string Quoted(const unsigned char* p, std::size_t n) {
  std::string text = "\"";
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      text += static_cast<char>(c);
    } else {
      text += "\\x" + Hex(c, 2);
    }
  }
  return text + "\"";
}

std::string ItemValue(const std::vector<unsigned char>& bytes, const RawItem& item,
                      NumberForm form) {
  const unsigned char* payload = bytes.data() + item.offset + kTagSize + kWordSize;
  switch (item.tag) {
    case 'N':
      return (form == NumberForm::Unsigned ? std::to_string(item.word)
                                           : std::to_string(static_cast<std::int32_t>(item.word))) +
             " (0x" + Hex(item.word, 8) + ")";
    case 'S':
      return Quoted(payload, item.word);
    case 'Z':
      return "-";
    case 'B': {
      constexpr std::size_t kShown = 32;
      std::string hex = HexBytes(payload, std::min<std::size_t>(item.word, kShown));
      if (item.word > kShown) hex += "...";
      return std::to_string(item.word) + " bytes" + (hex.empty() ? "" : " " + hex);
    }
    default:
      return "";
  }
}

}  // namespace

std::string HexBytes(const unsigned char* p, std::size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex(2 * n, '0');
  for (std::size_t i = 0; i < n; ++i) {
    hex[2 * i] = kHex[p[i] >> 4];
    hex[2 * i + 1] = kHex[p[i] & 0xf];
  }
  return hex;
}

bool ReadRawItem(const std::vector<unsigned char>& bytes, std::size_t pos, RawItem& item,
                 std::string& problem) {
  if (pos >= bytes.size()) {
    problem = "the end of the capture";
    return false;
  }
  const unsigned char tag = bytes[pos];
  const std::size_t remain = bytes.size() - pos;
  item.offset = pos;
  item.tag = tag;
  item.word = 0;
  switch (tag) {
    case 'Z':
      item.size = kTagSize;
      return true;
    case 'N':
    case 'S':
    case 'B':
      break;
    default:
      problem = "an unknown item (tag " + TagText(tag) + ")";
      return false;
  }
  if (remain < kTagSize + kWordSize) {
    problem = std::string(Described(tag)) + " cut short (" + std::to_string(remain) + " of its " +
              (tag == 'N' ? "5 bytes" : "5 bytes of tag and length") + " remain)";
    return false;
  }
  item.word = LoadWord(bytes.data() + pos + kTagSize);
  if (tag == 'N') {
    item.size = kTagSize + kWordSize;
    return true;
  }
  const std::size_t payload = remain - kTagSize - kWordSize;
  if (item.word > payload) {
    problem = std::string(tag == 'S' ? "a string" : "a block") + " of " +
              std::to_string(item.word) + " bytes, but only " + std::to_string(payload) + " remain";
    return false;
  }
  item.size = kTagSize + kWordSize + item.word;
  return true;
}

bool WalkRecord(const std::vector<unsigned char>& bytes, std::size_t start, std::size_t& end,
                Fault& fault, const FieldVisitor& visit) {
  Walker w(bytes, start, fault, visit);
  if (!w.Take("resolutionData.qType", Expect::Number, NumberForm::Unsigned)) return false;
  if (!w.Take("resolutionData.paths (count)", Expect::Number, NumberForm::Unsigned)) return false;
  // Each path takes at least six bytes, so a count beyond what remains fails
  // at the end of the capture after as many steps as there are items.
  const std::uint32_t count = w.LastWord();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string path = "resolutionData.paths[" + std::to_string(i) + "].";
    if (!w.Take(path + "name", Expect::String) || !w.Take(path + "systemGroup", Expect::String) ||
        !w.Take(path + "type", Expect::Number) || !w.Take(path + "link", Expect::Number) ||
        !w.Take(path + "closureType", Expect::Number) ||
        !w.Take(path + "memberID", Expect::Number, NumberForm::Unsigned)) {
      return false;
    }
  }
  if (!TakeLevel(w, "resolutionData.lowerLevel") || !TakeLevel(w, "resolutionData.upperLevel") ||
      !w.Take("resolutionData.lowerLevelMember", Expect::Number, NumberForm::Unsigned) ||
      !w.Take("resolutionData.upperLevelMember", Expect::Number, NumberForm::Unsigned) ||
      !w.Take("activityKey.fullName", Expect::String) ||
      !w.Take("activityKey.atid.oid", Expect::Oid) ||
      !w.Take("activityKey.atid.number", Expect::Number) ||
      !w.Take("activityKey.block", Expect::Number) ||
      !w.Take("activityKey.biid.oid1", Expect::Oid) ||
      !w.Take("activityKey.biid.oid2", Expect::Oid) ||
      !w.Take("activityKey.kind", Expect::Number)) {
    return false;
  }
  end = w.Pos();
  return true;
}

namespace {

// "tavix: NAME: record #R at byte B: ", the head of every message on a capture.
std::string RecordPlace(const std::string& name, std::size_t record, std::size_t offset) {
  return "tavix: " + name + ": record #" + std::to_string(record) + " at byte " +
         std::to_string(offset) + ": ";
}

}  // namespace

std::string CaptureMessage(const std::string& name, std::size_t record, const Fault& fault) {
  return RecordPlace(name, record, fault.offset) + fault.field + ": " + fault.problem;
}

int Decode(const std::string& name, const std::vector<unsigned char>& capture, bool json,
           std::ostream& out, std::ostream& err) {
  TavStream stream(capture.data(), capture.size());
  std::size_t index = 0;
  while (stream.Tell() < capture.size()) {
    ++index;
    const std::size_t start = stream.Tell();
    std::size_t end = 0;
    Fault fault;
    if (!WalkRecord(capture, start, end, fault)) {
      out.flush();
      err << CaptureMessage(name, index, fault) << '\n';
      return kBadInput;
    }
    // A record that fails ends the decode; what came before it stays printed.
    auto fail = [&](std::size_t at, const char* what) {
      out.flush();
      err << RecordPlace(name, index, at) << what << '\n';
      return kBadInput;
    };
    std::string line;
    try {
      TavXlateAssignmentData record;
      stream >> record;
      if (stream.Tell() != end) {
        throw std::logic_error("the record ends at byte " + std::to_string(stream.Tell()) +
                               ", not at byte " + std::to_string(end));
      }
      if (json) {
        line = RecordToJson(record).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
      } else {
        std::ostringstream text;
        text << record;
        line = text.str();
      }
    } catch (const TavStreamError& e) {
      return fail(e.Offset(), e.what());
    } catch (const std::exception& e) {
      return fail(start, e.what());
    }
    out << line << '\n';
  }
  return kOk;
}

int Items(const std::string& name, const std::vector<unsigned char>& capture, std::ostream& out,
          std::ostream& err) {
  struct Where {
    std::size_t record;
    std::string field;
    NumberForm form;
  };
  // The layout first: which field each item belongs to, up to the first fault.
  std::map<std::size_t, Where> fields;
  bool faulted = false;
  std::size_t faultRecord = 0;
  Fault fault;
  std::size_t pos = 0;
  std::size_t index = 0;
  while (pos < capture.size()) {
    ++index;
    std::size_t end = 0;
    const bool whole =
        WalkRecord(capture, pos, end, fault,
                   [&](const RawItem& item, const std::string& field, NumberForm form) {
                     fields[item.offset] = Where{index, field, form};
                   });
    if (!whole) {
      faulted = true;
      faultRecord = index;
      break;
    }
    pos = end;
  }

  // Then every item that can be read, with its field where the layout held.
  pos = 0;
  while (pos < capture.size()) {
    RawItem item;
    std::string problem;
    if (!ReadRawItem(capture, pos, item, problem)) break;
    const auto where = fields.find(pos);
    const NumberForm form = where == fields.end() ? NumberForm::Signed : where->second.form;
    std::string line = Padded(std::to_string(pos), 8, true) + "  " +
                       Padded(KindName(item.tag), 6, false) + "  " + ItemValue(capture, item, form);
    if (where != fields.end()) {
      if (line.size() < 56) line.resize(56, ' ');
      line += "  record #" + std::to_string(where->second.record) + " " + where->second.field;
    }
    out << line << '\n';
    pos += item.size;
  }
  if (faulted) {
    out.flush();
    err << CaptureMessage(name, faultRecord, fault) << '\n';
    return kBadInput;
  }
  return kOk;
}

}  // namespace tavixcli
