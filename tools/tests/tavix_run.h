// Runs the tavix program as a user runs it, for the tool's tests: its
// standard descriptors, limits, capabilities and an injected system-call
// fault set up as a test asks, and its outputs collected through files.
#ifndef TAVIX_RUN_H
#define TAVIX_RUN_H

#include <dirent.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace tavix_run {

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// A fresh directory for one test, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = ::testing::TempDir() + "tavix-XXXXXX";
    _path = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  const std::string& Path() const { return _path; }
  std::string operator/(const std::string& name) const { return _path + "/" + name; }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(_path.c_str())) {
      while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      ::closedir(d);
    }
    return names;
  }

 private:
  std::string _path;
};

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// What a run changes about the standard descriptors and limits.
struct RunSetup {
  std::string stdinPath;     // read instead of `input`
  std::string stdoutPath;    // written instead of a file that is collected
  bool closeStdout = false;  // started with no standard output at all
  long fileSizeLimit = -1;   // RLIMIT_FSIZE, in bytes
  int stdoutFd = -1;         // written instead, when set
  bool ignorePipe = false;   // started with SIGPIPE ignored
  int stdinFd = -1;          // read instead, when set
  bool permissions = false;  // as root too, without the capabilities that pass over them
  bool noChown = false;      // as root too, without the capability to give files away
  bool noFsetid = false;     // as root too, without the capability that keeps set-ID bits
  int umask = -1;            // the process's umask, when set
  std::string fault;         // a system call that fails (TAVIX_FAULT, tavix_faults.cpp)
};

// The status of a run that could not give up what passes over permissions.
constexpr int kNoPermissions = 125;

RunSetup StdinFrom(const std::string& path);
RunSetup StdoutTo(const std::string& path);
RunSetup ClosedStdout();
RunSetup FileSizeLimit(long bytes);

/// Starts tavix with `args`, standard input from `in`, standard output and
/// error to `out` and `err`, and `env` added to its environment, without
/// TAVK_TRACE.
pid_t Start(const std::vector<std::string>& args, const std::string& in, const std::string& out,
            const std::string& err, const std::vector<std::string>& env = {},
            const RunSetup& setup = {});
/// Waits for `pid`: its exit status, or 128 and the signal that ended it.
int Wait(pid_t pid);

/// Runs tavix with `args`, `input` on its standard input and `env` added to
/// its environment; collects its outputs through files.
Result Tavix(const std::vector<std::string>& args, const std::string& input = "",
             const std::vector<std::string>& env = {}, const RunSetup& setup = {});

}  // namespace tavix_run

#endif  // TAVIX_RUN_H
