// tavixcli: files, standard input and output, and the output file of encode.
#include "tavixfiles.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <vector>

namespace tavixcli {

namespace {

// The temporary file a signal removes: set and cleared with the signals
// blocked, so that the handler sees either no file or a whole name.
const char* volatile g_temp = nullptr;
// SIGXFSZ arrived: the file being written has passed the size limit. The
// write that passed it fails with EFBIG; one sent from outside fails Commit.
volatile sig_atomic_t g_tooLarge = 0;

// Every signal that can be caught and whose default action ends the process,
// but SIGXFSZ, which the tool notes and goes on (a write then fails).
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                              SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  return signals;
}

extern "C" void EndBySignal(int sig) {
  if (const char* temp = g_temp) ::unlink(temp);
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered as the handler returns, or again at the fault
}

extern "C" void NoteTooLarge(int) { g_tooLarge = 1; }

// Makes the ending signals remove a named temporary file, once: those that
// are ignored (nohup, a background job) stay so.
void RemoveTemporaryOnSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = EndBySignal;
  for (const int sig : EndingSignals()) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

// Blocks the ending signals while it lives.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigfillset(&set);
    ::sigprocmask(SIG_BLOCK, &set, &_old);
  }
  ~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &_old, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t _old;
};

bool IsEpipe(int error) { return error == EPIPE; }

// Waits until `fd`, which the parent may have left non-blocking, is ready
// for `events`; its flags are shared with the parent and left as they are.
void AwaitReady(int fd, short events) {
  pollfd ready{fd, events, 0};
  while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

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
      if (errno == EAGAIN) {
        AwaitReady(fd, POLLOUT);
        continue;
      }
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

// The descriptor that `name` denotes when it is a name of one of this
// process's own (/dev/fd/N, /proc/self/fd/N, /proc/PID/fd/N, the
// directory part through any links); -1 when it is not.
int DescriptorNamed(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos || slash + 1 == name.size()) return -1;
  const std::string digits = name.substr(slash + 1);
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  char* real = ::realpath(slash == 0 ? "/" : name.substr(0, slash).c_str(), nullptr);
  if (real == nullptr) return -1;
  const std::string directory = real;
  std::free(real);
  const std::string own = "/proc/" + std::to_string(::getpid());
  if (directory != own + "/fd" &&
      !(directory.rfind(own + "/task/", 0) == 0 && directory.size() > 3 &&
        directory.compare(directory.size() - 3, 3, "/fd") == 0))
    return -1;
  return std::stoi(digits);
}

// `path` with its symlinks followed to the name of what they point at: the
// name a new file of that content is written under.
std::string FollowLinks(const std::string& path) {
  std::string name = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (DescriptorNamed(name) >= 0) return name;  // its link names the file, not the descriptor
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    const ssize_t n = ::readlink(name.c_str(), &target[0], target.size());
    if (n < 0) throw SystemFailure(Shown(path), "cannot write", errno);
    target.resize(static_cast<std::size_t>(n));
    // A relative target is relative to the link's directory.
    if (target[0] == '/' || name.find('/') == std::string::npos) {
      name = target;
    } else {
      name.erase(name.rfind('/') + 1);
      name += target;
    }
  }
  throw SystemFailure(Shown(path), "cannot write", ELOOP);
}

// The end of the run of bytes from `p` that are shown as they are: ASCII
// from 0x20 to 0x7e but the backslash, eight at a time while there are.
const char* PlainRun(const char* p, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  while (end - p >= 8) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    const std::uint64_t below = (x - 0x20 * kOnes) & ~x;
    const std::uint64_t del = x ^ (0x7f * kOnes);
    const std::uint64_t slash = x ^ (0x5c * kOnes);
    const std::uint64_t hits =
        (x | below | ((del - kOnes) & ~del) | ((slash - kOnes) & ~slash)) & kHigh;
    if (hits != 0) break;
    p += 8;
  }
  while (p != end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c >= 0x7f || c == '\\') break;
    ++p;
  }
  return p;
}

void AppendHex(unsigned char c, std::string& to) {
  static const char kHex[] = "0123456789abcdef";
  const char escape[] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xf]};
  to.append(escape, sizeof escape);
}

// The bytes a character that begins with `lead` takes; 0 for a byte that
// begins none.
std::size_t CharacterLength(unsigned char lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

// Whether `c` may follow the `count` bytes of `held` in well-formed UTF-8:
// no overlong form, no surrogate, nothing past U+10FFFF.
bool Continues(const unsigned char* held, std::size_t count, unsigned char c) {
  unsigned char lo = 0x80;
  unsigned char hi = 0xbf;
  if (count == 1) {
    switch (held[0]) {
      case 0xe0:
        lo = 0xa0;
        break;
      case 0xed:
        hi = 0x9f;
        break;
      case 0xf0:
        lo = 0x90;
        break;
      case 0xf4:
        hi = 0x8f;
        break;
      default:
        break;
    }
  }
  return c >= lo && c <= hi;
}

}  // namespace

