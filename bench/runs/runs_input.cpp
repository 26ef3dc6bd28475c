// tavix_runs_input: the inputs of the benchmark of whole tavix runs
// (scripts/bench-runs).
//
//   tavix_runs_input records N PREFIX   N records in the sample capture's three shapes, in turn
//   tavix_runs_input paths N PREFIX     one record with N paths
//   tavix_runs_input proto CAPTURE OUT  a capture's records as one tavbench.Capture message
//   tavix_runs_input control N PREFIX   one record whose path's name is N control bytes
//   tavix_runs_input string N PREFIX    one record whose path's name is N letters
//   tavix_runs_input number N PREFIX    one record whose query type is N digits (refused)
//
// The first two, and string, write PREFIX.tav (the capture, by the library's own stream
// operators), PREFIX.jsonl (JSON Lines) and PREFIX.json (one JSON array), all
// three with the same records; the JSON is the form `tavix decode --json`
// writes, byte for byte. The content depends on the arguments alone, so every
// run measures the same bytes. Each file is written beside its name and
// renamed over it once complete.
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench.h"
#include "tavix_runs.pb.h"
#include "tavixres.h"

namespace {

[[noreturn]] void FailOn(const std::string& file, const char* what, int error) {
  throw std::runtime_error(file + ": " + what + ": " + std::strerror(error));
}

// A file that appears whole or not at all: written as NAME.part, renamed over
// NAME by Commit once every byte is out and the file is closed. Until then
// (and after a failure) NAME keeps what it held.
class OutFile {
 public:
  explicit OutFile(std::string name) : _name(std::move(name)), _part(_name + ".part") {
    _file = std::fopen(_part.c_str(), "wb");
    if (_file == nullptr) FailOn(_part, "cannot create", errno);
  }
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile() {
    if (_file != nullptr) std::fclose(_file);
    if (!_committed) std::remove(_part.c_str());
  }

  void Write(const void* p, std::size_t n) {
    if (std::fwrite(p, 1, n, _file) != n) FailOn(_part, "cannot write", errno);
  }
  void Write(const std::string& text) { Write(text.data(), text.size()); }

  void Commit() {
    std::FILE* file = _file;
    _file = nullptr;
    if (std::fclose(file) != 0) FailOn(_part, "cannot write", errno);
    if (std::rename(_part.c_str(), _name.c_str()) != 0) FailOn(_name, "cannot rename to", errno);
    _committed = true;
  }

 private:
  std::string _name;
  std::string _part;
  std::FILE* _file = nullptr;  // open until Commit
  bool _committed = false;
};

std::vector<char> ReadFile(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) FailOn(name, "cannot open", errno);
  std::vector<char> bytes;
  char block[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(block, 1, sizeof(block), file)) != 0)
    bytes.insert(bytes.end(), block, block + n);
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) FailOn(name, "cannot read", error);
  return bytes;
}

// --- the records -------------------------------------------------------------

TavString Str(const std::string& text) {
  TavString s;
  s = text.c_str();
  return s;
}

TavOID Oid(std::size_t seed) {
  unsigned char bytes[16];
  for (std::size_t i = 0; i < sizeof(bytes); ++i) {
    bytes[i] = static_cast<unsigned char>(seed * 131 + i * 17 + (seed >> 8));
  }
  return bench::MakeOid(bytes);
}

void AddPath(TavResolutionData& data, const TavString& name, const TavString& group, int type,
             std::int32_t link, std::int32_t closure, std::uint32_t member) {
  data.AddPath(TavPath(name, group, static_cast<TavEntityType::Type>(type),
                       static_cast<TavLinkType::Type>(link), static_cast<TavClosure::Type>(closure),
                       member));
}

