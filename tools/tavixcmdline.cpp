// tavixcli: the command line of the tavix tool.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tavixcli.h"
#include "tavixerrorpolicy.h"
#include "tavixreplace.h"
#include "tavixres.h"
#include "tavixshow.h"
#include "tavktrace.h"

namespace tavixcli {

namespace {

using tavshow::Clipped;

const char* const kCommands[] = {"decode", "encode", "items"};

void SwitchTraceOn() {
  TavTrace::_On = true;
  TavTrace::_Level = 3;
  TavTrace::_Categories = 0x41;  // entries and details
  TavTrace::_Components = 0x40;  // this library
}

// The first argument that is not an option names the command; CLI11 would
// take an unknown one for a missing one.
const char* UnknownCommand(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind('-', 0) == 0) continue;
    for (const char* command : kCommands) {
      if (arg == command) return nullptr;
    }
    return argv[i];
  }
  return nullptr;
}

// The first option given a value that takes none, as CLI11 would take
// "--json=0" for no --json at all; null when there is none. Arguments after
// "--" are files, whatever they look like.
const char* FlagGivenAValue(int argc, const char* const* argv) {
  static const char* const kFlags[] = {"--json", "--raw", "--trace", "--version", "--help"};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") return nullptr;
    const std::size_t equals = arg.find('=');
    if (arg.rfind("--", 0) != 0 || equals == std::string::npos) continue;
    for (const char* flag : kFlags) {
      if (arg.compare(0, equals, flag) == 0) return argv[i];
    }
  }
  return nullptr;
}

// What the command line asks for, as CLI11 fills it in.
struct Request {
  bool trace = false;
  CLI::App* decode = nullptr;
  bool json = false;
  bool raw = false;
  std::vector<std::string> decodeFiles;
  CLI::App* encode = nullptr;
  CLI::Option* outputOption = nullptr;
  std::string output;
  std::string encodeFile;
  CLI::App* items = nullptr;
  std::string itemsFile;
};

// The options and commands of tavix, filling in `r`.
void Describe(CLI::App& app, Request& r) {
  app.fallthrough();
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string(tavixresIdentification),
                       "Print the library's identification text and exit");
  app.add_flag("--trace", r.trace,
               "Report the library's entries and details on standard error (as "
               "TAVK_TRACE=on,level=3,categories=0x41,components=0x40)");

  r.decode = app.add_subcommand(
      "decode", "Print each record as its one-line dump, or as one JSON object per line");
  // The option itself, not looked up by name: CLI11's lookup copies names
  // in a noexcept function, where running out of memory aborts.
  CLI::Option* json =
      r.decode->add_flag("--json", r.json, "One JSON object per record (JSON Lines)");
  r.decode
      ->add_flag("--raw", r.raw,
                 "The dump byte for byte, without escaping control bytes and backslashes")
      ->excludes(json);
  r.decode->add_option("FILE", r.decodeFiles, "Captures to read; '-' or none: standard input");

  r.encode = app.add_subcommand(
      "encode", "Write the capture of records given as JSON (one object, an array, or JSON Lines)");
  r.outputOption =
      r.encode->add_option("-o,--output", r.output,
                           "The capture to write, replaced only once it is whole; '-' or none: "
                           "standard output");
  r.outputOption->type_name("OUT");
  r.encode->add_option("FILE", r.encodeFile, "The JSON to read; '-': standard input")->required();

  r.items = app.add_subcommand(
      "items", "List the raw items of a capture: byte offset, kind, value and field");
  r.items->add_option("FILE", r.itemsFile, "The capture to read; '-': standard input")->required();
}

// A file to read; null for "-", standard input.
std::unique_ptr<Input> Open(const std::string& file) {
  if (file == "-") return nullptr;
  return std::make_unique<FileInput>(file);
}

int RunDecode(Request& r, const Standard& io) {
  if (r.decodeFiles.empty()) r.decodeFiles.push_back("-");
  const DecodeForm form = r.json ? DecodeForm::Json : r.raw ? DecodeForm::Raw : DecodeForm::Text;
  for (const std::string& file : r.decodeFiles) {
    const std::unique_ptr<Input> in = Open(file);
    const int status = Decode(in ? *in : io.in, form, io.out, io.err);
    if (status != kOk) return status;
  }
  return kOk;
}

