// The error policy of a tavix run: how a command ends when something fails.
// Every failure (a Failure thrown by the files and descriptors, running out
// of memory, any other exception) ends the command with one message on the
// error stream and a status of 1, after the records written whole before it
// have been sent.
#ifndef TAVIXERRORPOLICY_H
#define TAVIXERRORPOLICY_H

#include <cstddef>
#include <exception>
#include <new>
#include <ostream>
#include <string>
#include <utility>

#include "tavixfiles.h"

namespace tavixcli {

/// Where a command is, for the one failure that has no place of its own:
/// running out of memory.
struct Place {
  const std::string* name = nullptr;  ///< the input, as messages show it; none: the command line
  std::size_t record = 0;             ///< the record being read or written, from 1; 0: none yet
};

/// Runs `body`, which returns a status; a Failure, running out of memory or
/// any other exception ends it with one message on `err` and a status of 1.
/// The records written whole before it are sent first. Running out of
/// memory is "tavix: NAME: record #R: out of memory" at `place`.
template <class Body>
int Guarded(Output& out, std::ostream& err, const Place& place, Body&& body) {
  // After a failure to write, nothing is left to send.
  auto sendWhole = [&out] {
    try {
      out.FlushWhole();
    } catch (const Failure&) {
    }
  };
  try {
    return body();
  } catch (const Failure& failure) {
    sendWhole();
    if (!failure.message.empty()) err << "tavix: " << failure.message << '\n';
  } catch (const std::bad_alloc&) {
    sendWhole();
    // In pieces: no room is asked for to say that there is none.
    err << "tavix: ";
    if (place.name != nullptr) err << *place.name << ": ";
    if (place.name != nullptr && place.record != 0) err << "record #" << place.record << ": ";
    err << "out of memory\n";
  } catch (const std::exception& e) {
    // None is known to reach here; whatever does is still one message, made
    // whole before any of it is written (running out of memory in it leaves
    // this one to the caller's guard).
    sendWhole();
    err << "tavix: " + Shown(e.what()) + '\n';
  }
  return 1;
}

/// Guarded with no place: the command line's.
template <class Body>
int Guarded(Output& out, std::ostream& err, Body&& body) {
  return Guarded(out, err, Place{}, std::forward<Body>(body));
}

/// Flushes `out`, then writes `message` on `err`; returns 1.
inline int Refuse(Output& out, std::ostream& err, const std::string& message) {
  out.Flush();
  err << message << '\n';
  return 1;
}

}  // namespace tavixcli

#endif  // TAVIXERRORPOLICY_H
