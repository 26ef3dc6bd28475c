// Internal helpers of tavixcli: where the tool reads and writes.
//
// Every failure to read or write ends the run with one message that names the
// file and the reason; a broken pipe ends it quietly. Inputs are read in
// pieces and outputs written through a buffer of fixed size, so that memory
// follows the largest record, not the file.
#ifndef TAVIXFILES_H
#define TAVIXFILES_H

#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <string>

#include "tavixshow.h"

struct stat;

namespace tavixcli {

/// Bytes as the tool shows them in its messages: the rule of tavixshow.h,
/// which its text form and its list of items follow too.
using tavshow::Shown;

/// A failure that ends the run, as tavixerrorpolicy.h ends it. `message` is
/// the text after "tavix: "; an empty message (a broken pipe) ends the run
/// without one.
struct Failure {
  std::string message;
};

/// A source of bytes, read in order.
class Input {
 public:
  explicit Input(const std::string& name) : _name(Shown(name)) {}
  virtual ~Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  /// The name messages give it: a file name as Shown, or "<stdin>".
  const std::string& Name() const { return _name; }
  /// Reads up to `n` bytes into `p`; 0 at the end. Throws Failure.
  virtual std::size_t Read(unsigned char* p, std::size_t n) = 0;

 private:
  std::string _name;
};

/// A file, or standard input for "-".
class FileInput : public Input {
 public:
  /// Opens `file` ("-": the descriptor `standardInput`). Throws Failure.
  FileInput(const std::string& file, int standardInput = 0);
  ~FileInput() override;
  std::size_t Read(unsigned char* p, std::size_t n) override;

 private:
  int _fd;
  bool _owned;
};

/// Bytes in memory, not copied.
class MemoryInput : public Input {
 public:
  MemoryInput(const std::string& name, const void* data, std::size_t size)
      : Input(name), _data(static_cast<const unsigned char*>(data)), _size(size) {}
  std::size_t Read(unsigned char* p, std::size_t n) override;

 private:
  const unsigned char* _data;
  std::size_t _size;
};

/// A sink of bytes behind a buffer of fixed size.
class Output {
 public:
  Output() = default;
  virtual ~Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(const char* p, std::size_t n) {
    if (n <= sizeof _buffer - _used) {
      std::memcpy(_buffer + _used, p, n);
      _used += n;
    } else {
      Spill(p, n);
    }
  }
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  void Put(char c) {
    if (_used == sizeof _buffer) Flush();
    _buffer[_used++] = c;
  }
  /// Hands what is buffered to the sink. Throws Failure.
  void Flush();
  /// What has been written so far ends a record (or a line of one).
  void EndRecord() noexcept { _whole = _used; }
  /// Hands the buffered records that are whole to the sink and drops the
  /// rest, part of a record. Throws Failure.
  void FlushWhole();

 protected:
  /// Takes `n` bytes, all of them, or throws Failure.
  virtual void Send(const char* p, std::size_t n) = 0;

 private:
  void Spill(const char* p, std::size_t n);

  char _buffer[64 * 1024] = {};
  std::size_t _used = 0;   // bytes of _buffer not yet sent
  std::size_t _whole = 0;  // of those, the bytes that end a record: _whole <= _used
};

/// A file descriptor the tool does not own, standard output in particular.
class DescriptorOutput : public Output {
 public:
  /// A failure to write is `what`, ": " and the reason.
  DescriptorOutput(int fd, std::string what) : _fd(fd), _what(std::move(what)) {}

 protected:
  void Send(const char* p, std::size_t n) override;
  int Descriptor() const noexcept { return _fd; }
  void SetDescriptor(int fd) noexcept { _fd = fd; }

 private:
  int _fd;
  std::string _what;
};

/// An output kept in memory, for the entry points called on bytes.
class StringOutput : public Output {
 public:
  explicit StringOutput(std::string& text) : _text(text) {}

 protected:
  void Send(const char* p, std::size_t n) override { _text.append(p, n); }

 private:
  std::string& _text;
};

/// An output that forwards to a std::ostream; a stream that fails is a
/// failure to write "standard output".
class StreamOutput : public Output {
 public:
  explicit StreamOutput(std::ostream& os) : _os(os) {}

 protected:
  void Send(const char* p, std::size_t n) override;

