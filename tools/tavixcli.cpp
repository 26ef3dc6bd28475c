// tavixcli: reading captures, decoding them and listing their items.
#include "tavixcli.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <streambuf>

#include "tavixcapture.h"
#include "tavixres_json.h"

namespace tavixcli {

namespace {

// Read at least this much at a time: a record is read in one piece or two.
constexpr std::size_t kChunk = std::size_t{64} * 1024;

const char* KindName(unsigned char tag) {
  switch (tag) {
    case TavItemReader::kNumber:
      return "number";
    case TavItemReader::kString:
      return "string";
    case TavItemReader::kNullString:
      return "null";
    case TavItemReader::kBlock:
      return "block";
    default:
      return "?";
  }
}

TavItemWant Wanted(Form form) {
  switch (form) {
    case Form::String:
      return TavItemWant::String;
    case Form::Oid:
      return TavItemWant::Block;
    default:
      return TavItemWant::Number;
  }
}

// Walks the layout of one record, item by item, as the description gives it.
class Walker {
 public:
  Walker(CaptureReader& reader, std::size_t start, Fault& fault, RecordVisitor* visit)
      : _reader(reader), _pos(start), _fault(fault), _visit(visit) {}

  std::size_t Pos() const { return _pos; }

  bool Object(const Field& object) {
    if (_visit) _visit->Open(object);
    for (std::size_t i = 0; i < object.count; ++i) {
      const Field& member = object.members[i];
      _path.Push(member);
      const bool taken = member.form == Form::Object     ? Object(member)
                         : member.form == Form::Sequence ? Sequence(member)
                                                         : Leaf(member);
      _path.Pop();
      if (!taken) return false;
    }
    if (_visit) _visit->Close(object);
    return true;
  }

 private:
  // Each element takes at least one byte, so a count beyond what remains
  // fails at the end of the capture after as many steps as there are items.
  bool Sequence(const Field& sequence) {
    if (_visit) _visit->Open(sequence);
    _path.SetCount(true);
    TavItem count;
    if (!Take(sequence, count)) return false;
    _path.SetCount(false);
    for (std::uint32_t i = 0; i < count.word; ++i) {
      _path.SetElement(i);
      if (_visit) _visit->Element(true);
      for (std::size_t m = 0; m < sequence.count; ++m) {
        const Field& member = sequence.members[m];
        _path.Push(member);
        const bool taken = Leaf(member);
        _path.Pop();
        if (!taken) return false;
      }
      if (_visit) _visit->Element(false);
    }
    if (_visit) _visit->Close(sequence);
    return true;
  }

  bool Leaf(const Field& field) {
    TavItem item;
    return Take(field, item);
  }

  // Takes the next item as `field`; false with the fault filled in when it
  // is not what the field's form asks for.
  bool Take(const Field& field, TavItem& item) {
    const TavItemWant want = Wanted(field.form);
    if (!_reader.Item(_pos, want, item)) return Fail(_reader.Problem(_pos, want));
    if (field.form == Form::Oid && item.word != kOidSize) {
      return Fail("expected a 16-byte block item (an OID), found a block of " +
                  std::to_string(item.word) + " bytes");
    }
    if (_visit) _visit->Leaf(field, _pos, item, _path);
    const auto level = static_cast<std::int32_t>(item.word);
    if (field.form == Form::Level && (level < -32768 || level > 32767))
      return Fail("the level " + std::to_string(level) + " does not fit in 16 bits");
    _pos += item.size;
    return true;
  }

  bool Fail(const std::string& problem) {
    _fault.offset = _pos;
    _fault.field = _path.Text();
    _fault.problem = problem;
    return false;
  }

