// tavixcli: encode, records given as JSON written as a capture.
#include <istream>
#include <ostream>
#include <streambuf>

#include "tavixcli.h"
#include "tavixerrorpolicy.h"
#include "tavixres.h"
#include "tavixres_json.h"

namespace tavixcli {

namespace {

// An Input as a stream's buffer: each underflow is one read of the input,
// which gives what has arrived, and the JSON reader takes what it holds.
class InputBuffer : public std::streambuf {
 public:
  explicit InputBuffer(Input& in) : _in(in) {}

 protected:
  int_type underflow() override {
    const std::size_t got = _in.Read(_room, sizeof _room);
    if (got == 0) return traits_type::eof();
    setg(reinterpret_cast<char*>(_room), reinterpret_cast<char*>(_room),
         reinterpret_cast<char*>(_room) + got);
    return traits_type::to_int_type(*gptr());
  }

 private:
  Input& _in;
  unsigned char _room[64 * 1024] = {};
};

}  // namespace

int Encode(Input& in, Output& out, std::ostream& err) {
  Place place{&in.Name(), 1};
  return Guarded(out, err, place, [&] {
    PairedInput paired(in, out);  // each record's bytes out before a read waits
    InputBuffer buffer(paired);
    std::istream is(&buffer);
    TavJsonReader reader(is);
    TavXlateAssignmentData record;
    TavStream stream;
    try {
      while (reader.Next(record)) {
        stream.Clear();
        stream << record;
        out.Write(reinterpret_cast<const char*>(stream.Data()), stream.Size());
        out.EndRecord();
        ++place.record;
      }
    } catch (const TavJsonError& e) {
      return Refuse(out, err, "tavix: " + e.Message(in.Name()));
    }
    out.Flush();
    return static_cast<int>(kOk);
  });
}

int Encode(const std::string& name, const std::string& json, std::vector<unsigned char>& capture,
           std::ostream& err) {
  MemoryInput in(name, json.data(), json.size());
  std::string bytes;
  StringOutput out(bytes);
  const int status = Encode(in, out, err);
  // On failure `capture` keeps its old content, and records encoded before the error go no further
  // than `bytes`.
  if (status == kOk) capture.assign(bytes.begin(), bytes.end());
  return status;
}

}  // namespace tavixcli