 private:
  std::ostream& _os;
};

/// The file `encode -o OUT` writes. The kernel resolves OUT, as it does for
/// the shell's `>`, with fs.protected_symlinks and the like; then what it
/// reaches decides:
/// - a name of a descriptor already open (/dev/stdout, /dev/stderr,
///   /dev/fd/N, /proc/self/fd/N) is written through a copy of it, at its
///   offset and in its mode, as the shell's redirection would;
/// - a FIFO, a character or block device, or a socket is written in place;
/// - a regular file, or a name not yet taken, is written as a new file in
///   the directory that holds it, which Commit makes OUT's content: an old
///   file's owner, group, permissions with their ACL and its extended
///   attributes are kept, a new one is made as open(O_CREAT) makes it (the
///   umask and the directory's default ACL). Until the rename OUT is
///   untouched; whatever the shell's `>` would be refused (another user's
///   file in a sticky directory, fs.protected_regular and
///   fs.protected_fifos) or what could not be undone (an append-only or
///   immutable directory, one that cannot be opened to be synced) is
///   refused before anything is written. Where the file system offers it
///   (O_TMPFILE) the new file has no name while it is written, so no end of
///   the process leaves it behind, and is named only for the moment of the
///   rename; elsewhere it is a hidden temporary, removed when the output is
///   destroyed or the process is ended by a signal that can be caught.
class FileOutput : public DescriptorOutput {
 public:
  /// Throws Failure; "-" is not a file, the caller writes standard output.
  /// `unnamed` false asks for the named temporary even where O_TMPFILE works.
  explicit FileOutput(const std::string& path, bool unnamed = true);
  ~FileOutput() override;
  /// Whether OUT is a terminal, which a capture is never written to.
  bool IsTerminal() const;
  /// Makes everything written OUT's content: the new file closed, synced
  /// and renamed over OUT, unless a signal came first. Throws Failure, and
  /// OUT is then as it was. Once OUT is replaced nothing changes that: a
  /// directory that cannot be synced then is returned as a warning, "" when
  /// all went well.
  std::string Commit();

 private:
  // Opens OUT: what the kernel reaches by `path`, or where a new file goes.
  void Open(const std::string& path, bool unnamed);
  // OUT when the kernel reached `node` (an O_PATH descriptor) by `name`.
  void OpenExisting(int node, const std::string& name, bool unnamed);
  // OUT when `name` holds nothing: a new file in its directory.
  void OpenNew(const std::string& name, bool unnamed);
  // Opens the directory of `where` (the holder's name) and notes the name in it.
  void OpenDirectory(const std::string& where);
  // Opens the new file in _directory.
  void OpenTemporary(bool unnamed);
  // Gives the old file's owner, permissions and attributes to the new one.
  void KeepWhatTheOldCarries();
  // Gives the new file OUT's name: a new name by a link, an existing one by
  // a name beside it renamed over it.
  void Publish();
  // Removes the named temporary and lets a signal that is pending, and
  // would end the process, end it before the rename.
  void CancelOnPendingSignal();
  // Closes the files and removes the temporary, if any.
  void Abandon() noexcept;

  std::string _path;         // OUT as messages show it
  std::string _where;        // the holder's name for the new file: directory part and _name
  std::string _name;         // OUT's last part, in _directory
  std::string _temp;         // the temporary in _directory, while it has a name
  bool _replace = false;     // the file is replaced by the new one; else written in place
  bool _existed = false;     // there was a file to replace when the output was opened
  bool _appendOnly = false;  // _directory keeps every name made in it
  int _directory = -1;       // the directory that holds OUT, synced once the new name is in it
  int _old = -1;             // the old file (O_PATH), while it is to be replaced
};

/// A name for a temporary file beside `target` (its directory part, then
/// ".NAME.tavix-" and `suffix`) that fits in NAME_MAX bytes: a long NAME is
/// cut.
std::string TemporaryName(const std::string& target, const std::string& suffix);

/// Readies the process: a closed standard descriptor is opened on /dev/null
/// the wrong way round, so that no file the tool opens takes its place and
/// a write to it fails; SIGXFSZ makes the write past a size limit fail
/// instead of ending the process.
void PrepareProcess();

}  // namespace tavixcli

#endif  // TAVIXFILES_H
