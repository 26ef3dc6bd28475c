// tavixcli: files, standard input and output, and the output file of encode.
#include "tavixio.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <ostream>

namespace tavixcli {

namespace {

// The temporary file a signal removes: set and cleared with the signals
// blocked, so that the handler sees either no file or a whole name.
const char* volatile g_temp = nullptr;
// SIGXFSZ arrived: the file being written has passed the size limit. The
// write that passed it fails with EFBIG; one sent from outside fails Commit.
volatile sig_atomic_t g_tooLarge = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void EndBySignal(int sig) {
  if (const char* temp = g_temp) ::unlink(temp);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

extern "C" void NoteTooLarge(int) { g_tooLarge = 1; }

// Blocks the ending signals while it lives.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kEndingSignals) sigaddset(&set, sig);
    ::sigprocmask(SIG_BLOCK, &set, &_old);
  }
  ~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &_old, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t _old;
};

bool IsEpipe(int error) { return error == EPIPE; }

// "NAME: WHAT: REASON", with the reason of `error` (an errno value).
Failure SystemFailure(const std::string& name, const char* what, int error) {
  return Failure{name + ": " + what + ": " + std::strerror(error)};
}

// Writes all `n` bytes; a failure is `what`, ": " and the reason.
void WriteAll(int fd, const char* p, std::size_t n, const std::string& what) {
  while (n != 0) {
    const ssize_t done = ::write(fd, p, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      if (IsEpipe(errno)) throw Failure{};  // a reader that went away: quiet, as coreutils
      throw Failure{what + ": " + std::strerror(errno)};
    }
    p += done;
    n -= static_cast<std::size_t>(done);
  }
}

// The directory part of `path` ("." for none) and its last part.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// `path` with its symlinks followed to the name of what they point at: the
// name a new file of that content is written under.
std::string FollowLinks(const std::string& path) {
  std::string name = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    const ssize_t n = ::readlink(name.c_str(), &target[0], target.size());
    if (n < 0) throw SystemFailure(path, "cannot write", errno);
    target.resize(static_cast<std::size_t>(n));
    // A relative target is relative to the link's directory.
    if (target[0] == '/' || name.find('/') == std::string::npos) {
      name = target;
    } else {
      name.erase(name.rfind('/') + 1);
      name += target;
    }
  }
  throw SystemFailure(path, "cannot write", ELOOP);
}

}  // namespace

FileInput::FileInput(const std::string& file, int standardInput)
    : Input(file == "-" ? "<stdin>" : file), _fd(standardInput), _owned(file != "-") {
  if (_owned) {
    _fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (_fd < 0) throw SystemFailure(file, "cannot open", errno);
  }
}

FileInput::~FileInput() {
  if (_owned) ::close(_fd);
}

std::size_t FileInput::Read(unsigned char* p, std::size_t n) {
  for (;;) {
    const ssize_t done = ::read(_fd, p, n);
    if (done >= 0) return static_cast<std::size_t>(done);
    if (errno != EINTR) throw SystemFailure(Name(), "cannot read", errno);
  }
}

std::size_t MemoryInput::Read(unsigned char* p, std::size_t n) {
  if (n > _size) n = _size;
  if (n != 0) std::memcpy(p, _data, n);
  _data += n;
  _size -= n;
  return n;
}

void Output::Flush() {
  const std::size_t n = _used;
  _used = 0;
  if (n != 0) Send(_buffer, n);
}

void Output::Spill(const char* p, std::size_t n) {
  Flush();
  if (n < sizeof _buffer) {
    std::memcpy(_buffer, p, n);
    _used = n;
  } else {
    Send(p, n);
  }
}

void DescriptorOutput::Send(const char* p, std::size_t n) { WriteAll(_fd, p, n, _what); }

void StreamOutput::Send(const char* p, std::size_t n) {
  _os.write(p, static_cast<std::streamsize>(n));
  if (!_os) throw Failure{"cannot write to standard output"};
}

