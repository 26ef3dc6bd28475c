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

// An Input as a stream's buffer. The JSON reader asks for pieces, which
// are read straight into its own room.
class InputBuffer : public std::streambuf {
 public:
  explicit InputBuffer(Input& in) : _in(in) {}

 protected:
  int_type underflow() override {
    const std::size_t got = _in.Read(_byte, sizeof _byte);
    if (got == 0) return traits_type::eof();
    setg(reinterpret_cast<char*>(_byte), reinterpret_cast<char*>(_byte),
         reinterpret_cast<char*>(_byte) + got);
    return traits_type::to_int_type(*gptr());
  }
  std::streamsize xsgetn(char* p, std::streamsize n) override {
    if (gptr() < egptr() || n <= 0) return std::streambuf::xsgetn(p, n);
    return static_cast<std::streamsize>(
        _in.Read(reinterpret_cast<unsigned char*>(p), static_cast<std::size_t>(n)));
  }

 private:
  Input& _in;
  unsigned char _byte[1] = {};
};

}  // namespace

int Encode(Input& in, Output& out, std::ostream& err) {
  Place place{&in.Name(), 1};
  return Guarded(out, err, place, [&] {
    InputBuffer buffer(in);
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
  if (status == kOk) capture.assign(bytes.begin(), bytes.end());
  return status;
}

}  // namespace tavixcli