// The sample's first record, with the index in its names and identifiers:
// three paths, every field set.
void FullShape(TavXlateAssignmentData& record, std::size_t i) {
  const std::string n = "-" + std::to_string(i);
  TavResolutionData& data = record.resolutionData;
  data.qType = 26;
  AddPath(data, Str("finance" + n), Str("acme"), 10, 2, 1, static_cast<std::uint32_t>(7 + i));
  AddPath(data, Str("controller" + n), Str("acme"), 11, 0, 0, 0);
  AddPath(data, Str("auditor" + n), Str("acme"), 12, 1, 3, 42);
  data.lowerLevel = 2;
  data.upperLevel = 5;
  data.lowerLevelMember = 1;
  data.upperLevelMember = 9;
  TavActivityKey& key = record.activityKey;
  key.fullName = Str("invoice.approve" + n);
  key.atid.oid = Oid(i);
  key.atid.number = 7;
  key.block = 3;
  key.biid.oid1 = Oid(i + 1);
  key.biid.oid2 = Oid(i + 2);
  key.kind = static_cast<TavActImplKind::Type>(1);
}

// The sample's second record: every number at an end of its range, an empty
// and a null string, a null activity name, zero identifiers. Its second name
// is UTF-8 here where the sample's is not, since protobuf's strings must be.
void EdgeShape(TavXlateAssignmentData& record, std::size_t i) {
  TavResolutionData& data = record.resolutionData;
  data.qType = std::numeric_limits<std::uint32_t>::max();
  AddPath(data, Str("M\xc3\xbcller"), Str(""), 11, -1, std::numeric_limits<std::int32_t>::max(),
          std::numeric_limits<std::uint32_t>::max());
  AddPath(data, Str("M\xc3\xbcller-" + std::to_string(i)), TavString(), 12,
          std::numeric_limits<std::int32_t>::min(), 0, 1);
  data.lowerLevel = std::numeric_limits<std::int16_t>::min();
  data.upperLevel = std::numeric_limits<std::int16_t>::max();
  data.lowerLevelMember = std::numeric_limits<std::uint32_t>::max();
  data.upperLevelMember = 0;
  record.activityKey.fullName.SetNull();
  record.activityKey.atid.number = -1;
  record.activityKey.block = -5;
}

// The sample's records in turn: full, edge, and the reset record (no paths,
// an empty activity name, zero identifiers).
TavXlateAssignmentData SampleRecord(std::size_t i) {
  TavXlateAssignmentData record;
  record.Reset();
  if (i % 3 == 0) FullShape(record, i);
  if (i % 3 == 1) EdgeShape(record, i);
  return record;
}

// The first shape with `paths` paths of names like the sample's.
TavXlateAssignmentData ManyPaths(std::size_t paths) {
  TavXlateAssignmentData record;
  record.Reset();
  FullShape(record, 0);
  TavResolutionData& data = record.resolutionData;
  data.ResetPaths();
  for (std::size_t j = 0; j < paths; ++j) {
    AddPath(data, Str("dept-" + std::to_string(j)), Str("system-" + std::to_string(j % 100)),
            static_cast<int>(10 + j % 3), static_cast<std::int32_t>(j % 3),
            static_cast<std::int32_t>(j % 4), static_cast<std::uint32_t>(j));
  }
  return record;
}

// One record with one path whose name is `n` bytes of `byte(i)`.
template <class Byte>
TavXlateAssignmentData LongName(std::size_t n, Byte byte) {
  std::string name(n, ' ');
  for (std::size_t i = 0; i < n; ++i) name[i] = byte(i);
  TavXlateAssignmentData record = ManyPaths(0);
  AddPath(record.resolutionData, Str(name), Str("acme"), 10, 0, 0, 0);
  return record;
}

// --- the JSON form -----------------------------------------------------------

