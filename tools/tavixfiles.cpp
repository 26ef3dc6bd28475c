// tavixcli: files, standard input and output.
#include "tavixfiles.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ostream>

namespace tavixcli {

namespace {

// SIGXFSZ arrived: the file being written has passed the size limit. The
// write that passed it fails with EFBIG; one sent from outside fails Commit.
volatile sig_atomic_t g_tooLarge = 0;

extern "C" void NoteTooLarge(int) { g_tooLarge = 1; }

bool IsEpipe(int error) { return error == EPIPE; }

// Waits until `fd`, which the parent may have left non-blocking, is ready
// for `events`; its flags are shared with the parent and left as they are.
void AwaitReady(int fd, short events) {
  pollfd ready{fd, events, 0};
  while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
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

}  // namespace

Failure SystemFailure(const std::string& name, const char* what, int error) {
  return Failure{name + ": " + what + ": " + std::strerror(error)};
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

std::size_t PairedInput::Read(unsigned char* p, std::size_t n) {
  if (_out.SeenAsSent()) _out.SendWhole();
  return _in.Read(p, n);
}

std::size_t MemoryInput::Read(unsigned char* p, std::size_t n) {
  if (n > _size) n = _size;
  if (n != 0) std::memcpy(p, _data, n);
  _data += n;
  _size -= n;
  return n;
}

void Output::Flush() { SendFirst(_used); }

void Output::FlushWhole() {
  _used = _whole;
  Flush();
}

void Output::SendWhole() { SendFirst(_whole); }

void Output::SendFirst(std::size_t n) {
  if (n == 0) return;
  try {
    Send(_buffer, n);
  } catch (const Failure&) {
    // Part may have gone: nothing is sent twice.
    _used = _whole = 0;
    throw;
  }
  // A sink that ran out of memory took nothing, and keeps what it is owed.
  // What follows the bytes sent, part of a record, moves to the front.
  if (n != _used) std::memmove(_buffer, _buffer + n, _used - n);
  _used -= n;
  _whole = 0;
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

bool FileSizeLimitPassed() noexcept { return g_tooLarge != 0; }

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
