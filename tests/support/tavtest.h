// Shared test helpers that use the stand-in kernel's own hooks: recording what
// the kernel is told through its sink, its Rep counts (in a build of the
// stand-in that keeps them), and streams built by hand in its item encoding.
// The tests that include this header are in tests/standin and run only
// against the stand-in; tavtest_values.h holds what any kernel serves.
#ifndef TAVTEST_H
#define TAVTEST_H

#include <cstdint>
#include <string>
#include <vector>

#include "tavixres.h"
#include "tavkernn.h"
#include "tavktrace.h"
#include "tavtest_values.h"

namespace tavtest {

/// One thing the kernel was told.
struct Event {
  enum Kind { Trace, Exit, Report } kind;
  std::string file;
  unsigned long line = 0;
  std::string function;
  unsigned long level = 0;
  int category = 0;
  int component = 0;
  std::string message;  // trace text; for a report, the condition
  TavReportKind report = TavReportKind::Require;
};

/// A sink that records every call; installed for its lifetime.
class RecordingSink : public TavKernelSink {
 public:
  RecordingSink();
  ~RecordingSink() override;
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;

  void Trace(const char* file, unsigned long line, const char* function, unsigned long level,
             int category, int component, const char* message) override;
  void FrameExit(const char* file, unsigned long line, const char* function) override;
  void Report(TavReportKind kind, const char* condition, const char* file,
              unsigned long line) override;

  std::vector<Event> events;
  std::vector<Event> Of(Event::Kind kind) const;
  std::size_t Count(Event::Kind kind) const;
  void Clear() { events.clear(); }

 private:
  TavKernelSink* _previous;
};

/// Expects `events` to be exactly one traced frame of this library: the entry
/// report of `function` in `file` (level 3, category 1, component 0x40,
/// " >entry"), then the exit of the same guard.
void ExpectOneFrame(const std::vector<Event>& events, const char* function, const char* file);

/// One event as a line of the road that traced operations take: "> file
/// function" for an entry report, "= file function: message" for a detail
/// report, "< file function" for a frame's exit and "! file condition" for a
/// contract report.
std::string RoadLine(const Event& e);
/// The lines of `events`, in order.
std::vector<std::string> Road(const std::vector<Event>& events);

/// Expects each exit in `events` to close the innermost open frame (same
/// file, line and function), no frame to close twice and none to stay open.
void ExpectFramesNest(const std::vector<Event>& events);

/// Expects `reports` to be exactly `n` reports of the identifiers' length check:
/// "actLen == sizeof(oid._data)" through tavkAssert, from src/tavkoid.
void ExpectOidLengthReports(const std::vector<Event>& reports, std::size_t n);

#ifdef TAVKERNN_REP_COUNTS
/// Reps allocated and not yet freed, against the count when it was built.
class RepLeakCheck {
 public:
  RepLeakCheck() : _start(tavkRepCounts()) {}
  std::int64_t Allocated() const;
  std::int64_t Freed() const;
  std::int64_t Live() const { return Allocated() - Freed(); }

 private:
  TavRepCounts _start;
};
#endif

/// Builds a stream by hand from the item encoding: a tag byte, then for
/// numbers 4 bytes little-endian, for strings and blocks a 4-byte
/// little-endian length and the bytes. An oracle independent of the library.
class Wire {
 public:
  Wire& Num(std::uint32_t v);
  /// A string item; a null pointer gives the null-string item.
  Wire& Str(const char* s);
  Wire& Str(const std::string& s);
  Wire& Null();
  Wire& Block(const std::string& b);
  /// A path: name, system group, type, and zero link, closure and member ID.
  Wire& Path(const char* name, const char* group, std::uint32_t type);
  /// An activity key: name, the ATID's OID block and number, the block
  /// number, the two BIID blocks and the kind.
  Wire& Key(const char* name, const std::string& atid, std::int32_t number, std::int32_t block,
            const std::string& oid1, const std::string& oid2, std::int32_t kind);
  TavStream Stream() const { return TavStream(bytes.data(), bytes.size()); }

  std::vector<unsigned char> bytes;

 private:
  void Word(std::uint32_t v);
  Wire& Counted(char tag, const std::string& s);
};

}  // namespace tavtest

#endif  // TAVTEST_H
