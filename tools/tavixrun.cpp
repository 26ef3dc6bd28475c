// tavixcli: the command line of the tavix tool.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>

#include <CLI/CLI.hpp>

#include "tavixcapture.h"
#include "tavixcli.h"
#include "tavixres.h"
#include "tavktrace.h"

namespace tavixcli {

namespace {

const char* const kCommands[] = {"decode", "encode", "items"};

// These values repeat the TAVK_TRACE setting quoted in the help of --trace, so the two must change
// together.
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
    // Skips a lone "-" as well as real options, since only the first character is looked at.
    if (arg.rfind('-', 0) == 0) continue;
    for (const char* command : kCommands) {
      if (arg == command) return nullptr;
    }
    // Returns the caller's own argument, which outlives this function, where the local copy would
    // not. Only the first word is judged; the ones after a valid command are left to CLI11. With
    // no word at all the result is null, as for a known command.
    return argv[i];
  }
  return nullptr;
}

}  // namespace

int Run(int argc, const char* const* argv, const Standard& io) {
  std::ostream& err = io.err;
  // Has to come before app.parse, which would otherwise report the unknown word in its own way.
  if (const char* unknown = UnknownCommand(argc, argv)) {
    err << "tavix: " << Shown(Clipped(unknown))
        << ": not a command (the commands are decode, encode and items); run with --help for "
           "more information\n";
    return kUsage;
  }
  CLI::App app{
      "Reads, writes and explains captures: files of translate-assignment records\n"
      "written back to back on a TavStream.",
      "tavix"};
  // Lets an option of the main command be given after the subcommand, as in "decode --trace".
  // Subcommands take this setting over when they are added, so it stands before the add_subcommand
  // calls.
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
  bool raw = false;
  std::vector<std::string> decodeFiles;
  decode->add_flag("--json", json, "One JSON object per record (JSON Lines)");
  // The exclusion looks up --json by name, so that flag has to be registered first.
  decode
      ->add_flag("--raw", raw,
                 "The dump byte for byte, without escaping control bytes and backslashes")
      ->excludes(decode->get_option("--json"));
  decode->add_option("FILE", decodeFiles, "Captures to read; '-' or none: standard input");

  CLI::App* encode = app.add_subcommand(
      "encode", "Write the capture of records given as JSON (one object, an array, or JSON Lines)");
  std::string output;
  std::string encodeFile;
  CLI::Option* outputOption =
      encode->add_option("-o,--output", output,
                         "The capture to write, replaced only once it is whole; '-' or none: "
                         "standard output");
  outputOption->type_name("OUT");
  encode->add_option("FILE", encodeFile, "The JSON to read; '-': standard input")->required();

  CLI::App* items = app.add_subcommand(
      "items", "List the raw items of a capture: byte offset, kind, value and field");
  std::string itemsFile;
  items->add_option("FILE", itemsFile, "The capture to read; '-': standard input")->required();

  std::ostringstream parseOut;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 also throws for --help and --version, with exit code 0; those fall through to the
    // printing below. Real errors all become kUsage instead of CLI11's own codes.
    if (e.get_exit_code() != 0) {
      // CLI11's words echo the arguments: shown, on one line.
      err << "tavix: " << Shown(e.what()) << "; run with --help for more information\n";
      return kUsage;
    }
    std::ostringstream usage;
    // Help and version text goes to the first stream, which is then written through io.out like
    // any other output, so that a failing flush is handled by Guarded.
    app.exit(e, parseOut, usage);
    io.out.Write(parseOut.str());
    err << usage.str();
    return Guarded(io.out, err, [&] {
      io.out.Flush();
      return static_cast<int>(kOk);
    });
  }
  // An explicit empty name, as in -o "", would otherwise look the same as no -o at all and send
  // the capture to standard output.
  if (encode->parsed() && outputOption->count() != 0 && output.empty()) {
    err << "tavix: encode: -o needs a file name, or '-' for standard output; run with --help for "
           "more information\n";
    return kUsage;
  }
  // Waits until parsing has succeeded, and comes before any command runs.
  if (trace) SwitchTraceOn();

  // A null result stands for standard input, which belongs to the caller of Run and so is not
  // wrapped in a unique_ptr. Each use therefore picks between *in and io.in.
  auto open = [&](const std::string& file) -> std::unique_ptr<Input> {
    if (file == "-") return nullptr;
    return std::make_unique<FileInput>(file);
  };
  return Guarded(io.out, err, [&]() -> int {
    if (decode->parsed()) {
      if (decodeFiles.empty()) decodeFiles.push_back("-");
      // The order of the tests does not matter to the user, because the parser refuses --json
      // together with --raw.
      const DecodeForm form = json ? DecodeForm::Json : raw ? DecodeForm::Raw : DecodeForm::Text;
      for (const std::string& file : decodeFiles) {
        const std::unique_ptr<Input> in = open(file);
        const int status = Decode(in ? *in : io.in, form, io.out, err);
        // The first capture that fails ends the run with its status; files named after it are not
        // opened.
        if (status != kOk) return status;
      }
      return kOk;
    }
    if (items->parsed()) {
      const std::unique_ptr<Input> in = open(itemsFile);
      return Items(in ? *in : io.in, io.out, err);
    }
    const bool toStandardOutput = output.empty() || output == "-";
    auto refuseTerminal = [&err] {
      err << "tavix: encode: refusing to write a capture to a terminal; "
             "use -o OUT or redirect the output\n";
      return static_cast<int>(kUsage);
    };
    // Checked before the input is opened, so nothing is read when the output is going to be
    // refused.
    if (toStandardOutput && io.outIsTerminal) return refuseTerminal();
    const std::unique_ptr<Input> in = open(encodeFile);
    if (toStandardOutput) return Encode(in ? *in : io.in, io.out, err);
    FileOutput file(output);
    // The name given to -o can itself be a terminal device, which io.outIsTerminal says nothing
    // about.
    if (file.IsTerminal()) return refuseTerminal();
    const int status = Encode(in ? *in : io.in, file, err);
    // Only a complete encoding is committed. This is what keeps the promise in the help of -o that
    // the file is replaced only once it is whole.
    if (status == kOk) file.Commit();
    return status;
  });
}

int Main(int argc, const char* const* argv) {
  PrepareProcess();
  FileInput in("-", STDIN_FILENO);
  DescriptorOutput out(STDOUT_FILENO, "cannot write to standard output");
  const Standard io{in, out, std::cerr, ::isatty(STDOUT_FILENO) == 1};
  // Starts as a failure, so an exception out of Run leaves kBadInput as the exit status.
  int status = kBadInput;
  // Run guards each command; this catches what its command line may throw.
  try {
    status = Run(argc, argv, io);
  } catch (const std::bad_alloc&) {
    std::cerr << "tavix: out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << "tavix: " << Shown(e.what()) << '\n';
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