void Escaper::Broken(std::string& to) {
  for (std::size_t i = 0; i < _count; ++i) AppendHex(_held[i], to);
  _count = 0;
}

void Escaper::Add(const char* p, std::size_t n, std::string& to) {
  const char* const end = p + n;
  while (p != end) {
    if (_count == 0) {
      const char* plain = p;
      p = PlainRun(p, end);
      to.append(plain, static_cast<std::size_t>(p - plain));
      if (p == end) break;
    }
    const auto c = static_cast<unsigned char>(*p++);
    if (_count != 0) {
      if (Continues(_held, _count, c)) {
        _held[_count++] = c;
        if (_count < _length) continue;
        // U+0080 to U+009F are the C1 controls, CSI among them.
        if (_held[0] == 0xc2 && _held[1] < 0xa0) {
          Broken(to);
        } else {
          to.append(reinterpret_cast<const char*>(_held), _count);
          _count = 0;
        }
        continue;
      }
      Broken(to);  // and `c` begins anew
    }
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      to += static_cast<char>(c);
    } else if (c == '\\') {
      to.append("\\\\", 2);
    } else if (c >= 0x80 && (_length = CharacterLength(c)) != 0) {
      _held[_count++] = c;
    } else {
      AppendHex(c, to);
    }
  }
}

void Escaper::End(std::string& to) { Broken(to); }

bool IsWellFormedUtf8(const char* p, std::size_t n) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n;) {
    // ASCII eight bytes at a time.
    if (n - i >= 8) {
      std::uint64_t x;
      std::memcpy(&x, bytes + i, sizeof x);
      if ((x & 0x8080808080808080u) == 0) {
        i += 8;
        continue;
      }
    }
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = CharacterLength(bytes[i]);
    if (length == 0 || n - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if (!Continues(bytes + i, k, bytes[i + k])) return false;
    }
    i += length;
  }
  return true;
}

FileInput::FileInput(const std::string& file, int standardInput)
    : Input(file == "-" ? "<stdin>" : file), _fd(standardInput), _owned(file != "-") {
  if (_owned) {
    _fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (_fd < 0) throw SystemFailure(Name(), "cannot open", errno);
  }
}

FileInput::~FileInput() {
  if (_owned) ::close(_fd);
}

