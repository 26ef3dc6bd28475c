// The text dumps' oracle, shared by their tests: each piece of a dump
// inserted on its own, in the frames the dump opens; stream buffers that take
// only so much; records and stream states drawn at random; and the run that
// compares a dump with the oracle. It holds to the kernel's interface.
#ifndef TAVTEST_TEXT_H
#define TAVTEST_TEXT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <locale>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tavixass.h"
#include "tavktrace.h"  // std::ostrstream too
#include "tavtest_values.h"

namespace tavtest_text {

using tavtest::Bytes;
using tavtest::Key;

// ---- The oracle: each piece inserted on its own -----------------------------

// A record's frame as its dump opens it: the guard, and the entry reported
// when the entry gate is open (level, as signed, at least 3, component 0x40,
// category 1, tracing on). A kernel's sink sees what it sees of the dump.
class OracleFrame {
 public:
  explicit OracleFrame(const char* file) : _guard(file, 0, kFunction, 3, 0x40) {
    if (static_cast<std::int32_t>(TavTrace::Level()) >= 3 && (TavTrace::Components() & 0x40) != 0 &&
        (TavTrace::Categories() & 0x01) != 0 && TavTrace::On()) {
      std::ostrstream message;
      message << " >entry" << std::ends;
      TavTrace::Trace(file, 0, kFunction, 3, 0x01, 0x40, message);
    }
  }

 private:
  static constexpr const char* kFunction = "operator`<<'";
  const TavTrace::TavCtrFlow _guard;
};

inline void OracleAtid(std::ostream& os, const TavATID& id) { os << id.oid << ',' << id.number; }
inline void OracleBiid(std::ostream& os, const TavBIID& id) { os << id.oid1 << ',' << id.oid2; }

inline void OraclePath(std::ostream& os, const TavPath& path) {
  const OracleFrame frame("src/tavppath");
  os << "with name " << path.Name() << ", system group: " << path.SystemGroup()
     << ", type: " << static_cast<int>(path.Type()) << ", link: " << static_cast<int>(path.Link())
     << ", closure type: " << static_cast<int>(path.ClosureType())
     << ", member ID: " << static_cast<unsigned long>(path.MemberID());
}

inline void OracleKey(std::ostream& os, const TavActivityKey& key) {
  const OracleFrame frame("src/tavpactk");
  os << "with name: " << key.fullName << ", atid: ";
  OracleAtid(os, key.atid);
  os << ", block#: " << key.block << ", biid: ";
  OracleBiid(os, key.biid);
  os << ", kind: " << static_cast<int>(key.kind);
}

inline void OracleRecord(std::ostream& os, const TavXlateAssignmentData& record) {
  const OracleFrame frame("src/tavixass");
  const TavResolutionData& data = record.resolutionData;
  os << "with qtype: " << std::setw(8) << std::setfill('0') << std::hex << data.qType << std::dec
     << ", vector size of paths: " << data.paths.size();
  for (std::size_t i = 0; i < data.paths.size(); ++i) {
    os << ", path #" << i + 1 << ": ";
    OraclePath(os, data.paths[i]);
  }
  os << ", lower level: " << data.lowerLevel << ", upper level: " << data.upperLevel
     << ", lower level member: " << data.lowerLevelMember
     << ", upper level member: " << data.upperLevelMember;
  if (!record.activityKey.IsNull()) {
    os << ", activity: ";
    OracleKey(os, record.activityKey);
  }
}

// ---- Stream buffers that take only so much ------------------------------------

// Takes `limit` bytes through a small put area, then refuses (or throws on)
// every further byte.
class LimitedBuf : public std::streambuf {
 public:
  LimitedBuf(std::size_t limit, bool throws) : _limit(limit), _throws(throws) {
    setp(_area, _area + sizeof(_area));
  }
  std::string Taken() {
    Drain();
    return _taken;
  }

 protected:
  int_type overflow(int_type c) override {
    Drain();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (_taken.size() >= _limit) {
      if (_throws) throw std::runtime_error("the buffer is full");
      return traits_type::eof();
    }
    _taken += traits_type::to_char_type(c);
    return c;
  }

 private:
  // The put area holds no more than the limit leaves room for.
  void Drain() {
    _taken.append(pbase(), pptr());
    const std::size_t room = _taken.size() >= _limit ? 0 : _limit - _taken.size();
    setp(_area, _area + std::min(room, sizeof(_area)));
  }

