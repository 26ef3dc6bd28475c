// tavixcli: reading captures, decoding them and listing their items.
#include "tavixcli.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <streambuf>

#include "tavixcapture.h"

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
  /// The count of the last Sequence taken.
  std::size_t Elements() const { return _elements; }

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
    _elements = count.word;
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
    // Refused by its head, before its bytes are read.
    const std::string tooLong =
        want == TavItemWant::String ? TooLong(_reader.Claim(_pos, TavItemReader::kString)) : "";
    if (!tooLong.empty()) return Fail(tooLong);
    if (!_reader.Item(_pos, want, item)) return Fail(_reader.Problem(_pos, want));
    if (field.form == Form::Oid && item.word != kOidSize) {
      return Fail("expected a 16-byte block item (an OID), found a block of " +
                  std::to_string(item.word) + " bytes");
    }
    if (_visit) _visit->Leaf(field, _pos, item, _path);
    if (field.form == Form::Sequence) {
      const std::string tooMany = TooMany(field, item.word);
      if (!tooMany.empty()) return Fail(tooMany);
    }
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
  std::size_t _elements = 0;
};

// "tavix: NAME: record #R at byte B: ", the head of every message on a capture.
std::string RecordPlace(const std::string& name, std::size_t record, std::size_t offset) {
  return "tavix: " + name + ": record #" + std::to_string(record) + " at byte " +
         std::to_string(offset) + ": ";
}

// The text of a dump on its way to the output. With `escape`, the text is
// shown as the Escaper shows it, so that a record is one line and no control
// sequence reaches a terminal, and a string that holds a zero byte is shown
// whole: the library's dump writes a string up to its first zero, the text
// form shows every byte of it.
class DumpBuffer : public std::streambuf {
 public:
  DumpBuffer(Output& out, bool escape) : _out(out), _escape(escape) { setp(_text, _text + kSize); }

  /// The strings of `record` whose text a zero byte cuts, to be shown whole.
  void Expect(const TavXlateAssignmentData& record) {
    _whole.clear();
    if (!_escape) return;
    auto note = [this](const TavString& s) {
      if (s.IsNull()) return;
      const char* text = s.C_str();
      const std::size_t length = s.Length();
      if (std::strlen(text) != length) _whole.emplace_back(text, length);
    };
    for (const TavPath& path : record.resolutionData.paths) {
      note(path.Name());
      note(path.SystemGroup());
    }
    note(record.activityKey.fullName);
    std::sort(_whole.begin(), _whole.end());
  }

  /// Sends what the dump has written so far; with `last`, the dump ends.
  void Drain(bool last) {
    const char* p = pbase();
    const char* const end = pptr();
    setp(_text, _text + kSize);
    if (!_escape) return _out.Write(p, static_cast<std::size_t>(end - p));
    _shown.clear();
    _escaper.Add(p, static_cast<std::size_t>(end - p), _shown);
    if (last) _escaper.End(_shown);
    _out.Write(_shown);
  }

