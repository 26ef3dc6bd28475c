/*
 * Forks the tavix program with its descriptors redirected to files, waits for it and reads back
 * what it wrote. Tavix() makes the whole round trip: it writes the input into a fresh directory,
 * passes the paths to Start() and the pid to Wait(), and reads the outputs once the child has
 * ended. A caller that uses Start() directly must Wait() for the pid itself.
 */
#include "tavix_run.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tavix_run {

namespace {

const std::string kProgram = TAVIX_PROGRAM;
const std::string kFaults = TAVIX_FAULTS;

}  // namespace

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened gives an empty string, just as an empty file does.
  text << f.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are written before a
  // child opens the file.
  std::ofstream(path, std::ios::binary) << bytes;
}

RunSetup StdinFrom(const std::string& path) {
  RunSetup setup;
  setup.stdinPath = path;
  return setup;
}

RunSetup StdoutTo(const std::string& path) {
  RunSetup setup;
  setup.stdoutPath = path;
  return setup;
}

RunSetup ClosedStdout() {
  RunSetup setup;
  setup.closeStdout = true;
  return setup;
}

RunSetup FileSizeLimit(long bytes) {
  RunSetup setup;
  setup.fileSizeLimit = bytes;
  return setup;
}

// The setup is applied in the child alone, so the test process keeps its own descriptors, limits,
// capabilities and environment.
pid_t Start(const std::vector<std::string>& args, const std::string& in, const std::string& out,
            const std::string& err, const std::vector<std::string>& env, const RunSetup& setup) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int i = ::open(in.c_str(), O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(i, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    // These follow the redirections to files and so win over them; `out` is still created and
    // truncated.
    if (setup.stdoutFd >= 0) ::dup2(setup.stdoutFd, 1);
    if (setup.stdinFd >= 0) ::dup2(setup.stdinFd, 0);
    if (setup.closeStdout) ::close(1);
    if (setup.ignorePipe) ::signal(SIGPIPE, SIG_IGN);
    // A limit of 0 is a real one. It also holds for the file that collects standard error.
    if (setup.fileSizeLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit),
                         static_cast<rlim_t>(setup.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // A drop from the bounding set takes effect at execv, which masks root's new permitted set
    // with it.
    if (setup.permissions && ::geteuid() == 0 &&
        (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE) != 0 ||
         ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH) != 0))
      ::_exit(kNoPermissions);
    if (setup.noChown && ::geteuid() == 0 && ::prctl(PR_CAPBSET_DROP, CAP_CHOWN) != 0)
      ::_exit(kNoPermissions);
    if (setup.noFsetid && ::geteuid() == 0 && ::prctl(PR_CAPBSET_DROP, CAP_FSETID) != 0)
      ::_exit(kNoPermissions);
    if (setup.umask >= 0) ::umask(static_cast<mode_t>(setup.umask));
    if (!setup.fault.empty()) {
      ::setenv("LD_PRELOAD", kFaults.c_str(), 1);
      ::setenv("TAVIX_FAULT", setup.fault.c_str(), 1);
      // A program built with AddressSanitizer would want its runtime first.
      const char* asan = std::getenv("ASAN_OPTIONS");
      ::setenv("ASAN_OPTIONS",
               (std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
    }
    ::unsetenv("TAVK_TRACE");
    // putenv keeps the pointer, so the strings must last until execv. Coming last, `env` can
    // override what is set above, and can bring TAVK_TRACE back.
    for (const std::string& v : env) ::putenv(const_cast<char*>(v.c_str()));
    std::vector<char*> argv = {const_cast<char*>(kProgram.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(kProgram.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  // An exit with 2 gives 2; an end by SIGPIPE, signal 13, gives 141.
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

Result Tavix(const std::vector<std::string>& args, const std::string& input,
             const std::vector<std::string>& env, const RunSetup& setup) {
  // The directory goes when this returns, so the outputs are read into `r` first.
  TempDir io;
  WriteFile(io / "in", input);
  const std::string out = setup.stdoutPath.empty() ? io / "out" : setup.stdoutPath;
  Result r;
  r.status = Wait(Start(args, setup.stdinPath.empty() ? io / "in" : setup.stdinPath, out,
                        io / "err", env, setup));
  // With `stdoutPath` set, `r.out` stays empty and the caller reads that file itself.
  if (setup.stdoutPath.empty()) r.out = ReadFile(io / "out");
  r.err = ReadFile(io / "err");
  return r;
}

}  // namespace tavix_run