FileOutput::FileOutput(const std::string& path) : DescriptorOutput(-1, path + ": cannot write") {
  // A name that ends in '/' names a directory: one that is there, or one
  // that would be; a file named so is not one.
  if (path.empty() || path.back() == '/') {
    struct stat st;
    const bool found = ::stat(path.c_str(), &st) == 0;
    throw SystemFailure(path, "cannot write", found || errno == ENOENT ? EISDIR : errno);
  }
  _path = path;
  _target = FollowLinks(path);
  struct stat st;
  const bool exists = ::stat(_target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) throw SystemFailure(path, "cannot write", errno);
  if (exists && S_ISDIR(st.st_mode)) throw SystemFailure(path, "cannot write", EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    // A FIFO or a device is the reader or the device itself: written in place.
    const int fd = ::open(_target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw SystemFailure(path, "cannot write", errno);
    SetDescriptor(fd);
    return;
  }
  const std::size_t slash = _target.rfind('/');
  std::string temp = (slash == std::string::npos ? "" : _target.substr(0, slash + 1)) + "." +
                     _target.substr(slash == std::string::npos ? 0 : slash + 1) + ".tavix-XXXXXX";
  mode_t mode = 0;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  {
    SignalsBlocked blocked;
    const int fd = ::mkstemp(&temp[0]);
    if (fd < 0) {
      throw Failure{path + ": cannot create a temporary file in " + DirectoryOf(_target) + ": " +
                    std::strerror(errno)};
    }
    _temp = std::move(temp);
    g_temp = _temp.c_str();
    SetDescriptor(fd);
  }
  // The owner first: a change of owner clears the set-ID bits that the mode
  // then restores. A file of another owner that cannot be given away is
  // still written, as the user's own.
  if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
    (void)::fchown(Descriptor(), st.st_uid, st.st_gid);
  }
  if (::fchmod(Descriptor(), mode) != 0) {
    const int error = errno;
    Abandon();
    throw SystemFailure(path, "cannot write", error);
  }
}

FileOutput::~FileOutput() { Abandon(); }

void FileOutput::Abandon() noexcept {
  if (Descriptor() >= 0) ::close(Descriptor());
  SetDescriptor(-1);
  if (!_temp.empty()) {
    SignalsBlocked blocked;
    ::unlink(_temp.c_str());
    g_temp = nullptr;
    _temp.clear();
  }
}

void FileOutput::Commit() {
  Flush();
  const int fd = Descriptor();
  if (_temp.empty()) {
    SetDescriptor(-1);
    if (::close(fd) != 0) throw SystemFailure(_path, "cannot write", errno);
    return;
  }
  if (g_tooLarge != 0) throw SystemFailure(_path, "cannot write", EFBIG);
  if (::fsync(fd) != 0) throw SystemFailure(_path, "cannot write", errno);
  SetDescriptor(-1);
  if (::close(fd) != 0) throw SystemFailure(_path, "cannot write", errno);
  {
    SignalsBlocked blocked;
    if (::rename(_temp.c_str(), _target.c_str()) != 0)
      throw SystemFailure(_path, "cannot write", errno);
    g_temp = nullptr;
    _temp.clear();
  }
  // The rename is durable once the directory is.
  const int dir = ::open(DirectoryOf(_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) throw SystemFailure(_path, "cannot sync its directory", errno);
  const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
  const int error = errno;
  ::close(dir);
  if (!synced) throw SystemFailure(_path, "cannot sync its directory", error);
}

void PrepareProcess() {
  // Standard input opened for writing and output for reading: reads and
  // writes on a descriptor the caller closed fail with EBADF.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
      if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
      }
    }
  }
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  for (const int sig : kEndingSignals) {
    struct sigaction old {};
    // A signal ignored when the tool starts (nohup, a background job) stays so.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    action.sa_handler = EndBySignal;
    ::sigaction(sig, &action, nullptr);
  }
  action.sa_handler = NoteTooLarge;
  ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace tavixcli
