// Internal helpers of tavixcli: where the tool reads and writes.
//
// Every failure to read or write ends the run with one message that names the
// file and the reason; a broken pipe ends it quietly. Inputs are read in
// pieces and outputs written through a buffer of fixed size, so that memory
// follows the largest record, not the file; what a command has written whole
// goes out before each read of its input that may wait (PairedInput).
#ifndef TAVIXFILES_H
#define TAVIXFILES_H

#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <string>

#include "tavixshow.h"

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

 protected:
  /// Named as `other` is, for an input that reads through it.
  explicit Input(const Input* other) : _name(other->_name) {}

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

class Output;

/// An input read on behalf of an output: before each read, which may wait
/// for bytes to arrive, the records the output holds whole go to its sink,
/// when the sink shows them as they are sent (Output::SeenAsSent). So a
/// record's output leaves as soon as its bytes have arrived, and one read of
/// a file, not each record, costs a write.
class PairedInput final : public Input {
 public:
  PairedInput(Input& in, Output& out) : Input(&in), _in(in), _out(out) {}
  std::size_t Read(unsigned char* p, std::size_t n) override;

 private:
  Input& _in;
  Output& _out;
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
  /// Hands the buffered records that are whole to the sink and keeps the
  /// rest, part of a record, for later. Throws Failure.
  void SendWhole();
  /// Whether what is sent can be read from the sink at once; false for a
  /// file no one sees until it is whole, which only a full buffer sends to.
  virtual bool SeenAsSent() const noexcept { return true; }

 protected:
  /// Takes `n` bytes, all of them, or throws Failure.
  virtual void Send(const char* p, std::size_t n) = 0;

 private:
  void Spill(const char* p, std::size_t n);
  // Sends the first `n` bytes held, n <= _used, and keeps the rest.
  void SendFirst(std::size_t n);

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

/// "NAME: WHAT: REASON", with the reason of `error` (an errno value).
Failure SystemFailure(const std::string& name, const char* what, int error);

/// Readies the process: a closed standard descriptor is opened on /dev/null
/// the wrong way round, so that no file the tool opens takes its place and
/// a write to it fails; SIGXFSZ makes the write past a size limit fail
/// instead of ending the process.
void PrepareProcess();

/// Whether SIGXFSZ has arrived since PrepareProcess: a file being written
/// has passed the size limit.
bool FileSizeLimitPassed() noexcept;

}  // namespace tavixcli

#endif  // TAVIXFILES_H
