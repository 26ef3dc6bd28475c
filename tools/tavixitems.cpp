// tavixcli: items, the raw items of a capture with the fields they belong to.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>

#include "tavixcapture.h"
#include "tavixcli.h"
#include "tavixerrorpolicy.h"
#include "tavixfields.h"
#include "tavixfieldtext.h"
#include "tavixshow.h"
#include "tavixwalk.h"

namespace tavixcli {

namespace {

using tavixfields::Field;
using tavixfields::FieldPath;
using tavixfields::Form;

// One line of `items`: byte offset, kind, value and, while the items follow
// the record layout, the record and field they belong to. Each line is
// formatted into one kept buffer and written with one call.
class ItemLister final : public tavwalk::RecordVisitor {
 public:
  explicit ItemLister(Output& out) : _out(out) {}

  void Open(const Field&) override {}
  void Element(bool) override {}
  void Close(const Field&) override {}
  void Leaf(const Field& field, std::size_t offset, const TavItem& item,
            const FieldPath& where) override {
    WriteLine(offset, item, field.form == Form::Unsigned || field.form == Form::Sequence, &where);
    _resume = offset + item.size;
  }

  void Unplaced(std::size_t offset, const TavItem& item) {
    WriteLine(offset, item, false, nullptr);
  }

  void StartRecord(std::size_t index, std::size_t start) {
    _record = index;
    _resume = start;
  }
  // Where the items no field was found for begin.
  std::size_t Resume() const { return _resume; }

 private:
  // The line of an item, its value padded to a column when the field
  // `where` follows. A string's value goes out in pieces, never held whole.
  void WriteLine(std::size_t offset, const TavItem& item, bool isUnsigned, const FieldPath* where) {
    constexpr std::size_t kTailColumn = 56;
    // The parts of a line but a string's value and the field's name, which
    // are ASCII: one character a byte.
    char text[kTailColumn + 160];
    char* p = Padded(text, Decimal(offset), 8, true);
    p = Put(p, "  ");
    p = Padded(p, tavwalk::KindName(item), 6, false);
    p = Put(p, "  ");
    std::size_t width = static_cast<std::size_t>(p - text);
    if (item.tag == TavItemReader::kString) {
      _line.assign(text, width);
      width += AppendQuoted(item.payload, item.word);
      p = text;
    } else {
      p = Value(p, item, isUnsigned);
      width = static_cast<std::size_t>(p - text);
      _line.clear();
    }
    if (where != nullptr) {
      // Blanks to the column: all of them stored at once, as many kept.
      std::memset(p, ' ', kTailColumn);
      if (width < kTailColumn) p += kTailColumn - width;
      p = Put(p, "  record #");
      p = Put(p, Decimal(_record));
      *p++ = ' ';
      _line.append(text, static_cast<std::size_t>(p - text));
      where->AppendText(_line);
    } else {
      _line.append(text, static_cast<std::size_t>(p - text));
    }
    _line += '\n';
    _out.Write(_line);
    _out.EndRecord();
  }

  // A string item's bytes between double quotes, shown as the text form
  // shows them (a double quote as \"); returns the characters appended. In
  // pieces, each written out once the line holds it: a long string is never
  // shown whole in memory.
  std::size_t AppendQuoted(const unsigned char* p, std::size_t n) {
    constexpr std::size_t kPiece = 4096;
    std::size_t written = 2;
    _line += '"';
    tavshow::Shower shower(true);
    for (std::size_t done = 0; done < n; done += kPiece) {
      const std::size_t from = _line.size();
      shower.Add(reinterpret_cast<const char*>(p) + done, std::min(kPiece, n - done), _line);
      if (done + kPiece >= n) shower.End(_line);
      written += Characters(_line.data() + from, _line.size() - from);
      if (_line.size() >= kPiece) {
        _out.Write(_line);
        _line.clear();
      }
    }
    _line += '"';
    return written;
  }