// A JSON string as the tool's JSON library writes it (UTF-8 kept as it is).
void AppendString(std::string& out, const TavString& s) {
  if (s.IsNull()) {
    out += "null";
    return;
  }
  out += '"';
  for (const char* p = s.C_str(); *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    static const char* const kShort[32] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, "\\b",   "\\t",   "\\n",   nullptr,
                                           "\\f",   "\\r",   nullptr, nullptr};
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 && kShort[c] != nullptr) {
      out += kShort[c];
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void AppendOid(std::string& out, const TavOID& oid) {
  std::ostringstream text;
  text << oid;
  out += '"' + text.str() + '"';
}

// The text before a number (its key, and what closes or separates the
// member before it), then the number.
void AppendNumber(std::string& out, const char* name, long long value) {
  out += name;
  out += std::to_string(value);
}

void AppendRecord(std::string& out, const TavXlateAssignmentData& record) {
  const TavResolutionData& data = record.resolutionData;
  AppendNumber(out, "{\"resolutionData\":{\"qType\":", data.qType);
  out += ",\"paths\":[";
  for (std::size_t i = 0; i < data.paths.size(); ++i) {
    const TavPath& path = data.paths[i];
    out += i == 0 ? "{\"name\":" : ",{\"name\":";
    AppendString(out, path.Name());
    out += ",\"systemGroup\":";
    AppendString(out, path.SystemGroup());
    AppendNumber(out, ",\"type\":", path.Type());
    AppendNumber(out, ",\"link\":", path.Link());
    AppendNumber(out, ",\"closureType\":", path.ClosureType());
    AppendNumber(out, ",\"memberID\":", static_cast<long long>(path.MemberID()));
    out += '}';
  }
  AppendNumber(out, "],\"lowerLevel\":", data.lowerLevel);
  AppendNumber(out, ",\"upperLevel\":", data.upperLevel);
  AppendNumber(out, ",\"lowerLevelMember\":", data.lowerLevelMember);
  AppendNumber(out, ",\"upperLevelMember\":", data.upperLevelMember);
  const TavActivityKey& key = record.activityKey;
  out += "},\"activityKey\":{\"fullName\":";
  AppendString(out, key.fullName);
  out += ",\"atid\":{\"oid\":";
  AppendOid(out, key.atid.oid);
  AppendNumber(out, ",\"number\":", key.atid.number);
  AppendNumber(out, "},\"block\":", key.block);
  out += ",\"biid\":{\"oid1\":";
  AppendOid(out, key.biid.oid1);
  out += ",\"oid2\":";
  AppendOid(out, key.biid.oid2);
  AppendNumber(out, "},\"kind\":", key.kind);
  out += "}}";
}

// --- the three files ---------------------------------------------------------

// The bytes that `record`, read back from its capture by the library into
// a path list of its counted size, holds: the allocator's count of its
// blocks, the allocator's own overhead included, and the path list's block
// when it is one the sequence maps on its own (4 MiB or more), which the
// allocator does not count.
std::size_t InMemory(const TavXlateAssignmentData& record) {
  TavStream stream;
  stream << record;
  const auto used = [] {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  const std::size_t before = used();
  std::size_t after = 0;
  {
    TavXlateAssignmentData read;
    read.resolutionData.paths.reserve(record.resolutionData.paths.size());
    stream >> read;
    after = used();
    const std::size_t list = read.resolutionData.paths.capacity() * sizeof(TavPath);
    if (list >= std::size_t{4} << 20) after += list;
  }
  return after > before ? after - before : 0;
}

// Writes `count` records, `make(i)` the i-th, to PREFIX.tav, .jsonl and .json,
// and the bytes of the largest record in the capture and in JSON (without its
// line break) and those the last record holds in memory to PREFIX.largest,
// as three numbers on one line.
template <class Make>
void WriteInputs(const std::string& prefix, std::size_t count, Make make) {
  OutFile capture(prefix + ".tav");
  OutFile lines(prefix + ".jsonl");
  OutFile array(prefix + ".json");
  array.Write("[\n");
  TavStream stream;
  std::string json;
  std::size_t largestWire = 0;
  std::size_t largestJson = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const TavXlateAssignmentData record = make(i);
    stream.Clear();
    stream << record;
    capture.Write(stream.Data(), stream.Size());
    json.clear();
    AppendRecord(json, record);
    largestWire = std::max(largestWire, stream.Size());
    largestJson = std::max(largestJson, json.size());
    if (i != 0) array.Write(",\n");
    array.Write(json);
    json += '\n';
    lines.Write(json);
  }
  array.Write("\n]\n");
  OutFile largest(prefix + ".largest");
  largest.Write(std::to_string(largestWire) + " " + std::to_string(largestJson) + " " +
                std::to_string(InMemory(make(count - 1))) + "\n");
  capture.Commit();
  lines.Commit();
  array.Commit();
  largest.Commit();
}

// PREFIX.tav and PREFIX.largest of one record alone.
void WriteCapture(const std::string& prefix, const TavXlateAssignmentData& record) {
  TavStream stream;
  stream << record;
  OutFile capture(prefix + ".tav");
  capture.Write(stream.Data(), stream.Size());
  OutFile largest(prefix + ".largest");
  largest.Write(std::to_string(stream.Size()) + " 0 " + std::to_string(InMemory(record)) + "\n");
  capture.Commit();
  largest.Commit();
}

// PREFIX.jsonl and PREFIX.largest: the JSON of the reset record with a
// query type of `digits` ones, which no query type holds.
void WriteLongNumber(const std::string& prefix, std::size_t digits) {
  TavXlateAssignmentData record;
  record.Reset();
  std::string json;
  AppendRecord(json, record);
  const std::string key = "\"qType\":";
  const std::size_t at = json.find(key) + key.size();
  json.replace(at, json.find(',', at) - at, std::string(digits, '1'));
  OutFile lines(prefix + ".jsonl");
  lines.Write(json + "\n");
  OutFile largest(prefix + ".largest");
  largest.Write("0 " + std::to_string(json.size()) + " 0\n");
  lines.Commit();
  largest.Commit();
}

void WriteProto(const std::string& captureName, const std::string& outName) {
  const std::vector<char> bytes = ReadFile(captureName);
  TavStream stream(bytes.data(), bytes.size());
  tavbench::Capture capture;
  try {
    while (stream.NextKind() != TavStream::Kind::End) {
      TavXlateAssignmentData record;
      stream >> record;
      *capture.add_records() = bench::ToProto<tavbench::XlateAssignment>(record);
    }
  } catch (const TavStreamError& e) {
    throw std::runtime_error(captureName + ": record #" +
                             std::to_string(capture.records_size() + 1) + ": " + e.what());
  }
  std::string message;
  if (!capture.SerializeToString(&message)) {
    throw std::runtime_error(outName + ": the message does not serialize (over 2 GiB?)");
  }
  OutFile out(outName);
  out.Write(message);
  out.Commit();
}

std::size_t Count(const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-') {
    throw std::invalid_argument(std::string("not a count: ") + text);
  }
  return static_cast<std::size_t>(n);
}

