// tavixcli: items, the raw items of a capture with the fields they belong to.
#include <algorithm>
#include <ostream>
#include <string>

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
using tavshow::HexBytes;

// One line of `items`: byte offset, kind, value and, while the items follow
// the record layout, the record and field they belong to.
class ItemLister : public tavwalk::RecordVisitor {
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
                       Padded(tavwalk::KindName(item), 6, false) + "  ";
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

  // A string item's bytes between double quotes, shown as the text form
  // shows them (a double quote as \"); returns the characters written. In pieces: a long string is
  // never shown whole in memory.
  std::size_t WriteQuoted(const unsigned char* p, std::size_t n) {
    constexpr std::size_t kPiece = 4096;
    std::size_t written = 2;
    _out.Put('"');
    tavshow::Shower shower(true);
    for (std::size_t done = 0; done < n; done += kPiece) {
      _shown.clear();
      shower.Add(reinterpret_cast<const char*>(p) + done, std::min(kPiece, n - done), _shown);
      if (done + kPiece >= n) shower.End(_shown);
      _out.Write(_shown);
      written += Characters(_shown);
    }
    _out.Put('"');
    return written;
  }

  // The characters of shown text, which is UTF-8: its bytes but the
  // continuation bytes.
  static std::size_t Characters(const std::string& shown) {
    return static_cast<std::size_t>(std::count_if(shown.begin(), shown.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    }));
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
  std::string _shown;  // a piece of a string shown, kept for its room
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