  // The characters of `n` bytes of shown text, which is UTF-8: its bytes
  // but the continuation bytes.
  static std::size_t Characters(const char* p, std::size_t n) {
    return static_cast<std::size_t>(std::count_if(
        p, p + n, [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
  }

  // The formatting of a line's parts: each writes at `p` and returns the
  // end of what it wrote.
  static char* Put(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
  }
  // A literal: copied by its known size.
  template <std::size_t N>
  static char* Put(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + (N - 1);
  }

  // `text` padded with blanks on the left (right-aligned) or right to `width`.
  static char* Padded(char* p, std::string_view text, std::size_t width, bool left) {
    const std::size_t pad = text.size() < width ? width - text.size() : 0;
    if (left) p = static_cast<char*>(std::memset(p, ' ', pad)) + pad;
    p = Put(p, text);
    if (!left) p = static_cast<char*>(std::memset(p, ' ', pad)) + pad;
    return p;
  }

  // `n` in decimal, in a buffer that the next call reuses.
  std::string_view Decimal(std::uint64_t n) {
    const auto done = std::to_chars(std::begin(_digits), std::end(_digits), n);
    return {_digits, static_cast<std::size_t>(done.ptr - _digits)};
  }

  static char* Hex(char* p, const unsigned char* bytes, std::size_t n) {
    tavshow::HexDigits(bytes, n, p);
    return p + 2 * n;
  }

  // The value of an item that is not a string: at most 96 characters.
  char* Value(char* p, const TavItem& item, bool isUnsigned) {
    switch (item.tag) {
      case TavItemReader::kNumber: {
        const std::uint32_t w = item.word;
        if (isUnsigned || static_cast<std::int32_t>(w) >= 0) {
          p = Put(p, Decimal(w));
        } else {
          *p++ = '-';
          p = Put(p, Decimal(std::uint64_t{0} - static_cast<std::int32_t>(w)));
        }
        const unsigned char bytes[] = {
            static_cast<unsigned char>(w >> 24), static_cast<unsigned char>(w >> 16),
            static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w)};
        p = Hex(Put(p, " (0x"), bytes, sizeof bytes);
        *p++ = ')';
        return p;
      }
      case TavItemReader::kNullString:
        *p++ = '-';
        return p;
      default: {
        constexpr std::size_t kShownBytes = 32;
        p = Put(Put(p, Decimal(item.word)), " bytes");
        if (item.word == 0) return p;
        *p++ = ' ';
        p = Hex(p, item.payload, std::min<std::size_t>(item.word, kShownBytes));
        if (item.word > kShownBytes) p = Put(p, "...");
        return p;
      }
    }
  }

  Output& _out;
  std::string _line;      // the line being formatted, kept for its room
  char _digits[20] = {};  // the digits of the last Decimal
  std::size_t _record = 0;
  std::size_t _resume = 0;
};

}  // namespace

int Items(Input& in, Output& out, std::ostream& err) {
  Place place{&in.Name(), 1};
  return Guarded(out, err, place, [&] {
    PairedInput paired(in, out);  // each item's line out before a read waits
    CaptureReader reader(paired);
    ItemLister lister(out);
    std::size_t pos = 0;
    for (std::size_t index = 1; !reader.AtEnd(pos); ++index) {
      std::size_t end = 0;
      tavwalk::Fault fault;
      lister.StartRecord(index, pos);
      if (tavwalk::WalkRecord(reader, pos, end, fault, &lister)) {
        reader.Release(end);
        pos = end;
        place.record = index + 1;
        continue;
      }
      // Every item that can still be read, without a field.
      tavwalk::WalkItems(reader, lister.Resume(), [&](std::size_t offset, const TavItem& item) {
        lister.Unplaced(offset, item);
        reader.Release(offset + item.size);
      });
      return Refuse(out, err, CaptureMessage(in.Name(), index, fault));
    }
    out.Flush();
    return static_cast<int>(kOk);
  });
}

int Items(const std::string& name, const std::vector<unsigned char>& capture, std::ostream& out,
          std::ostream& err) {
  MemoryInput in(name, capture.data(), capture.size());
  StreamOutput sink(out);
  return Items(in, sink, err);
}

}  // namespace tavixcli