  CaptureReader& _reader;
  std::size_t _pos;
  Fault& _fault;
  RecordVisitor* _visit;
  FieldPath _path;
};

// "tavix: NAME: record #R at byte B: ", the head of every message on a capture.
std::string RecordPlace(const std::string& name, std::size_t record, std::size_t offset) {
  return "tavix: " + name + ": record #" + std::to_string(record) + " at byte " +
         std::to_string(offset) + ": ";
}

// The bytes the text form escapes: those below 0x20, 0x7f and the backslash.
struct EscapedBytes {
  constexpr EscapedBytes() : of() {
    for (int c = 0; c < 0x20; ++c) of[c] = true;
    of[0x7f] = true;
    of[static_cast<unsigned char>('\\')] = true;
  }
  bool of[256];
};
constexpr EscapedBytes kEscaped;

// The text of a dump on its way to the output. With `escape`, every byte
// below 0x20 and 0x7f is written as \xNN and a backslash as \\, so that a
// record is one line and no control sequence reaches a terminal.
class DumpBuffer : public std::streambuf {
 public:
  DumpBuffer(Output& out, bool escape) : _out(out), _escape(escape) { setp(_text, _text + kSize); }

  // Sends what the dump has written so far.
  void Drain() {
    const char* p = pbase();
    const char* const end = pptr();
    setp(_text, _text + kSize);
    if (!_escape) return _out.Write(p, static_cast<std::size_t>(end - p));
    while (p != end) {
      const char* plain = p;
      p = PlainRun(p, end);
      _out.Write(plain, static_cast<std::size_t>(p - plain));
      if (p == end) break;
      const auto c = static_cast<unsigned char>(*p++);
      if (c == '\\') {
        _out.Write("\\\\", 2);
      } else {
        char escape[] = {'\\', 'x', '0', '0'};
        HexDigits(&c, 1, escape + 2);
        _out.Write(escape, sizeof escape);
      }
    }
  }

 protected:
  int_type overflow(int_type c) override {
    Drain();
    if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  int sync() override {
    Drain();
    return 0;
  }

 private:
  static bool Escaped(char ch) { return kEscaped.of[static_cast<unsigned char>(ch)]; }

  // The end of the run of bytes from `p` that need no escape, eight at a
  // time while none of the eight is below 0x20, 0x7f or a backslash.
  static const char* PlainRun(const char* p, const char* end) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    while (end - p >= 8) {
      std::uint64_t x;
      std::memcpy(&x, p, sizeof x);
      const std::uint64_t below = (x - 0x20 * kOnes) & ~x;
      const std::uint64_t del = x ^ (0x7f * kOnes);
      const std::uint64_t slash = x ^ (0x5c * kOnes);
      const std::uint64_t hits =
          (below | ((del - kOnes) & ~del) | ((slash - kOnes) & ~slash)) & kHigh;
      if (hits != 0) break;
      p += 8;
    }
    while (p != end && !Escaped(*p)) ++p;
    return p;
  }

  static constexpr std::size_t kSize = 4096;
  Output& _out;
  bool _escape;
  char _text[kSize];
};

// Reads the record the walk has checked through the library; false with the
// offset and the problem of a read that does not agree with the walk.
bool ReadRecord(CaptureReader& reader, std::size_t start, std::size_t end,
                TavXlateAssignmentData& record, std::size_t& offset, std::string& problem) {
  const std::size_t size = end - start;
  TavStream stream(reader.Bytes(start), size);
  reader.Release(end);  // the stream holds its own copy
  record = TavXlateAssignmentData();
  try {
    stream >> record;
  } catch (const TavStreamError& e) {
    offset = start + e.Offset();
    problem = e.what();
    return false;
  }
  if (stream.Tell() != size) {
    offset = start;
    problem = "the record ends at byte " + std::to_string(start + stream.Tell()) +
              ", not at byte " + std::to_string(end);
    return false;
  }
  return true;
}

// One line of `items`: byte offset, kind, value and, while the items follow
// the record layout, the record and field they belong to.
class ItemLister : public RecordVisitor {
 public:
  explicit ItemLister(Output& out) : _out(out) {}

  void Open(const Field&) override {}
  void Element(bool) override {}
  void Close(const Field&) override {}
  void Leaf(const Field& field, std::size_t offset, const TavItem& item,
            const FieldPath& where) override {
    std::string line =
        Line(offset, item, field.form == Form::Unsigned || field.form == Form::Sequence);
    if (line.size() < 56) line.resize(56, ' ');
    line += "  record #" + std::to_string(_record) + " " + where.Text() + "\n";
    _out.Write(line);
    _resume = offset + item.size;
  }