int Usage() {
  std::cerr << "usage: tavix_runs_input records N PREFIX\n"
               "       tavix_runs_input paths N PREFIX\n"
               "       tavix_runs_input proto CAPTURE OUT\n"
               "       tavix_runs_input control|string|number N PREFIX\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  const std::string command = argv[1];
  try {
    if (command == "records") {
      WriteInputs(argv[3], Count(argv[2]), SampleRecord);
    } else if (command == "paths") {
      const std::size_t paths = Count(argv[2]);
      WriteInputs(argv[3], 1, [paths](std::size_t) { return ManyPaths(paths); });
    } else if (command == "proto") {
      WriteProto(argv[2], argv[3]);
    } else if (command == "control") {
      WriteCapture(argv[3], LongName(Count(argv[2]),
                                     [](std::size_t i) { return static_cast<char>(1 + i % 31); }));
    } else if (command == "string") {
      const std::size_t n = Count(argv[2]);
      WriteInputs(argv[3], 1, [n](std::size_t) {
        return LongName(n, [](std::size_t i) { return static_cast<char>('a' + i % 26); });
      });
    } else if (command == "number") {
      WriteLongNumber(argv[3], Count(argv[2]));
    } else {
      return Usage();
    }
  } catch (const std::invalid_argument& e) {
    std::cerr << "tavix_runs_input: " << e.what() << '\n';
    return Usage();
  } catch (const std::bad_alloc&) {
    std::cerr << "tavix_runs_input: out of memory\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "tavix_runs_input: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
