// tavixcli: decode, a capture's records as text or JSON, one line each.
#include <algorithm>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "tavixcapture.h"
#include "tavixcli.h"
#include "tavixerrorpolicy.h"
#include "tavixfields.h"
#include "tavixres_json.h"
#include "tavixwalk.h"

namespace tavixcli {

namespace {

// The text of a dump on its way to the output. With `escape`, the text is
// shown as tavixshow.h shows bytes, so that a record is one line and no control
// sequence reaches a terminal, and a string that holds a zero byte is shown
// whole, where the library's dump writes a string up to its first zero: Mark
// puts a mark in that string's place before the dump, and the mark is shown
// as the string's bytes.
class DumpBuffer : public std::streambuf {
 public:
  DumpBuffer(Output& out, bool escape) : _out(out), _escape(escape) { setp(_text, _text + kSize); }

  /// Whether the `n` bytes at `p`, a string, are one that Mark takes out:
  /// the dump would cut it, or it holds the mark's byte.
  static bool Marked(const void* p, std::size_t n) {
    return std::memchr(p, '\0', n) != nullptr || std::memchr(p, kMark, n) != nullptr;
  }

  /// Takes out of `record` each string that is Marked, and leaves in its
  /// place kMark, its number and kMark. Nothing else that a dump writes
  /// holds that byte: its labels and numbers are ASCII text, and so is the
  /// kernel's text of an identifier. `any`: whether any string of `record`
  /// is Marked (false: there is nothing to take out).
  void Mark(TavXlateAssignmentData& record, bool any) {
    _whole.clear();
    if (!_escape || !any) return;
    auto mark = [this](TavString& s) {
      if (s.IsNull() || !Marked(s.C_str(), s.Length())) return;
      const std::string marked = kMark + std::to_string(_whole.size()) + kMark;
      _whole.push_back(s);
      s = marked.c_str();
    };
    tavixfields::EachString(tavixfields::RecordField(), &record, mark);
  }

  /// Sends what the dump has written so far; with `last`, the dump ends.
  void Drain(bool last) {
    const char* p = pbase();
    const char* const end = pptr();
    setp(_text, _text + kSize);
    if (!_escape) return _out.Write(p, static_cast<std::size_t>(end - p));
    _shown.clear();
    while (p != end) {
      const auto n = static_cast<std::size_t>(end - p);
      const char* at = static_cast<const char*>(std::memchr(p, kMark, n));
      if (at == nullptr) at = end;
      if (_inMark) {
        // The mark's number, in decimal.
        for (; p != at; ++p) _number = _number * 10 + static_cast<std::size_t>(*p - '0');
      } else {
        _shower.Add(p, static_cast<std::size_t>(at - p), _shown);
        p = at;
      }
      if (p == end) break;
      ++p;  // the mark's byte
      if (_inMark) ShowWhole(_whole.at(_number));
      _inMark = !_inMark;
      _number = 0;
    }
    if (last) _shower.End(_shown);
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
  // The dump's segments: one that fits the put area is copied in at once.
  std::streamsize xsputn(const char* p, std::streamsize n) override {
    if (n > epptr() - pptr()) return std::streambuf::xsputn(p, n);
    std::memcpy(pptr(), p, static_cast<std::size_t>(n));
    pbump(static_cast<int>(n));  // n <= kSize
    return n;
  }

 private:
  static constexpr std::size_t kSize = 4096;
  static constexpr char kMark = '\x01';

  // In pieces of the put area's size: a string is never shown whole in
  // memory, at up to four bytes a byte.
  void ShowWhole(const TavString& s) {
    const char* text = s.C_str();
    const std::size_t length = s.Length();
    for (std::size_t done = 0; done < length; done += kSize) {
      _shower.Add(text + done, std::min(kSize, length - done), _shown);
      _out.Write(_shown);
      _shown.clear();
    }
  }

  Output& _out;
  bool _escape;
  tavshow::Shower _shower;
  std::string _shown;             // the shown form of what is drained, kept for its room
  std::vector<TavString> _whole;  // the strings marked, by number
  bool _inMark = false;           // between a mark's two bytes
  std::size_t _number = 0;        // of the mark being read
  char _text[kSize];
};

// Finds, while the walk checks a record, whether any of its strings is
// Marked: the strings the library reads from the record are the bytes of
// its string items.
class MarkedStrings final : public tavwalk::RecordVisitor {
 public:
  void Open(const tavixfields::Field&) override {}
  void Element(bool) override {}
  void Close(const tavixfields::Field&) override {}
  void Leaf(const tavixfields::Field&, std::size_t, const TavItem& item,
            const tavixfields::FieldPath&) override {
    if (item.tag == TavItemReader::kString && DumpBuffer::Marked(item.payload, item.word))
      found = true;
  }

  bool found = false;
};

// Reads the record the walk has checked through the library: `read` takes
// it from a stream of its bytes. False with the offset and the problem of a
// read that does not agree with the walk.
template <class Read>
bool ReadBack(CaptureReader& reader, std::size_t start, std::size_t end, Read&& read,
              std::size_t& offset, std::string& problem) {
  const std::size_t size = end - start;
  TavStream stream(reader.Bytes(start), size);
  reader.Release(end);  // the stream holds its own copy
  try {
    read(stream);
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
  return true;
}

}  // namespace

int Decode(Input& in, DecodeForm form, Output& out, std::ostream& err) {
  Place place{&in.Name(), 1};
  return Guarded(out, err, place, [&] {
    PairedInput paired(in, out);  // each record's line out before a read waits
    CaptureReader reader(paired);
    DumpBuffer dump(out, form == DecodeForm::Text);
    std::ostream os(&dump);
    os.exceptions(std::ios::badbit);  // a failure inside a dump is not a shorter line
    TavJsonWriter writer(os);
    TavXlateAssignmentData record;
    std::size_t pos = 0;
    for (std::size_t index = 1; !reader.AtEnd(pos); ++index) {
      std::size_t end = 0;
      std::size_t paths = 0;
      tavwalk::Fault fault;
      MarkedStrings marked;
      MarkedStrings* const visit = form == DecodeForm::Text ? &marked : nullptr;
      if (!tavwalk::WalkRecord(reader, pos, end, fault, visit, &paths))
        return Refuse(out, err, CaptureMessage(in.Name(), index, fault));
      // The JSON form is written as the record is read, the text form from
      // the whole record, whose list of paths the walk has counted.
      auto json = [&](TavStream& s) { writer.Write(s); };  // its line end too
      auto whole = [&](TavStream& s) {
        record = TavXlateAssignmentData();
        record.resolutionData.paths.reserve(paths);
        s >> record;
      };
      std::size_t offset = 0;
      std::string problem;
      const bool read = form == DecodeForm::Json
                            ? ReadBack(reader, pos, end, json, offset, problem)
                            : ReadBack(reader, pos, end, whole, offset, problem);
      if (!read) {
        out.FlushWhole();  // not the part of a line the JSON form has written
        return Refuse(out, err, RecordPlace(in.Name(), index, offset) + problem);
      }
      if (form != DecodeForm::Json) {
        dump.Mark(record, marked.found);
        os << record;
      }
      dump.Drain(true);
      if (form != DecodeForm::Json) out.Put('\n');
      out.EndRecord();
      pos = end;
      place.record = index + 1;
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

}  // namespace tavixcli