 protected:
  int_type overflow(int_type c) override {
    Drain(false);
    if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  int sync() override {
    Drain(false);
    return 0;
  }
  // A string's text arrives as the one piece at its own characters.
  std::streamsize xsputn(const char* p, std::streamsize n) override {
    if (!_whole.empty()) {
      const auto at =
          std::lower_bound(_whole.begin(), _whole.end(), std::make_pair(p, std::size_t{0}));
      if (at != _whole.end() && at->first == p) {
        Drain(false);
        // In pieces of the put area's size: a string is never shown whole
        // in memory, at up to four bytes a byte.
        for (std::size_t done = 0; done < at->second; done += kSize) {
          _shown.clear();
          _escaper.Add(p + done, std::min(kSize, at->second - done), _shown);
          _out.Write(_shown);
        }
        return n;
      }
    }
    return std::streambuf::xsputn(p, n);
  }

 private:
  static constexpr std::size_t kSize = 4096;
  Output& _out;
  bool _escape;
  Escaper _escaper;
  std::string _shown;  // the shown form of what is drained, kept for its room
  std::vector<std::pair<const char*, std::size_t>> _whole;  // text and length, sorted
  char _text[kSize];
};

// Reads the record the walk has checked through the library and writes its
// dump; false with the offset and the problem of a read that does not agree
// with the walk.
bool DumpRecord(CaptureReader& reader, std::size_t start, std::size_t end, std::size_t paths,
                std::ostream& os, DumpBuffer& dump, std::size_t& offset, std::string& problem) {
  const std::size_t size = end - start;
  TavStream stream(reader.Bytes(start), size);
  reader.Release(end);  // the stream holds its own copy
  TavXlateAssignmentData record;
  try {
    // The walk has counted the paths: the list takes its room once.
    record.resolutionData.paths.reserve(paths);
    stream >> record;
  } catch (const TavStreamError& e) {
    offset = start + e.Offset();
    problem = e.what();
    return false;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // What a kernel may throw besides its stream's error, the lengths it
    // refuses among them: placed at the record.
    offset = start;
    problem = Shown(e.what());
    return false;
  }
  if (stream.Tell() != size) {
    offset = start;
    problem = "the record ends at byte " + std::to_string(start + stream.Tell()) +
              ", not at byte " + std::to_string(end);
    return false;
  }
  dump.Expect(record);
  os << record;
  dump.Drain(true);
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
    WriteLine(offset, item, field.form == Form::Unsigned || field.form == Form::Sequence,
              "  record #" + std::to_string(_record) + " " + where.Text());
    _resume = offset + item.size;
  }

  void Unplaced(std::size_t offset, const TavItem& item) { WriteLine(offset, item, false, ""); }

  void StartRecord(std::size_t index, std::size_t start) {
    _record = index;
    _resume = start;
  }
  // Where the items no field was found for begin.
  std::size_t Resume() const { return _resume; }

 private:
  // The line of an item, its value padded to a column when `tail` follows.
  // A string's value goes out in pieces, never held whole.
  void WriteLine(std::size_t offset, const TavItem& item, bool isUnsigned,
                 const std::string& tail) {
    constexpr std::size_t kTailColumn = 56;
    std::string line = Padded(std::to_string(offset), 8, true) + "  " +
                       Padded(KindName(item.tag), 6, false) + "  ";
    std::size_t width = line.size();
    if (item.tag == TavItemReader::kString) {
      _out.Write(line);
      width += WriteQuoted(item.payload, item.word);
      line.clear();
    } else {
      line += Value(item, isUnsigned);
      width = line.size();
    }
    if (!tail.empty() && width < kTailColumn) line.append(kTailColumn - width, ' ');
    _out.Write(line + tail + "\n");
    _out.EndRecord();
  }

