#include "tavtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tavtest {

TavString Str(const char* text) {
  TavString s;
  s = text;
  return s;
}

TavString Bytes(const std::string& bytes) {
  // Through the stream: the only way in for a text with zero bytes inside.
  TavStream in = Wire().Str(bytes).Stream();
  TavString s;
  in.Get(s);
  return s;
}

std::string Text(const TavString& s) {
  if (s.IsNull()) return "<null>";
  return std::string(s.C_str(), s.Length());
}

TavOID Oid(const std::string& bytes) {
  std::string sixteen = bytes.substr(0, 16);
  sixteen.resize(16, '\0');
  TavStream stream;
  stream.PutVarOpaque(sixteen.data(), 16);
  TavOID oid;
  stream >> oid;
  return oid;
}

TavOID OidFill(unsigned char byte) { return Oid(std::string(16, static_cast<char>(byte))); }

std::string OidBytes(const TavOID& oid) {
  TavStream stream;
  stream << oid;
  const auto& b = stream.Bytes();
  return std::string(b.end() - 16, b.end());
}

RecordingSink::RecordingSink() : _previous(tavkSetSink(this)) {}
RecordingSink::~RecordingSink() { tavkSetSink(_previous); }

void RecordingSink::Trace(const char* file, unsigned long line, const char* function,
                          unsigned long level, int category, int component, const char* message) {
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
  EXPECT_EQ(exit.line, entry.line);
}

std::string RoadLine(const Event& e) {
  switch (e.kind) {
    case Event::Trace:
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
  std::vector<const Event*> open;
  for (const Event& e : events) {
    if (e.kind == Event::Trace && e.category == 1) {
      open.push_back(&e);
    } else if (e.kind == Event::Exit) {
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

ScopedTrace::ScopedTrace(bool on, std::uint32_t level, std::uint32_t categories,
                         std::uint32_t components)
    : _on(TavTrace::_On),
      _level(TavTrace::_Level),
      _categories(TavTrace::_Categories),
      _components(TavTrace::_Components) {
  TavTrace::_On = on;
  TavTrace::_Level = level;
  TavTrace::_Categories = categories;
  TavTrace::_Components = components;
}

ScopedTrace::ScopedTrace(ScopedTrace&& other) noexcept
    : _on(other._on),
      _level(other._level),
      _categories(other._categories),
      _components(other._components) {
  other._active = false;
}

ScopedTrace::~ScopedTrace() {
  if (!_active) return;
  TavTrace::_On = _on;
  TavTrace::_Level = _level;
  TavTrace::_Categories = _categories;
  TavTrace::_Components = _components;
}

std::int64_t RepLeakCheck::Allocated() const {
  return static_cast<std::int64_t>(tavkRepCounts().allocated - _start.allocated);
}

std::int64_t RepLeakCheck::Freed() const {
  return static_cast<std::int64_t>(tavkRepCounts().freed - _start.freed);
}

Wire& Wire::Num(std::uint32_t v) {
  bytes.push_back('N');
  Word(v);
  return *this;
}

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
  return Str(name)
      .Block(atid)
      .Num(static_cast<std::uint32_t>(number))
      .Num(static_cast<std::uint32_t>(block))
      .Block(oid1)
      .Block(oid2)
      .Num(static_cast<std::uint32_t>(kind));
}

void Wire::Word(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

Wire& Wire::Counted(char tag, const std::string& s) {
  bytes.push_back(static_cast<unsigned char>(tag));
  Word(static_cast<std::uint32_t>(s.size()));
  bytes.insert(bytes.end(), s.begin(), s.end());
  return *this;
}

TavActivityKey Key(const char* name, const std::string& atid, std::int32_t number,
                   std::int32_t block, const std::string& oid1, const std::string& oid2,
                   std::int32_t kind) {
  TavActivityKey key;
  key.fullName = Str(name);
  key.atid.oid = Oid(atid);
  key.atid.number = number;
  key.block = block;
  key.biid.oid1 = Oid(oid1);
  key.biid.oid2 = Oid(oid2);
  key.kind = static_cast<TavActImplKind::Type>(kind);
  return key;
}

TavPath Path(const char* name, const char* group, std::int32_t type, std::int32_t link,
             std::int32_t closure, std::uint32_t member) {
  return TavPath(Str(name), Str(group), static_cast<TavEntityType::Type>(type),
                 static_cast<TavLinkType::Type>(link), static_cast<TavClosure::Type>(closure),
                 member);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string PathFields(const TavPath& p) {
  return Text(p.Name()) + "|" + Text(p.SystemGroup()) + "|" + std::to_string(p.Type()) + "|" +
         std::to_string(p.Link()) + "|" + std::to_string(p.ClosureType()) + "|" +
         std::to_string(p.MemberID());
}

std::string DataPath(const std::string& name) {
  const char* dir = std::getenv("TAVIXRES_TEST_DATA");
  return std::string(dir == nullptr ? "tests/data" : dir) + "/" + name;
}

std::string SourceLine(const std::string& file, unsigned long line) {
  std::ifstream in(std::string(TAVIXRES_SOURCE_DIR) + "/" + file);
  std::string text;
  for (unsigned long i = 0; i < line && std::getline(in, text); ++i) {
  }
  return text;
}

std::vector<unsigned char> ReadDataFile(const std::string& name) {
  std::ifstream in(DataPath(name), std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + DataPath(name));
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tavtest
