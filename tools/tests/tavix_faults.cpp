// A library that the tavix program is started with (LD_PRELOAD) to make one
// system call fail as a file system or a user would make it fail. The
// variable TAVIX_FAULT names which:
//   close-eio          closing a regular file open for writing fails with
//                      EIO, the descriptor closed all the same (as NFS does)
//   fsetxattr-enotsup  setting an extended attribute on a descriptor fails
//                      with ENOTSUP (ACLs are attributes too)
//   signal-in-link     linkat first sends the process SIGTERM
//   fsync-directory-eio  syncing a directory fails with EIO
// The headers that declare these calls are left out: their declarations
// differ from plain C ones in C++, and the calls are defined here.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

bool Asked(const char* fault) {
  const char* asked = std::getenv("TAVIX_FAULT");
  return asked != nullptr && std::strcmp(asked, fault) == 0;
}

template <class Call>
Call Next(const char* name) {
  return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int close(int fd) {
  static const auto next = Next<int (*)(int)>("close");
  struct stat st;
  const int flags = ::fcntl(fd, F_GETFL);
  const bool fail = fd > 2 && Asked("close-eio") && flags >= 0 && (flags & O_ACCMODE) != O_RDONLY &&
                    ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const int result = next(fd);
  if (!fail) return result;
  errno = EIO;
  return -1;
}

extern "C" int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) {
  static const auto next =
      Next<int (*)(int, const char*, const void*, std::size_t, int)>("fsetxattr");
  if (Asked("fsetxattr-enotsup")) {
    errno = ENOTSUP;
    return -1;
  }
  return next(fd, name, value, size, flags);
}

extern "C" int linkat(int from, const char* old, int to, const char* name, int flags) {
  static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (Asked("signal-in-link")) std::raise(SIGTERM);
  return next(from, old, to, name, flags);
}

extern "C" int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  struct stat st;
  if (Asked("fsync-directory-eio") && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EIO;
    return -1;
  }
  return next(fd);
}