  std::size_t _limit;
  bool _throws;
  std::string _taken;
  char _area[7] = {};
};

// Counts the flushes of the stream it serves: a tied stream is flushed before
// each insertion into the stream it is tied to.
class SyncCounter : public std::streambuf {
 public:
  int syncs = 0;

 protected:
  int sync() override {
    ++syncs;
    return 0;
  }
};

// A numpunct that groups digits in threes with '_'.
struct Grouped : std::numpunct<char> {
  char do_thousands_sep() const override { return '_'; }
  std::string do_grouping() const override { return "\3"; }
};

// ---- Random records and stream states -----------------------------------------

class Draw {
 public:
  explicit Draw(unsigned seed) : _rng(seed) {}

  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(_rng() % n); }
  std::int32_t Number() {
    switch (Below(4)) {
      case 0:
        return 0;
      case 1:
        return -static_cast<std::int32_t>(Below(100000));
      case 2:
        return static_cast<std::int32_t>(_rng());
      default:
        return static_cast<std::int32_t>(Below(1000));
    }
  }
  // Null, empty, short, long (beyond one buffered segment), or holding a zero.
  TavString String() {
    switch (Below(6)) {
      case 0:
        return TavString();
      case 1:
        return Bytes("");
      case 2:
        return Bytes(Chars(300 + Below(400)));
      case 3:
        return Bytes(Chars(Below(10)) + std::string(1, '\0') + Chars(Below(10)));
      default:
        return Bytes(Chars(Below(40)));
    }
  }
  std::string Chars(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + Below(26));
    return s;
  }
  std::string OidBytes() {
    std::string bytes(16, '\0');
    if (Below(4) != 0)
      for (char& b : bytes) b = static_cast<char>(Below(256));
    return bytes;
  }

  TavXlateAssignmentData Record() {
    TavXlateAssignmentData record;
    record.Reset();
    TavResolutionData& data = record.resolutionData;
    data.qType = static_cast<std::uint32_t>(Number());
    for (std::uint32_t i = Below(6); i > 0; --i) {
      data.AddPath(TavPath(String(), String(), static_cast<TavEntityType::Type>(Number()),
                           static_cast<TavLinkType::Type>(Number()),
                           static_cast<TavClosure::Type>(Number()),
                           static_cast<std::uint32_t>(Number())));
    }
    data.lowerLevel = static_cast<std::int16_t>(Number());
    data.upperLevel = static_cast<std::int16_t>(Number());
    data.lowerLevelMember = static_cast<std::uint32_t>(Number());
    data.upperLevelMember = static_cast<std::uint32_t>(Number());
    if (Below(4) != 0) {
      record.activityKey = Key("", OidBytes(), Number(), Number(), OidBytes(), OidBytes(),
                               Below(3) == 0 ? 0 : Number());
      record.activityKey.fullName = String();
    }
    return record;
  }

 private:
  std::mt19937 _rng;
};

inline constexpr int kStates = 16;

// Puts `os` into state number `which`; `tie` is a stream it may be tied to.
inline void SetState(std::ostream& os, int which, std::ostream& tie) {
  switch (which) {
    case 0:  // the common state: good, decimal, width 0, untied, classic
      break;
    case 1:
      os.setf(std::ios::hex, std::ios::basefield);
      break;
    case 2:
      os.setf(std::ios::oct | std::ios::showbase, std::ios::basefield | std::ios::showbase);
      break;
    case 3:
      os.setf(std::ios::hex | std::ios::uppercase, std::ios::basefield | std::ios::uppercase);
      break;
    case 4:
      os.setf(std::ios::showpos);
      break;
    case 5:
      os.width(12);
      os.fill('*');
      break;
    case 6:
      os.setf(std::ios::left, std::ios::adjustfield);
      os.width(5);
      break;
    case 7:
      os.tie(&tie);
      break;
    case 8:
      os.setf(std::ios::unitbuf);
      break;
    case 9:
      os.imbue(std::locale(std::locale::classic(), new Grouped));
      break;
    case 10:
      os.setstate(std::ios::failbit);
      break;
    case 11:
      os.setstate(std::ios::badbit);
      break;
    case 12:
      os.setstate(std::ios::eofbit);
      break;
    case 13:
      os.exceptions(std::ios::badbit);
      break;
    case 14:
      os.exceptions(std::ios::failbit | std::ios::badbit);
      break;
    case 15:
      os.unsetf(std::ios::skipws);
      os.setf(std::ios::boolalpha);
      break;
  }
}

