/*
 * Records what the kernel tells its sink, checks those records, and builds streams by hand for
 * comparison with the library's own. A RecordingSink turns each callback into an Event, and the
 * Expect and Road functions work on the resulting list, whole or filtered by kind. The list keeps
 * the order of the calls, which the frame checks rely on. Wire is separate: its calls append items
 * to one byte vector and can be chained, so the order of calls is the order on the wire.
 */
#include "tavtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace tavtest {

// The sink found in place is kept and put back by the destructor. Nested sinks must therefore be
// destroyed in reverse order, or a dead one could be installed again. While this one is in place,
// it forwards nothing to the previous sink.
RecordingSink::RecordingSink() : _previous(tavkSetSink(this)) {}
RecordingSink::~RecordingSink() { tavkSetSink(_previous); }

void RecordingSink::Trace(const char* file, unsigned long line, const char* function,
                          unsigned long level, int category, int component, const char* message) {
  // The texts are copied into strings, so an event stays valid after the call. None of the
  // pointers may be null, since std::string cannot be built from one.
  Event e{Event::Trace, file, line, function, level, category, component, message, {}};
  events.push_back(e);
}

void RecordingSink::FrameExit(const char* file, unsigned long line, const char* function) {
  Event e{Event::Exit, file, line, function, 0, 0, 0, "", {}};
  events.push_back(e);
}

void RecordingSink::Report(TavReportKind kind, const char* condition, const char* file,
                           unsigned long line) {
  Event e{Event::Report, file, line, "", 0, 0, 0, condition, kind};
  events.push_back(e);
}

std::vector<Event> RecordingSink::Of(Event::Kind kind) const {
  std::vector<Event> out;
  std::copy_if(events.begin(), events.end(), std::back_inserter(out),
               [kind](const Event& e) { return e.kind == kind; });
  return out;
}

std::size_t RecordingSink::Count(Event::Kind kind) const { return Of(kind).size(); }

void ExpectOneFrame(const std::vector<Event>& events, const char* function, const char* file) {
  // Stops only this function, before events[1] could be read out of range; the calling test goes
  // on.
  ASSERT_EQ(events.size(), 2U);
  const Event& entry = events[0];
  EXPECT_EQ(entry.kind, Event::Trace);
  EXPECT_EQ(entry.function, function);
  EXPECT_EQ(entry.file, file);
  EXPECT_EQ(entry.level, 3U);
  EXPECT_EQ(entry.category, 1);
  EXPECT_EQ(entry.component, 0x40);
  EXPECT_EQ(entry.message, " >entry");
  const Event& exit = events[1];
  EXPECT_EQ(exit.kind, Event::Exit);
  EXPECT_EQ(exit.function, function);
  EXPECT_EQ(exit.file, file);
  // The exit carries the line where the guard was set up, not the line where the scope ended.
  EXPECT_EQ(exit.line, entry.line);
}

std::string RoadLine(const Event& e) {
  switch (e.kind) {
    case Event::Trace:
      // Category 1 marks a frame's entry; a trace of another category is a detail inside a frame
      // and shows its message.
      if (e.category == 1) return "> " + e.file + " " + e.function;
      return "= " + e.file + " " + e.function + ": " + e.message;
    case Event::Exit:
      return "< " + e.file + " " + e.function;
    case Event::Report:
      return "! " + e.file + " " + e.message;
  }
  return "?";
}

std::vector<std::string> Road(const std::vector<Event>& events) {
  std::vector<std::string> out;
  for (const Event& e : events) out.push_back(RoadLine(e));
  return out;
}

void ExpectFramesNest(const std::vector<Event>& events) {
  // A stack of entries not yet closed, pointing into the caller's list. Entering A, then B, must
  // be followed by the exit of B and then of A; an exit of A while B is open fails the comparisons
  // below.
  std::vector<const Event*> open;
  for (const Event& e : events) {
    if (e.kind == Event::Trace && e.category == 1) {
      open.push_back(&e);
    } else if (e.kind == Event::Exit) {
      // Must end the check here, because back() on an empty vector is undefined.
      ASSERT_FALSE(open.empty()) << "an exit without its entry: " << RoadLine(e);
      const Event& entry = *open.back();
      EXPECT_EQ(e.file, entry.file);
      EXPECT_EQ(e.line, entry.line);
      EXPECT_EQ(e.function, entry.function);
      open.pop_back();
    }
  }
  EXPECT_TRUE(open.empty()) << open.size() << " frames left open";
}

void ExpectOidLengthReports(const std::vector<Event>& reports, std::size_t n) {
  ASSERT_EQ(reports.size(), n);
  for (const Event& e : reports) {
    EXPECT_EQ(e.kind, Event::Report);
    EXPECT_EQ(e.report, TavReportKind::Assert);
    EXPECT_EQ(e.message, "actLen == sizeof(oid._data)");
    EXPECT_EQ(e.file, "src/tavkoid");
    EXPECT_NE(e.line, 0U);
  }
}

#ifdef TAVKERNN_REP_COUNTS
std::int64_t RepLeakCheck::Allocated() const {
  return static_cast<std::int64_t>(tavkRepCounts().allocated - _start.allocated);
}

// Reps that existed before the check count too when they are freed, so Live can go below zero:
// freeing 6 older Reps with none allocated gives -6.
std::int64_t RepLeakCheck::Freed() const {
  return static_cast<std::int64_t>(tavkRepCounts().freed - _start.freed);
}
#endif

Wire& Wire::Num(std::uint32_t v) {
  bytes.push_back('N');
  Word(v);
  return *this;
}

// A null pointer gives the single byte Z, while "" gives S and four zero bytes.
Wire& Wire::Str(const char* s) { return s == nullptr ? Null() : Counted('S', s); }
Wire& Wire::Str(const std::string& s) { return Counted('S', s); }

Wire& Wire::Null() {
  bytes.push_back('Z');
  return *this;
}

Wire& Wire::Block(const std::string& b) { return Counted('B', b); }

Wire& Wire::Path(const char* name, const char* group, std::uint32_t type) {
  return Str(name).Str(group).Num(type).Num(0).Num(0).Num(0);
}

Wire& Wire::Key(const char* name, const std::string& atid, std::int32_t number, std::int32_t block,
                const std::string& oid1, const std::string& oid2, std::int32_t kind) {
  // The casts keep the bits of negative numbers: -5 becomes 4294967291 and goes out as FB FF FF
  // FF.
  return Str(name)
      .Block(atid)
      .Num(static_cast<std::uint32_t>(number))
      .Num(static_cast<std::uint32_t>(block))
      .Block(oid1)
      .Block(oid2)
      .Num(static_cast<std::uint32_t>(kind));
}

void Wire::Word(std::uint32_t v) {
  // Shifting puts the low byte first whatever the byte order of the host: 300 becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

Wire& Wire::Counted(char tag, const std::string& s) {
  bytes.push_back(static_cast<unsigned char>(tag));
  // The length is that of the string as given, zero bytes included, and is not checked. This lets
  // a test send an OID block of 8 or 20 bytes.
  Word(static_cast<std::uint32_t>(s.size()));
  bytes.insert(bytes.end(), s.begin(), s.end());
  return *this;
}

}  // namespace tavtest