  // A string item's bytes between quotes, escaping what is not printable
  // ASCII; returns the characters written.
  std::size_t WriteQuoted(const unsigned char* p, std::size_t n) {
    std::size_t written = 2;
    _out.Put('"');
    const unsigned char* const end = p + n;
    while (p != end) {
      const unsigned char* plain = p;
      while (p != end && *p >= 0x20 && *p < 0x7f && *p != '"' && *p != '\\') ++p;
      _out.Write(reinterpret_cast<const char*>(plain), static_cast<std::size_t>(p - plain));
      written += static_cast<std::size_t>(p - plain);
      if (p == end) break;
      const unsigned char c = *p++;
      if (c == '"' || c == '\\') {
        const char escape[] = {'\\', static_cast<char>(c)};
        _out.Write(escape, sizeof escape);
        written += 2;
      } else {
        char escape[] = {'\\', 'x', '0', '0'};
        HexDigits(&c, 1, escape + 2);
        _out.Write(escape, sizeof escape);
        written += 4;
      }
    }
    _out.Put('"');
    return written;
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

  static std::string Value(const TavItem& item, bool isUnsigned) {
    switch (item.tag) {
      case TavItemReader::kNumber:
        return (isUnsigned ? std::to_string(item.word)
                           : std::to_string(static_cast<std::int32_t>(item.word))) +
               " (0x" + Hex32(item.word) + ")";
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
  if (pos >= _base + _size) Fill(pos + 1);
  return pos >= _base + _size;
}

std::size_t CaptureReader::Claim(std::size_t pos, unsigned char tag) {
  if (_base + _size < pos + TavItemReader::kHeadSize) Fill(pos + TavItemReader::kHeadSize);
  const std::size_t at = pos - _base;
  if (_size - at < TavItemReader::kHeadSize || _bytes[at] != tag) return 0;
  return Items().Needed(at) - TavItemReader::kHeadSize;
}

bool CaptureReader::ItemAfterFill(std::size_t pos, TavItemWant want, TavItem& item) {
  for (;;) {
    const std::size_t at = pos - _base;
    const std::size_t needed = Items().Needed(at);
    if (_ended || _size - at >= needed) return false;
    Fill(pos + needed);
    if (Items().Read(pos - _base, want, item)) return true;
  }
}

void CaptureReader::Fill(std::size_t end) {
  while (!_ended && _base + _size < end) {
    // Released bytes go once they are half of what is held: each byte is
    // moved a bounded number of times.
    if (2 * (_released - _base) >= _size && _released != _base) Compact(false);
    // Grow by what arrives, never by what a length claims: a length beyond
    // the input costs the input's bytes, not the length's; and at least
    // double, so that every byte is copied a bounded number of times.
    if (_room - _size < kChunk) Grow(std::max(kChunk, std::min(end - _base - _size, _size)));
    const std::size_t got = _in.Read(_bytes.get() + _size, _room - _size);
    _size += got;
    _ended = got == 0;
  }
}

void CaptureReader::Grow(std::size_t more) {
  const std::size_t room = std::max(_size + more, 2 * _room);
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[room]);  // not cleared: read into
  if (_size != 0) std::memcpy(bytes.get(), _bytes.get(), _size);
  _bytes = std::move(bytes);
  _room = room;
}

void CaptureReader::Release(std::size_t pos) {
  _released = std::max(_released, std::min(pos, _base + _size));
  // After a record far larger than what follows, the room goes back.
  const std::size_t live = _base + _size - _released;
  if (_room > 4 * kChunk && _room > 4 * live) Compact(true);
}

void CaptureReader::Compact(bool shrink) {
  const std::size_t drop = _released - _base;
  const std::size_t live = _size - drop;
  if (shrink) {
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[std::max(live, kChunk)]);
    if (live != 0) std::memcpy(bytes.get(), _bytes.get() + drop, live);
    _bytes = std::move(bytes);
    _room = std::max(live, kChunk);
  } else if (live != 0) {
    std::memmove(_bytes.get(), _bytes.get() + drop, live);
  }
  _size = live;
  _base = _released;
}

bool WalkRecord(CaptureReader& reader, std::size_t start, std::size_t& end, Fault& fault,
                RecordVisitor* visit, std::size_t* paths) {
  Walker w(reader, start, fault, visit);
  if (!w.Object(RecordField())) return false;
  end = w.Pos();
  if (paths != nullptr) *paths = w.Elements();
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
    std::size_t pos = 0;
    for (std::size_t index = 1; !reader.AtEnd(pos); ++index) {
      std::size_t end = 0;
      std::size_t paths = 0;
      Fault fault;
      if (!WalkRecord(reader, pos, end, fault, nullptr, &paths))
        return Refuse(out, err, CaptureMessage(in.Name(), index, fault));
      if (form == DecodeForm::Json) {
        WriteJson(reader, pos, out);
        reader.Release(end);
      } else {
        std::size_t offset = 0;
        std::string problem;
        if (!DumpRecord(reader, pos, end, paths, os, dump, offset, problem))
          return Refuse(out, err, RecordPlace(in.Name(), index, offset) + problem);
      }
      out.Put('\n');
      out.EndRecord();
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
      while (TooLong(reader.Claim(pos, TavItemReader::kString)).empty() &&
             reader.Item(pos, TavItemWant::Any, item)) {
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