/// The stream that DumpOn is dumping into, for a kernel's sink to write into;
/// null outside DumpOn.
inline std::ostream* g_dumped = nullptr;

class ScopedDumped {
 public:
  explicit ScopedDumped(std::ostream& os) { g_dumped = &os; }
  ~ScopedDumped() { g_dumped = nullptr; }
  ScopedDumped(const ScopedDumped&) = delete;
  ScopedDumped& operator=(const ScopedDumped&) = delete;
};

struct Outcome {
  std::string bytes;
  std::ios::iostate state;
  std::ios::fmtflags flags;
  std::streamsize width;
  char fill;
  std::string threw;  // what the dump threw: "", "failure" or "other"
  int tieFlushes;
};

// Runs `dump` on a stream in state `which` over a buffer that takes `limit`
// bytes (all when `limit` is npos), refusing or throwing past it.
template <class Dump>
Outcome DumpOn(int which, std::size_t limit, bool throws, Dump dump) {
  LimitedBuf buf(limit, throws);
  std::ostream os(&buf);
  SyncCounter tieBuf;
  std::ostream tie(&tieBuf);
  SetState(os, which, tie);
  const ScopedDumped dumped(os);
  Outcome out{};
  try {
    dump(os);
  } catch (const std::ios::failure&) {
    out.threw = "failure";
  } catch (const std::exception&) {
    out.threw = "other";
  }
  out.bytes = buf.Taken();
  out.state = os.rdstate();
  out.flags = os.flags();
  out.width = os.width();
  out.fill = os.fill();
  out.tieFlushes = tieBuf.syncs;
  return out;
}

inline void ExpectSame(const Outcome& got, const Outcome& want) {
  EXPECT_EQ(got.bytes, want.bytes);
  EXPECT_EQ(got.state, want.state);
  EXPECT_EQ(got.flags, want.flags);
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.fill, want.fill);
  EXPECT_EQ(got.threw, want.threw);
  EXPECT_EQ(got.tieFlushes, want.tieFlushes);
}

// Dumps of random records and their parts in random states against the
// oracle, on buffers that take all, or refuse or throw part-way.
inline void ExpectRandomDumpsAsTheInsertionsPieceByPiece() {
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  Draw draw(seed);
  for (int round = 0; round < 300; ++round) {
    const TavXlateAssignmentData record = draw.Record();
    const int which = static_cast<int>(draw.Below(kStates));
    // Every third run takes it all; the others stop somewhere in the dump.
    const std::size_t whole = DumpOn(which, std::string::npos, false, [&](std::ostream& os) {
                                OracleRecord(os, record);
                              }).bytes.size();
    const std::size_t limit =
        draw.Below(3) == 0 ? std::string::npos : draw.Below(static_cast<std::uint32_t>(whole) + 2);
    const bool throws = draw.Below(2) == 0;
    SCOPED_TRACE("round " + std::to_string(round) + ", state " + std::to_string(which) +
                 ", limit " + std::to_string(limit) + (throws ? ", throwing" : ", refusing"));
    ExpectSame(DumpOn(which, limit, throws, [&](std::ostream& os) { os << record; }),
               DumpOn(which, limit, throws, [&](std::ostream& os) { OracleRecord(os, record); }));
    if (!record.resolutionData.paths.empty()) {
      const TavPath& path = record.resolutionData.paths[0];
      ExpectSame(DumpOn(which, limit, throws, [&](std::ostream& os) { os << path; }),
                 DumpOn(which, limit, throws, [&](std::ostream& os) { OraclePath(os, path); }));
    }
    const TavActivityKey& key = record.activityKey;
    ExpectSame(DumpOn(which, limit, throws, [&](std::ostream& os) { os << key; }),
               DumpOn(which, limit, throws, [&](std::ostream& os) { OracleKey(os, key); }));
    ExpectSame(DumpOn(which, limit, throws, [&](std::ostream& os) { os << key.atid; }),
               DumpOn(which, limit, throws, [&](std::ostream& os) { OracleAtid(os, key.atid); }));
    ExpectSame(DumpOn(which, limit, throws, [&](std::ostream& os) { os << key.biid; }),
               DumpOn(which, limit, throws, [&](std::ostream& os) { OracleBiid(os, key.biid); }));
    if (testing::Test::HasFailure()) return;
  }
}

}  // namespace tavtest_text

#endif  // TAVTEST_TEXT_H