std::size_t FileInput::Read(unsigned char* p, std::size_t n) {
  for (;;) {
    const ssize_t done = ::read(_fd, p, n);
    if (done >= 0) return static_cast<std::size_t>(done);
    if (errno == EAGAIN) {
      AwaitReady(_fd, POLLIN);
      continue;
    }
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
  if (_used == 0) return;
  try {
    Send(_buffer, _used);
  } catch (const Failure&) {
    // Part may have gone: nothing is sent twice.
    _used = _whole = 0;
    throw;
  }
  // A sink that ran out of memory took nothing, and keeps what it is owed.
  _used = _whole = 0;
}

void Output::FlushWhole() {
  _used = _whole;
  Flush();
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

std::string TemporaryName(const std::string& target, const std::string& suffix) {
  const std::size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::string tail = ".tavix-" + suffix;
  const long most = ::pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
  const std::size_t room =
      (most > 0 && most < NAME_MAX ? static_cast<std::size_t>(most) : NAME_MAX);
  if (1 + name.size() + tail.size() > room) {
    std::size_t keep = room > 1 + tail.size() ? room - 1 - tail.size() : 0;
    // Cut between characters, not inside one.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xc0) == 0x80) --keep;
    name.resize(keep);
  }
  return directory + "." + name + tail;
}

namespace {

// A stream socket's other end, connected to.
int Connected(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// A suffix for a temporary name that no other run picks at the same time.
std::string UniqueSuffix(unsigned attempt) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t x = static_cast<std::uint64_t>(now.tv_nsec) ^
                    static_cast<std::uint64_t>(::getpid()) << 32 ^ (attempt * 0x9e3779b97f4a7c15u);
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    x = x * 6364136223846793005u + 1442695040888963407u;
    suffix += kDigits[(x >> 33) % 62];
  }
  return suffix;
}

}  // namespace

FileOutput::FileOutput(const std::string& path, bool unnamed)
    : DescriptorOutput(-1, Shown(path) + ": cannot write"), _path(Shown(path)) {
  // A name that ends in '/' names a directory: one that is there, or one
  // that would be; a file named so is not one.
  if (path.empty() || path.back() == '/') {
    struct stat st;
    const bool found = ::stat(path.c_str(), &st) == 0;
    throw SystemFailure(_path, "cannot write", found || errno == ENOENT ? EISDIR : errno);
  }
  _target = FollowLinks(path);
  // A descriptor already open is written where it stands, not replaced.
  const int open = DescriptorNamed(_target);
  if (open >= 0) {
    const int fd = ::fcntl(open, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) throw SystemFailure(_path, "cannot write", errno);
    SetDescriptor(fd);
    return;
  }
  struct stat st;
  const bool exists = ::stat(_target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) throw SystemFailure(_path, "cannot write", errno);
  if (exists && S_ISDIR(st.st_mode)) throw SystemFailure(_path, "cannot write", EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    // A FIFO, a device or a socket is the reader or the device itself.
    const int fd = S_ISSOCK(st.st_mode) ? Connected(_target)
                                        : ::open(_target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw SystemFailure(_path, "cannot write", errno);
    SetDescriptor(fd);
    return;
  }
  _replace = true;
  _existed = exists;
  OpenTemporary(exists, st, unnamed);
}

void FileOutput::OpenTemporary(bool exists, const struct ::stat& st, bool unnamed) {
  mode_t mode = 0;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // Unnamed where the file system offers it and a name can be given to it
  // later, through /proc.
  int fd = -1;
  if (unnamed && ::access("/proc/self/fd", X_OK) == 0)
    fd = ::open(DirectoryOf(_target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    SetDescriptor(fd);
  } else {
    RemoveTemporaryOnSignals();
    std::string temp = TemporaryName(_target, "XXXXXX");
    SignalsBlocked blocked;
    fd = ::mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0) {
      throw Failure{_path + ": cannot create a temporary file in " + Shown(DirectoryOf(_target)) +
                    ": " + std::strerror(errno)};
    }
    _temp = std::move(temp);
    g_temp = _temp.c_str();
    SetDescriptor(fd);
  }
  // The owner first: a change of owner clears the set-ID bits that the mode
  // then restores. A file of another owner that cannot be given away is
  // still written, as the user's own, and without its set-ID bits, as cp -p
  // leaves them: they would make it run as its new owner.
  if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
      ::fchown(Descriptor(), st.st_uid, st.st_gid) != 0) {
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  }
  if (::fchmod(Descriptor(), mode) != 0) {
    const int error = errno;
    Abandon();
    throw SystemFailure(_path, "cannot write", error);
  }
  // Opened now, so that a directory that cannot be read is refused before
  // OUT is touched, and nothing after the rename can fail but the sync.
  _directory = ::open(DirectoryOf(_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (_directory < 0) {
    const int error = errno;
    Abandon();
    throw SystemFailure(_path, "cannot sync its directory", error);
  }
}

FileOutput::~FileOutput() { Abandon(); }

bool FileOutput::IsTerminal() const { return Descriptor() >= 0 && ::isatty(Descriptor()) == 1; }

void FileOutput::Abandon() noexcept {
  if (Descriptor() >= 0) ::close(Descriptor());
  SetDescriptor(-1);
  if (_directory >= 0) ::close(_directory);
  _directory = -1;
  if (!_temp.empty()) {
    SignalsBlocked blocked;
    ::unlink(_temp.c_str());
    g_temp = nullptr;
    _temp.clear();
  }
}

void FileOutput::Publish() {
  const std::string self = "/proc/self/fd/" + std::to_string(Descriptor());
  // A name not taken is taken by the link itself, at once; one taken
  // meanwhile is replaced as any other.
  if (!_existed &&
      ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, _target.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return;
  if (!_existed && errno != EEXIST) throw SystemFailure(_path, "cannot write", errno);
  // link(2) cannot replace OUT: a name beside it, for the moment before the
  // rename, with the signals that remove it held until the rename is done.
  RemoveTemporaryOnSignals();
  for (unsigned attempt = 0;; ++attempt) {
    std::string temp = TemporaryName(_target, UniqueSuffix(attempt));
    SignalsBlocked blocked;
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      _temp = std::move(temp);
      g_temp = _temp.c_str();
      Rename();
      return;
    }
    if (errno != EEXIST || attempt == 100) throw SystemFailure(_path, "cannot write", errno);
  }
}

void FileOutput::Rename() {
  SignalsBlocked blocked;
  if (::rename(_temp.c_str(), _target.c_str()) != 0)
    throw SystemFailure(_path, "cannot write", errno);
  g_temp = nullptr;
  _temp.clear();
}

void FileOutput::Commit() {
  Flush();
  const int fd = Descriptor();
  if (!_replace) {
    SetDescriptor(-1);
    if (::close(fd) != 0) throw SystemFailure(_path, "cannot write", errno);
    return;
  }
  if (g_tooLarge != 0) throw SystemFailure(_path, "cannot write", EFBIG);
  if (::fsync(fd) != 0) throw SystemFailure(_path, "cannot write", errno);
  if (_temp.empty()) {
    Publish();
  } else {
    Rename();
  }
  SetDescriptor(-1);
  if (::close(fd) != 0) throw SystemFailure(_path, "cannot write", errno);
  // The new name is durable once the directory is.
  const bool synced = ::fsync(_directory) == 0 || errno == EINVAL;
  const int error = errno;
  ::close(_directory);
  _directory = -1;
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
  action.sa_handler = NoteTooLarge;
  ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace tavixcli