int RunEncode(const Request& r, const Standard& io) {
  const bool toStandardOutput = r.output.empty() || r.output == "-";
  auto refuseTerminal = [&io] {
    io.err << "tavix: encode: refusing to write a capture to a terminal; "
              "use -o OUT or redirect the output\n";
    return static_cast<int>(kUsage);
  };
  if (toStandardOutput && io.outIsTerminal) return refuseTerminal();
  const std::unique_ptr<Input> in = Open(r.encodeFile);
  if (toStandardOutput) return Encode(in ? *in : io.in, io.out, io.err);
  // What is not the input's is OUT's: opening it, and making it the capture.
  const std::string shown = Shown(r.output);
  return Guarded(io.out, io.err, Place{&shown}, [&] {
    FileOutput file(r.output);
    if (file.IsTerminal()) return refuseTerminal();
    const int status = Encode(in ? *in : io.in, file, io.err);
    if (status != kOk) return status;
    // Replaced: a warning does not undo that.
    const std::string warning = file.Commit();
    if (!warning.empty()) io.err << "tavix: " + warning + '\n';
    return status;
  });
}

// CLI11's refusal of the command line, or the help or version it asked for.
int ParseEnded(const CLI::App& app, const CLI::ParseError& e, const Standard& io) {
  if (e.get_exit_code() != 0) {
    // CLI11's words echo the arguments: shown, on one line, and the line
    // made whole before any of it is written.
    io.err << "tavix: " + Shown(e.what()) + "; run with --help for more information\n";
    return kUsage;
  }
  std::ostringstream parseOut;
  std::ostringstream usage;
  app.exit(e, parseOut, usage);
  // A stream in memory fails only when its room cannot grow: not a shorter
  // text taken for the whole one.
  if (!parseOut || !usage) throw std::bad_alloc();
  io.out.Write(parseOut.str());
  io.err << usage.str();
  return Guarded(io.out, io.err, [&] {
    io.out.Flush();
    return static_cast<int>(kOk);
  });
}

}  // namespace

int Run(int argc, const char* const* argv, const Standard& io) {
  std::ostream& err = io.err;
  if (const char* unknown = UnknownCommand(argc, argv)) {
    err << "tavix: " + Shown(Clipped(unknown)) +
               ": not a command (the commands are decode, encode and items); run with --help "
               "for more information\n";
    return kUsage;
  }
  if (const char* flag = FlagGivenAValue(argc, argv)) {
    const std::string arg = flag;
    err << "tavix: " + Shown(Clipped(arg.substr(0, arg.find('=')))) +
               " takes no value: " + Shown(Clipped(arg)) +
               "; run with --help for more information\n";
    return kUsage;
  }
  CLI::App app{
      "Reads, writes and explains captures: files of translate-assignment records\n"
      "written back to back on a TavStream.",
      "tavix"};
  Request r;
  Describe(app, r);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return ParseEnded(app, e, io);
  }
  if (r.encode->parsed() && r.outputOption->count() != 0 && r.output.empty()) {
    err << "tavix: encode: -o needs a file name, or '-' for standard output; run with --help for "
           "more information\n";
    return kUsage;
  }
  if (r.trace) SwitchTraceOn();
  return Guarded(io.out, err, [&]() -> int {
    if (r.decode->parsed()) return RunDecode(r, io);
    if (r.items->parsed()) {
      const std::unique_ptr<Input> in = Open(r.itemsFile);
      return Items(in ? *in : io.in, io.out, err);
    }
    return RunEncode(r, io);
  });
}

int Main(int argc, const char* const* argv) {
  PrepareProcess();
  int status = kBadInput;
  // Run guards each command; this catches what its command line, and the
  // making of the standard descriptors' names, may throw: running out of
  // memory in the message of another exception too.
  try {
    try {
      FileInput in("-", STDIN_FILENO);
      DescriptorOutput out(STDOUT_FILENO, "cannot write to standard output");
      const Standard io{in, out, std::cerr, ::isatty(STDOUT_FILENO) == 1};
      status = Run(argc, argv, io);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      std::cerr << "tavix: " + Shown(e.what()) + '\n';
    }
  } catch (const std::bad_alloc&) {
    std::cerr << "tavix: out of memory\n";
  }
  // What was written reached the file only if closing it says so (NFS, a
  // full disk): as coreutils' close_stdout.
  if (::close(STDOUT_FILENO) != 0 && status == kOk) {
    std::cerr << "tavix: cannot write to standard output: " << std::strerror(errno) << '\n';
    status = kBadInput;
  }
  return status;
}

}  // namespace tavixcli
