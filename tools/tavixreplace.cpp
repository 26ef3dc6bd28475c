// tavixcli: the file `encode -o OUT` writes, which replaces OUT only once it
// is whole.
#include "tavixreplace.h"

#include <acl/libacl.h>
#include <attr/error_context.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace tavixcli {

namespace {

// The temporary file a signal removes, a name in the directory
// g_tempDirectory: set and cleared with the signals blocked, so that the
// handler sees either no file or a whole name.
const char* volatile g_temp = nullptr;
volatile int g_tempDirectory = -1;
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
  if (const char* temp = g_temp) ::unlinkat(g_tempDirectory, temp, 0);
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered as the handler returns, or again at the fault
}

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

// The directory part of `path` ("." for none).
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
  if (directory != own + "/fd" && !(directory.rfind(own + "/task/", 0) == 0 &&
                                    directory.compare(directory.size() - 3, 3, "/fd") == 0))
    return -1;
  return std::stoi(digits);
}

// The name that the symlink `name` holds, made relative to where the link
// is; false when `name` is not a symlink.
bool LinkTarget(const std::string& name, std::string& target) {
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  target.assign(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
  const ssize_t n = ::readlink(name.c_str(), &target[0], target.size());
  if (n <= 0) return false;
  target.resize(static_cast<std::size_t>(n));
  if (target[0] != '/' && name.find('/') != std::string::npos)
    target.insert(0, name, 0, name.rfind('/') + 1);
  return true;
}

// The descriptor of this process that `name` names, through links as
// /dev/stdout names /proc/self/fd/1; -1 for any other name. The links are
// read only to tell which descriptor it is: what the name reaches is the
// kernel's to say, and the caller checks that it is that descriptor's file.
int DescriptorBehind(const std::string& name) {
  std::string at = name;
  for (int hops = 0; hops < 40; ++hops) {
    const int fd = DescriptorNamed(at);
    if (fd >= 0) return fd;
    std::string next;
    if (!LinkTarget(at, next)) return -1;
    at = std::move(next);
  }
  return -1;
}

// The name through /proc by which a descriptor's file is opened again.
std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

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

namespace {

// The level of a protection the kernel applies to the shell's `>`, from
// /proc/sys/fs; 0 where it cannot be read.
int ProtectionLevel(const char* sysctl) {
  const int fd = ::open(sysctl, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[16] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  return n > 0 ? static_cast<int>(std::strtol(text, nullptr, 10)) : 0;
}

// Why the kernel would refuse the shell's `>` on `file`, a regular file or
// a FIFO in the directory `dir`; null when it would not. In a sticky
// directory, fs.protected_regular and fs.protected_fifos keep a file that is
// neither the user's nor the directory owner's from being opened to be
// written: at 1 where the directory is world-writable, at 2 also where it is
// group-writable. They hold for root as well.
const char* RefusedInStickyDirectory(const struct stat& dir, const struct stat& file) {
  const bool regular = S_ISREG(file.st_mode);
  if ((dir.st_mode & S_ISVTX) == 0 || (!regular && !S_ISFIFO(file.st_mode))) return nullptr;
  const char* const sysctl = regular ? "fs.protected_regular" : "fs.protected_fifos";
  const int level =
      ProtectionLevel(regular ? "/proc/sys/fs/protected_regular" : "/proc/sys/fs/protected_fifos");
  if (level == 0 || file.st_uid == dir.st_uid || file.st_uid == ::geteuid()) return nullptr;
  if ((dir.st_mode & S_IWOTH) != 0 || (level >= 2 && (dir.st_mode & S_IWGRP) != 0)) return sysctl;
  return nullptr;
}

// The inode flags of the directory `fd` (append-only, immutable); none
// where the file system keeps none.
unsigned DirectoryFlags(int fd) {
  int flags = 0;
  return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? static_cast<unsigned>(flags) : 0u;
}

// Opens a FIFO or a device that `node` (O_PATH) is, to be written in place:
// again through /proc, else by the name it was reached by.
int OpenInPlace(int node, const std::string& name) {
  const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
  const int fd = ::open(ProcName(node).c_str(), flags);
  if (fd >= 0 || errno != ENOENT) return fd;
  return ::open(name.c_str(), flags);
}

// The first failure that libacl or libattr report while they copy, with the
// reason errno gives at that moment.
struct CopyErrors : error_context {
  int reason = 0;
  bool failed = false;
};

extern "C" void NoteCopyError(error_context* context, const char*, ...) {
  auto* errors = static_cast<CopyErrors*>(context);
  if (errors->failed) return;
  errors->failed = true;
  errors->reason = errno;
}

// Whether the file at `name` carries an extended attribute besides its ACLs,
// which perm_copy_file copies.
bool HasAttributesBesidesAcls(const std::string& name) {
  const ssize_t size = ::listxattr(name.c_str(), nullptr, 0);
  if (size <= 0) return false;
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t got = ::listxattr(name.c_str(), &names[0], names.size());
  if (got <= 0) return got != 0;
  for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
    const std::string one = names.c_str() + at;
    if (one != "system.posix_acl_access" && one != "system.posix_acl_default") return true;
    at += one.size() + 1;
  }
  return false;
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
  // A constructor that throws has no destructor run: what was opened is
  // closed here.
  try {
    Open(path, unnamed);
  } catch (...) {
    Abandon();
    throw;
  }
}

void FileOutput::Open(const std::string& path, bool unnamed) {
  std::string name = path;
  for (int hops = 0;; ++hops) {
    // The kernel follows the links, and refuses what it would refuse the
    // shell (fs.protected_symlinks).
    const int node = ::open(name.c_str(), O_PATH | O_CLOEXEC);
    const int error = errno;
    if (node < 0 && error == EACCES) throw SystemFailure(_path, "cannot write", error);
    // A descriptor already open is written where it stands, not replaced.
    const int open = DescriptorBehind(name);
    struct stat reached {};
    struct stat standing {};
    if (open >= 0 && (node < 0 || (::fstat(node, &reached) == 0 && ::fstat(open, &standing) == 0 &&
                                   SameFile(reached, standing)))) {
      if (node >= 0) ::close(node);
      const int fd = ::fcntl(open, F_DUPFD_CLOEXEC, 3);
      if (fd < 0) throw SystemFailure(_path, "cannot write", errno);
      SetDescriptor(fd);
      return;
    }
    if (node >= 0) {
      _old = node;
      OpenExisting(node, name, unnamed);
      return;
    }
    if (error != ENOENT) throw SystemFailure(_path, "cannot write", error);
    // Nothing there. A link that dangles, and that the kernel has let be
    // followed, names where the new file goes: the kernel cannot be asked
    // where a name it has not made would be without making it.
    std::string next;
    if (!LinkTarget(name, next)) {
      OpenNew(name, unnamed);
      return;
    }
    if (hops == 40) throw SystemFailure(_path, "cannot write", ELOOP);
    name = std::move(next);
  }
}

void FileOutput::OpenExisting(int node, const std::string& name, bool unnamed) {
  struct stat st;
  if (::fstat(node, &st) != 0) throw SystemFailure(_path, "cannot write", errno);
  if (S_ISDIR(st.st_mode)) throw SystemFailure(_path, "cannot write", EISDIR);
  if (S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    // The reader or the device itself.
    const int fd = S_ISSOCK(st.st_mode) ? Connected(name) : OpenInPlace(node, name);
    if (fd < 0) throw SystemFailure(_path, "cannot write", errno);
    SetDescriptor(fd);
    return;
  }
  // The directory that holds the file the kernel reached, by the kernel's
  // name for it (its own through /proc, else the name it was reached by);
  // the name in it must still be that file, so that no swap since counts.
  char where[PATH_MAX + 1];
  const ssize_t n = ::readlink(ProcName(node).c_str(), where, PATH_MAX);
  const bool named = n > 0 && where[0] == '/';
  OpenDirectory(named ? std::string(where, static_cast<std::size_t>(n)) : name);
  struct stat held;
  struct stat dir;
  if (::fstatat(_directory, _name.c_str(), &held, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(held, st) || ::fstat(_directory, &dir) != 0) {
    throw Failure{_path + (named ? ": cannot write: it was moved or replaced while it was opened"
                                 : ": cannot write: the directory that holds it cannot be found "
                                   "without /proc")};
  }
  if (const char* sysctl = RefusedInStickyDirectory(dir, st)) {
    throw Failure{_path + ": cannot write: another user's file in a sticky directory (" + sysctl +
                  ")"};
  }
  if (S_ISFIFO(st.st_mode)) {
    const int fd = OpenInPlace(node, name);
    if (fd < 0) throw SystemFailure(_path, "cannot write", errno);
    SetDescriptor(fd);
    ::close(_directory);
    _directory = -1;
    return;
  }
  _replace = true;
  _existed = true;
  OpenTemporary(unnamed);
}

void FileOutput::OpenNew(const std::string& name, bool unnamed) {
  OpenDirectory(name);
  _replace = true;
  OpenTemporary(unnamed);
}

void FileOutput::OpenDirectory(const std::string& where) {
  _where = where;
  const std::size_t slash = where.rfind('/');
  _name = slash == std::string::npos ? where : where.substr(slash + 1);
  const std::string directory = DirectoryOf(where);
  // Opened for reading, so that a directory that cannot be synced is
  // refused before OUT is touched, and nothing after the rename can fail but
  // the sync.
  _directory = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (_directory >= 0) return;
  if (errno == ENOENT || errno == ENOTDIR) {
    throw Failure{_path + ": cannot create a temporary file in " + Shown(directory) + ": " +
                  std::strerror(errno)};
  }
  throw SystemFailure(_path, "cannot sync its directory", errno);
}

void FileOutput::OpenTemporary(bool unnamed) {
  // A name made in an append-only directory can never be removed, nor an
  // old file replaced; in an immutable one nothing is made.
  const unsigned flags = DirectoryFlags(_directory);
  if ((flags & FS_IMMUTABLE_FL) != 0)
    throw Failure{_path + ": cannot write: its directory is immutable"};
  _appendOnly = (flags & FS_APPEND_FL) != 0;
  if (_appendOnly && _existed) {
    throw Failure{_path +
                  ": cannot write: its directory is append-only, where a file cannot be "
                  "replaced"};
  }
  // A new file is made as open(O_CREAT) makes one: the umask and the
  // directory's default ACL give its permissions. One that replaces an old
  // file is the user's alone until it carries what the old one does.
  const mode_t mode = _existed ? 0600 : 0666;
  // Unnamed where the file system offers it and a name can be given to it
  // later, through /proc.
  int fd = -1;
  if (unnamed && ::access("/proc/self/fd", X_OK) == 0)
    fd = ::openat(_directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd >= 0) {
    SetDescriptor(fd);
    return;
  }
  if (_appendOnly) {
    throw Failure{_path +
                  ": cannot write: its directory is append-only, where a temporary file "
                  "could not be removed"};
  }
  RemoveTemporaryOnSignals();
  for (unsigned attempt = 0;; ++attempt) {
    std::string temp = TemporaryName(_where, UniqueSuffix(attempt));
    temp.erase(0, temp.rfind('/') + 1);
    SignalsBlocked blocked;
    fd = ::openat(_directory, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      _temp = std::move(temp);
      g_tempDirectory = _directory;
      g_temp = _temp.c_str();
      SetDescriptor(fd);
      return;
    }
    if (errno != EEXIST || attempt == 100) {
      throw Failure{_path + ": cannot create a temporary file in " + Shown(DirectoryOf(_where)) +
                    ": " + std::strerror(errno)};
    }
  }
}

FileOutput::~FileOutput() { Abandon(); }

bool FileOutput::IsTerminal() const { return Descriptor() >= 0 && ::isatty(Descriptor()) == 1; }

void FileOutput::Abandon() noexcept {
  if (!_temp.empty()) {
    SignalsBlocked blocked;
    ::unlinkat(_directory, _temp.c_str(), 0);
    g_temp = nullptr;
    _temp.clear();
  }
  for (int* fd : {&_directory, &_old}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  if (Descriptor() >= 0) ::close(Descriptor());
  SetDescriptor(-1);
}

void FileOutput::KeepWhatTheOldCarries() {
  const int fd = Descriptor();
  struct stat old;
  if (::fstat(_old, &old) != 0) throw SystemFailure(_path, "cannot write", errno);
  mode_t mode = old.st_mode & 07777;
  // The owner first: a change of owner clears the set-ID bits, which the
  // mode then restores. A file of another owner that cannot be given away is
  // still written, as the user's own, and without its set-ID bits, as cp -p
  // leaves them: they would make it run as its new owner.
  if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
      ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  }
  // The permissions with their ACL, then the extended attributes, by the
  // libraries made for it. What cannot be kept ends the run: the new file
  // never grants more than the old one.
  const std::string oldName = ProcName(_old);
  const std::string newName = ProcName(fd);
  CopyErrors errors;
  errors.error = NoteCopyError;
  errors.quote = nullptr;
  errors.quote_free = nullptr;
  auto failed = [&](const char* what) {
    const int error = errors.failed && errors.reason != 0 ? errors.reason : errno;
    return Failure{_path + ": cannot keep its " + what + ": " + std::strerror(error)};
  };
  const int source = ::open(oldName.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (source >= 0) {
    const char* lost = nullptr;
    if (perm_copy_fd(oldName.c_str(), source, newName.c_str(), fd, &errors) != 0) {
      lost = "ACL";
    } else if (attr_copy_fd(oldName.c_str(), source, newName.c_str(), fd, nullptr, &errors) != 0) {
      lost = "extended attributes";
    }
    const int error = errno;
    ::close(source);
    errno = error;
    if (lost != nullptr) throw failed(lost);
  } else {
    // A file the user may not read: its ACL is read by its name all the
    // same, but not its attributes.
    if (perm_copy_file(oldName.c_str(), newName.c_str(), &errors) != 0) throw failed("ACL");
    if (HasAttributesBesidesAcls(oldName)) {
      errors.failed = false;
      errno = EACCES;
      throw failed("extended attributes");
    }
  }
  // The mode last, after the last write: a write by a process without
  // CAP_FSETID clears the set-ID bits.
  if (::fchmod(fd, mode) != 0) throw SystemFailure(_path, "cannot keep its mode", errno);
}

void FileOutput::CancelOnPendingSignal() {
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  for (const int sig : EndingSignals()) {
    if (sigismember(&pending, sig) != 1) continue;
    if (!_temp.empty()) {
      ::unlinkat(_directory, _temp.c_str(), 0);
      g_temp = nullptr;
      _temp.clear();
    }
    // The signal ends the process as soon as it is let through; should its
    // handler return, the run has failed all the same.
    throw Failure{_path + ": cannot write: interrupted by a signal"};
  }
}

void FileOutput::Publish() {
  // From the first name the new file gets to the rename: a signal that
  // comes meanwhile waits, and cancels the rename.
  SignalsBlocked blocked;
  if (_temp.empty()) {
    const std::string self = ProcName(Descriptor());
    // A name not taken is taken by the link itself, at once; one taken
    // meanwhile is replaced as any other, but where no name beside it could
    // be removed.
    if (!_existed) {
      CancelOnPendingSignal();
      if (::linkat(AT_FDCWD, self.c_str(), _directory, _name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return;
      if (errno != EEXIST || _appendOnly) throw SystemFailure(_path, "cannot write", errno);
    }
    // link(2) cannot replace OUT: a name beside it, for the moment before
    // the rename.
    RemoveTemporaryOnSignals();
    for (unsigned attempt = 0;; ++attempt) {
      std::string temp = TemporaryName(_where, UniqueSuffix(attempt));
      temp.erase(0, temp.rfind('/') + 1);
      if (::linkat(AT_FDCWD, self.c_str(), _directory, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        _temp = std::move(temp);
        g_tempDirectory = _directory;
        g_temp = _temp.c_str();
        break;
      }
      if (errno != EEXIST || attempt == 100) throw SystemFailure(_path, "cannot write", errno);
    }
  }
  CancelOnPendingSignal();
  if (::renameat(_directory, _temp.c_str(), _directory, _name.c_str()) != 0)
    throw SystemFailure(_path, "cannot write", errno);
  g_temp = nullptr;
  _temp.clear();
}

std::string FileOutput::Commit() {
  Flush();
  const int fd = Descriptor();
  if (!_replace) {
    SetDescriptor(-1);
    if (::close(fd) != 0) throw SystemFailure(_path, "cannot write", errno);
    return {};
  }
  if (_existed) KeepWhatTheOldCarries();
  // Closed before the rename, so that what a close reports (NFS, a full
  // disk) fails the run while OUT is as it was; a copy of the descriptor
  // stays, to sync the file and to give it its name.
  const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (kept < 0) throw SystemFailure(_path, "cannot write", errno);
  SetDescriptor(kept);
  if (::close(fd) != 0) throw SystemFailure(_path, "cannot write", errno);
  if (FileSizeLimitPassed()) throw SystemFailure(_path, "cannot write", EFBIG);
  if (::fsync(kept) != 0) throw SystemFailure(_path, "cannot write", errno);
  Publish();
  // OUT is the new capture: nothing from here changes the outcome.
  SetDescriptor(-1);
  ::close(kept);
  const bool synced = ::fsync(_directory) == 0 || errno == EINVAL;
  const int error = errno;
  Abandon();
  if (synced) return {};
  return _path + ": replaced, but its directory could not be synced: " + std::strerror(error);
}

}  // namespace tavixcli
