// Internal helpers of tavixcli: the file `encode -o OUT` writes, which
// replaces OUT only once it is whole, and the name of its temporary.
#ifndef TAVIXREPLACE_H
#define TAVIXREPLACE_H

#include <string>

#include "tavixfiles.h"

namespace tavixcli {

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
///   untouched; another user's file in a sticky directory, where
///   fs.protected_regular or fs.protected_fifos refuse the shell's `>`, or
///   what could not be undone (an append-only or immutable directory, one
///   that cannot be opened to be synced) is refused before anything is
///   written. Where the file system offers it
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
  /// Written in place, OUT shows what is sent; a new file shows nothing
  /// until Commit.
  bool SeenAsSent() const noexcept override { return !_replace; }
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

}  // namespace tavixcli

#endif  // TAVIXREPLACE_H