  void Unplaced(std::size_t offset, const TavItem& item) {
    _out.Write(Line(offset, item, false) + "\n");
  }

  void StartRecord(std::size_t index, std::size_t start) {
    _record = index;
    _resume = start;
  }
  // Where the items no field was found for begin.
  std::size_t Resume() const { return _resume; }

 private:
  static std::string Line(std::size_t offset, const TavItem& item, bool isUnsigned) {
    return Padded(std::to_string(offset), 8, true) + "  " + Padded(KindName(item.tag), 6, false) +
           "  " + Value(item, isUnsigned);
  }

  // `text` padded with blanks on the left (right-aligned) or right to `width`.
  static std::string Padded(std::string text, std::size_t width, bool left) {
    if (text.size() < width) text.insert(left ? 0 : text.size(), width - text.size(), ' ');
    return text;
  }

  static std::string Hex32(std::uint32_t word) {
    const unsigned char bytes[] = {
        static_cast<unsigned char>(word >> 24), static_cast<unsigned char>(word >> 16),
        static_cast<unsigned char>(word >> 8), static_cast<unsigned char>(word)};
    return HexBytes(bytes, sizeof bytes);
  }

  // A string item's bytes between quotes, escaping what is not printable ASCII.
  static std::string Quoted(const unsigned char* p, std::size_t n) {
    std::string text = "\"";
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char c = p[i];
      if (c == '"' || c == '\\') {
        text += '\\';
        text += static_cast<char>(c);
      } else if (c >= 0x20 && c < 0x7f) {
        text += static_cast<char>(c);
      } else {
        text += "\\x" + HexBytes(&c, 1);
      }
    }
    return text + "\"";
  }

  static std::string Value(const TavItem& item, bool isUnsigned) {
    switch (item.tag) {
      case TavItemReader::kNumber:
        return (isUnsigned ? std::to_string(item.word)
                           : std::to_string(static_cast<std::int32_t>(item.word))) +
               " (0x" + Hex32(item.word) + ")";
      case TavItemReader::kString:
        return Quoted(item.payload, item.word);
      case TavItemReader::kNullString:
        return "-";
      default: {
        constexpr std::size_t kShownBytes = 32;
        std::string hex = HexBytes(item.payload, std::min<std::size_t>(item.word, kShownBytes));
        if (item.word > kShownBytes) hex += "...";
        return std::to_string(item.word) + " bytes" + (hex.empty() ? "" : " " + hex);
      }
    }
  }

  Output& _out;
  std::size_t _record = 0;
  std::size_t _resume = 0;
};

}  // namespace

CaptureReader::CaptureReader(Input& in) : _in(in) {}

bool CaptureReader::AtEnd(std::size_t pos) {
  if (pos >= _base + _bytes.size()) Fill(pos + 1);
  return pos >= _base + _bytes.size();
}

bool CaptureReader::ItemAfterFill(std::size_t pos, TavItemWant want, TavItem& item) {
  for (;;) {
    const TavItemReader items(_bytes.data(), _bytes.size());
    const std::size_t at = pos - _base;
    const std::size_t needed = items.Needed(at);
    if (_ended || _bytes.size() - at >= needed) return false;
    Fill(pos + needed);
    if (TavItemReader(_bytes.data(), _bytes.size()).Read(pos - _base, want, item)) return true;
  }
}

void CaptureReader::Fill(std::size_t end) {
  while (!_ended && _base + _bytes.size() < end) {
    // Released bytes go once they are half of what is held: each byte is
    // moved a bounded number of times.
    if (2 * (_released - _base) >= _bytes.size() && _released != _base) Compact(false);
    const std::size_t held = _bytes.size();
    // Grow by what arrives, never by what a length claims: a length beyond
    // the input costs the input's bytes, not the length's.
    const std::size_t room = std::max(kChunk, std::min(end - _base - held, held));
    _bytes.resize(held + room);
    const std::size_t got = _in.Read(_bytes.data() + held, room);
    _bytes.resize(held + got);
    _ended = got == 0;
  }
}

