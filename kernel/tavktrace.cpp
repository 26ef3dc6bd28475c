// The kernel's trace settings, sinks, trace call, guard exit and reporters.
#include "tavktrace.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tavkernn.h"

bool TavTrace::_On = false;
std::uint32_t TavTrace::_Level = 0;
std::uint32_t TavTrace::_Categories = 0;
std::uint32_t TavTrace::_Components = 0;

namespace {

// Null while the default sink, which writes to stderr, is in place.
std::atomic<TavKernelSink*> g_sink{nullptr};

const char* KindName(TavReportKind kind) {
  switch (kind) {
    case TavReportKind::Require:
      return "requirement";
    case TavReportKind::Assert:
      return "assertion";
    case TavReportKind::Invariant:
      return "invariant";
  }
  return "check";
}

void Report(TavReportKind kind, const char* condition, const char* file, unsigned long line) {
  if (TavKernelSink* sink = g_sink.load(std::memory_order_acquire)) {
    sink->Report(kind, condition, file, line);
    return;
  }
  std::fprintf(stderr, "tavk: %s failed: %s (%s:%lu)\n", KindName(kind), condition, file, line);
}

// The gate of an entry report, as the guard's own level and component see it.
bool EntryGateOpen(unsigned long level, int component) {
  return static_cast<std::int32_t>(TavTrace::_Level) >= static_cast<std::int32_t>(level) &&
         (TavTrace::_Components & static_cast<std::uint32_t>(component)) != 0 &&
         (TavTrace::_Categories & 0x01U) != 0 && TavTrace::_On;
}

// TAVK_TRACE: comma-separated items, each "on", "off", "level=N",
// "categories=N" or "components=N" (N decimal or 0x-hexadecimal, 32 bits).
// Any valid value but "off" switches tracing on; unnamed settings trace all.
bool ParseNumber(const std::string& digits, std::uint32_t& out) {
  // Digits only: strtoull alone would skip blanks, take a sign and read a
  // leading 0 as octal.
  const bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (digits.empty() || digits.find_first_not_of(allowed, hex ? 2 : 0) != std::string::npos) {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(digits.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
  if (errno != 0 || *end != '\0' || v > UINT32_MAX) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

bool ParseSettings(const char* text, bool& on, std::uint32_t& level, std::uint32_t& categories,
                   std::uint32_t& components) {
  on = true;
  level = 0x7fffffff;
  categories = UINT32_MAX;
  components = UINT32_MAX;
  const char* p = text;
  for (;;) {
    const char* comma = std::strchr(p, ',');
    const std::size_t len = comma == nullptr ? std::strlen(p) : static_cast<std::size_t>(comma - p);
    const std::string item(p, len);
    const std::size_t eq = item.find('=');
    const std::string key = item.substr(0, eq);
    bool ok = true;
    if (eq == std::string::npos) {
      if (item == "on") {
        on = true;
      } else if (item == "off") {
        on = false;
      } else {
        ok = false;
      }
    } else if (key == "level") {
      ok = ParseNumber(item.substr(eq + 1), level);
    } else if (key == "categories") {
      ok = ParseNumber(item.substr(eq + 1), categories);
    } else if (key == "components") {
      ok = ParseNumber(item.substr(eq + 1), components);
    } else {
      ok = false;
    }
    if (!ok) return false;
    if (comma == nullptr) return true;
    p = comma + 1;
  }
}

// The setting as the warning echoes it: a byte outside printable ASCII as
// \xNN and a backslash as \\, so that whatever the environment holds, the
// warning stays one line and sends no control sequence to a terminal. At
// most kShown bytes are echoed, into a fixed buffer: nothing is allocated
// while the kernel loads.
constexpr std::size_t kShown = 64;
struct Echo {
  char text[kShown * 4 + 1];
};

Echo Echoed(const char* value) {
  static const char kHex[] = "0123456789abcdef";
  Echo echo{};
  char* out = echo.text;
  for (std::size_t i = 0; i < kShown && value[i] != '\0'; ++i) {
    const auto byte = static_cast<unsigned char>(value[i]);
    if (byte == '\\') {
      *out++ = '\\';
      *out++ = '\\';
    } else if (byte < 0x20 || byte > 0x7e) {
      *out++ = '\\';
      *out++ = 'x';
      *out++ = kHex[byte >> 4];
      *out++ = kHex[byte & 0xf];
    } else {
      *out++ = static_cast<char>(byte);
    }
  }
  return echo;
}

// Read once, when the kernel is loaded.
const bool g_settingsRead = [] {
  const char* text = std::getenv("TAVK_TRACE");
  if (text == nullptr || *text == '\0') return true;
  bool on = false;
  std::uint32_t level = 0, categories = 0, components = 0;
  if (!ParseSettings(text, on, level, categories, components)) {
    const std::size_t length = std::strlen(text);
    char more[48] = "\"";
    if (length > kShown) std::snprintf(more, sizeof more, "\xe2\x80\xa6\" (%zu bytes)", length);
    std::fprintf(stderr,
                 "tavk: TAVK_TRACE=\"%s%s is not understood (expected items such as "
                 "on,level=3,categories=0x41,components=0x40); tracing stays off\n",
                 Echoed(text).text, more);
    return false;
  }
  TavTrace::_On = on;
  TavTrace::_Level = level;
  TavTrace::_Categories = categories;
  TavTrace::_Components = components;
  return true;
}();

}  // namespace

void TavTrace::Trace(const char* file, unsigned long line, const char* function,
                     unsigned long level, int category, int component, std::ostrstream& message) {
  const char* text = message.str();
  // str() freezes the buffer; unfreeze it so that the caller's stream frees it.
  message.freeze(false);
  if (TavKernelSink* sink = g_sink.load(std::memory_order_acquire)) {
    sink->Trace(file, line, function, level, category, component, text);
    return;
  }
  std::fprintf(stderr, "tavk: %s:%lu %s [level %lu, category 0x%x, component 0x%x]%s\n", file, line,
               function, level, static_cast<unsigned>(category), static_cast<unsigned>(component),
               text);
}

TavTrace::TavCtrFlow::~TavCtrFlow() {
  if (TavKernelSink* sink = g_sink.load(std::memory_order_acquire)) {
    sink->FrameExit(_file, _line, _function);
  } else if (EntryGateOpen(_level, _component)) {
    std::fprintf(stderr, "tavk: %s:%lu %s <exit\n", _file, _line, _function);
  }
}

TavKernelSink::~TavKernelSink() = default;

TavKernelSink* tavkSetSink(TavKernelSink* sink) noexcept {
  return g_sink.exchange(sink, std::memory_order_acq_rel);
}

TavContractError::TavContractError(const char* condition, const char* file, unsigned long line)
    : std::logic_error(std::string(file) + ":" + std::to_string(line) +
                       ": requirement failed: " + condition),
      _condition(condition),
      _file(file),
      _line(line) {}

TavContractError::~TavContractError() = default;

void tavkRequire(const char* condition, const char* file, unsigned long line) {
  Report(TavReportKind::Require, condition, file, line);
  throw TavContractError(condition, file, line);
}

void tavkAssert(const char* condition, const char* file, unsigned long line) {
  Report(TavReportKind::Assert, condition, file, line);
}

void tavkInvariant(const char* condition, const char* file, unsigned long line) {
  Report(TavReportKind::Invariant, condition, file, line);
}
