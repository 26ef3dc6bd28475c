// Shared test helpers: building values, reading representations, recording
// what the kernel is told.
#ifndef TAVTEST_H
#define TAVTEST_H

#include <cstdint>
#include <string>
#include <vector>

#include "tavixres.h"
#include "tavktrace.h"

/// Reads what TavBinary keeps to itself.
class TavBinaryTestPeer {
 public:
  static const TavBinary::Rep* RepOf(const TavBinary& value) { return value._pRep; }
  static std::int32_t CountOf(const TavBinary& value) {
    return value._pRep == nullptr ? 0 : value._pRep->_refCount;
  }
  /// Breaks the invariant on purpose (_len past _allocLen) and mends it.
  static void SetLength(TavBinary& value, std::uint32_t len) { value._pRep->_len = len; }
};

namespace tavtest {

/// A string with the text `text`; a null pointer gives the null string.
TavString Str(const char* text);
/// A string holding exactly `bytes`, zeros included.
TavString Bytes(const std::string& bytes);
/// The text of a non-null string as std::string, or "<null>".
std::string Text(const TavString& s);
/// An OID with the given 16 bytes (shorter input is zero-filled).
TavOID Oid(const std::string& bytes);
/// An OID whose bytes are all `byte`.
TavOID OidFill(unsigned char byte);
/// The 16 bytes of an OID.
std::string OidBytes(const TavOID& oid);
/// `value` written with operator<< into a fresh std::ostringstream.
template <class T>
std::string Dump(const T& value);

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

/// Sets the kernel's trace settings for its lifetime and restores them.
class ScopedTrace {
 public:
  ScopedTrace(bool on, std::uint32_t level, std::uint32_t categories, std::uint32_t components);
  /// Entries and details of this library.
  static ScopedTrace All() { return ScopedTrace(true, 3, 0x41, 0x40); }
  ~ScopedTrace();
  ScopedTrace(const ScopedTrace&) = delete;
  ScopedTrace& operator=(const ScopedTrace&) = delete;
  ScopedTrace(ScopedTrace&& other) noexcept;

 private:
  bool _on;
  std::uint32_t _level, _categories, _components;
  bool _active = true;
};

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

/// An activity key from its seven members (OIDs as their 16 bytes).
TavActivityKey Key(const char* name, const std::string& atid, std::int32_t number,
                   std::int32_t block, const std::string& oid1, const std::string& oid2,
                   std::int32_t kind);

/// A path from its six fields.
TavPath Path(const char* name, const char* group, std::int32_t type, std::int32_t link = 0,
             std::int32_t closure = 0, std::uint32_t member = 0);
/// The six fields of a path as one text: "name|group|type|link|closure|member".
std::string PathFields(const TavPath& p);

/// The lines of `text`, without their line breaks.
std::vector<std::string> SplitLines(const std::string& text);

/// The bytes of a file under tests/data.
std::vector<unsigned char> ReadDataFile(const std::string& name);
/// The path of a file under tests/data.
std::string DataPath(const std::string& name);
/// Line `line` (from 1) of the library source `file`, e.g. "src/tavkstr.cpp";
/// empty past its end.
std::string SourceLine(const std::string& file, unsigned long line);

}  // namespace tavtest

#include <sstream>

template <class T>
std::string tavtest::Dump(const T& value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

#endif  // TAVTEST_H