void CaptureReader::Release(std::size_t pos) {
  _released = std::max(_released, std::min(pos, _base + _bytes.size()));
  // After a record far larger than what follows, the room goes back.
  const std::size_t live = _base + _bytes.size() - _released;
  if (_bytes.capacity() > 4 * kChunk && _bytes.capacity() > 4 * live) Compact(true);
}

void CaptureReader::Compact(bool shrink) {
  const auto drop = static_cast<std::ptrdiff_t>(_released - _base);
  if (shrink) {
    std::vector<unsigned char>(_bytes.begin() + drop, _bytes.end()).swap(_bytes);
  } else {
    _bytes.erase(_bytes.begin(), _bytes.begin() + drop);
  }
  _base = _released;
}

bool WalkRecord(CaptureReader& reader, std::size_t start, std::size_t& end, Fault& fault,
                RecordVisitor* visit) {
  Walker w(reader, start, fault, visit);
  if (!w.Object(RecordField())) return false;
  end = w.Pos();
  return true;
}

std::string CaptureMessage(const std::string& name, std::size_t record, const Fault& fault) {
  return RecordPlace(name, record, fault.offset) + fault.field + ": " + fault.problem;
}

int Refuse(Output& out, std::ostream& err, const std::string& message) {
  out.Flush();
  err << message << '\n';
  return kBadInput;
}

int Decode(Input& in, DecodeForm form, Output& out, std::ostream& err) {
  return Guarded(out, err, [&] {
    CaptureReader reader(in);
    DumpBuffer dump(out, form == DecodeForm::Text);
    std::ostream os(&dump);
    os.exceptions(std::ios::badbit);  // a failure inside a dump is not a shorter line
    TavXlateAssignmentData record;
    std::string json;
    std::size_t pos = 0;
    for (std::size_t index = 1; !reader.AtEnd(pos); ++index) {
      std::size_t end = 0;
      Fault fault;
      if (!WalkRecord(reader, pos, end, fault))
        return Refuse(out, err, CaptureMessage(in.Name(), index, fault));
      std::size_t offset = 0;
      std::string problem;
      if (!ReadRecord(reader, pos, end, record, offset, problem))
        return Refuse(out, err, RecordPlace(in.Name(), index, offset) + problem);
      if (form == DecodeForm::Json) {
        json.clear();
        TavJsonAppend(json, record);
        out.Write(json);
      } else {
        os << record;
        dump.Drain();
      }
      out.Put('\n');
      pos = end;
    }
    out.Flush();
    return static_cast<int>(kOk);
  });
}

int Items(Input& in, Output& out, std::ostream& err) {
  return Guarded(out, err, [&] {
    CaptureReader reader(in);
    ItemLister lister(out);
    std::size_t pos = 0;
    for (std::size_t index = 1; !reader.AtEnd(pos); ++index) {
      std::size_t end = 0;
      Fault fault;
      lister.StartRecord(index, pos);
      if (WalkRecord(reader, pos, end, fault, &lister)) {
        reader.Release(end);
        pos = end;
        continue;
      }
      // Every item that can still be read, without a field.
      pos = lister.Resume();
      TavItem item;
      while (reader.Item(pos, TavItemWant::Any, item)) {
        lister.Unplaced(pos, item);
        pos += item.size;
        reader.Release(pos);
      }
      return Refuse(out, err, CaptureMessage(in.Name(), index, fault));
    }
    out.Flush();
    return static_cast<int>(kOk);
  });
}

int Decode(const std::string& name, const std::vector<unsigned char>& capture, bool json,
           std::ostream& out, std::ostream& err) {
  MemoryInput in(name, capture.data(), capture.size());
  StreamOutput sink(out);
  return Decode(in, json ? DecodeForm::Json : DecodeForm::Text, sink, err);
}

int Items(const std::string& name, const std::vector<unsigned char>& capture, std::ostream& out,
          std::ostream& err) {
  MemoryInput in(name, capture.data(), capture.size());
  StreamOutput sink(out);
  return Items(in, sink, err);
}

}  // namespace tavixcli
