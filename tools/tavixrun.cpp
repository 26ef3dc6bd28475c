// tavixcli: the command line of the tavix tool.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include <CLI/CLI.hpp>

#include "tavixcli.h"
#include "tavixres.h"
#include "tavktrace.h"

namespace tavixcli {

namespace {

std::string DisplayName(const std::string& file) { return file == "-" ? "<stdin>" : file; }

// Reads a whole file, or `in` for "-". False with a message on `err`.
bool ReadInput(const std::string& file, std::istream& in, std::string& data, std::ostream& err) {
  if (file == "-") {
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
      err << "tavix: <stdin>: cannot read\n";
      return false;
    }
    return true;
  }
  std::ifstream f(file, std::ios::binary);
  if (!f) {
    err << "tavix: " << file << ": cannot open: " << std::strerror(errno) << '\n';
    return false;
  }
  errno = 0;
  std::ostringstream content;
  content << f.rdbuf();
  if (f.bad() || (!content && errno != 0)) {
    err << "tavix: " << file << ": cannot read: " << std::strerror(errno != 0 ? errno : EIO)
        << '\n';
    return false;
  }
  data = content.str();
  return true;
}

// The bytes of a capture, read as ReadInput reads any input.
bool ReadCapture(const std::string& file, std::istream& in, std::vector<unsigned char>& capture,
                 std::ostream& err) {
  std::string data;
  if (!ReadInput(file, in, data, err)) return false;
  capture.assign(data.begin(), data.end());
  return true;
}

bool WriteAll(int fd, const unsigned char* p, std::size_t n) {
  while (n != 0) {
    const ssize_t done = ::write(fd, p, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

// Writes `bytes` to `path` all or nothing: into a temporary file in the same
// directory, which is renamed over `path` once it is complete and synced.
bool WriteFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                         std::ostream& err) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = (slash == std::string::npos ? "" : dir) + "." + base + ".tavix-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    err << "tavix: " << path << ": cannot create a temporary file in " << dir << ": "
        << std::strerror(errno) << '\n';
    return false;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, bytes.data(), bytes.size()) &&
            ::fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    err << "tavix: " << path << ": cannot write: " << std::strerror(error) << '\n';
  }
  return ok;
}

void SwitchTraceOn() {
  TavTrace::_On = true;
  TavTrace::_Level = 3;
  TavTrace::_Categories = 0x41;  // entries and details
  TavTrace::_Components = 0x40;  // this library
}

}  // namespace

int Run(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err,
        bool outIsTerminal) {
  CLI::App app{
      "Reads, writes and explains captures: files of translate-assignment records\n"
      "written back to back on a TavStream.",
      "tavix"};
  app.fallthrough();
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string(tavixresIdentification),
                       "Print the library's identification text and exit");
  bool trace = false;
  app.add_flag("--trace", trace,
               "Report the library's entries and details on standard error (as "
               "TAVK_TRACE=on,level=3,categories=0x41,components=0x40)");

  CLI::App* decode = app.add_subcommand(
      "decode", "Print each record as its one-line dump, or as one JSON object per line");
  bool json = false;
  std::vector<std::string> decodeFiles;
  decode->add_flag("--json", json, "One JSON object per record (JSON Lines)");
  decode->add_option("FILE", decodeFiles, "Captures to read; '-' or none: standard input");

  CLI::App* encode = app.add_subcommand(
      "encode", "Write the capture of records given as JSON (one object, an array, or JSON Lines)");
  std::string output;
  std::string encodeFile;
  encode->add_option("-o,--output", output, "The capture to write; without it, standard output")
      ->type_name("OUT");
  encode->add_option("FILE", encodeFile, "The JSON to read; '-': standard input")->required();

  CLI::App* items = app.add_subcommand(
      "items", "List the raw items of a capture: byte offset, kind, value and field");
  std::string itemsFile;
  items->add_option("FILE", itemsFile, "The capture to read; '-': standard input")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e, out, err) == 0 ? kOk : kUsage;
  }
  if (trace) SwitchTraceOn();

  try {
    if (decode->parsed()) {
      if (decodeFiles.empty()) decodeFiles.push_back("-");
      for (const std::string& file : decodeFiles) {
        std::vector<unsigned char> capture;
        if (!ReadCapture(file, in, capture, err)) return kBadInput;
        const int status = Decode(DisplayName(file), capture, json, out, err);
        if (status != kOk) return status;
      }
      out.flush();
      return kOk;
    }
    if (encode->parsed()) {
      if (output.empty() && outIsTerminal) {
        err << "tavix: encode: refusing to write a capture to a terminal; "
               "use -o OUT or redirect the output\n";
        return kUsage;
      }
      std::string text;
      if (!ReadInput(encodeFile, in, text, err)) return kBadInput;
      std::vector<unsigned char> capture;
      const int status = Encode(DisplayName(encodeFile), text, capture, err);
      if (status != kOk) return status;
      if (!output.empty()) return WriteFileAtomically(output, capture, err) ? kOk : kBadInput;
      out.write(reinterpret_cast<const char*>(capture.data()),
                static_cast<std::streamsize>(capture.size()));
      out.flush();
      if (!out) {
        err << "tavix: cannot write to standard output\n";
        return kBadInput;
      }
      return kOk;
    }
    std::vector<unsigned char> capture;
    if (!ReadCapture(itemsFile, in, capture, err)) return kBadInput;
    return Items(DisplayName(itemsFile), capture, out, err);
  } catch (const std::exception& e) {
    out.flush();
    err << "tavix: " << e.what() << '\n';
    return kBadInput;
  }
}

}  // namespace tavixcli
