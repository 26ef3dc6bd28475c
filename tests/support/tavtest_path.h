// The organisation path's tests share these: a path's six fields as one
// comparable value, and the entity members that no path operation may touch.
#ifndef TAVTEST_PATH_H
#define TAVTEST_PATH_H

#include <cstdint>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "tavppath.h"
#include "tavtest_values.h"

namespace tavtest_path {

// The six fields of a path, strings as text ("<null>" for null).
using Fields =
    std::tuple<std::string, std::string, std::int32_t, std::int32_t, std::int32_t, std::uint32_t>;

inline Fields FieldsOf(const TavPath& p) {
  using tavtest::Text;
  return Fields(Text(p.name), Text(p.systemGroup), p.type, p.link, p.closureType, p.memberID);
}

// Gives the entity members that no path operation may touch values of their
// own, each string with a Rep of its own.
inline void FillOthers(TavEntity& e) {
  using tavtest::Str;
  e.timeStamp.epoch = 11;
  e.timeStamp.ticks = 12;
  e.auxText = Str("aux");
  e.systemID.system = Str("system");
  e.systemID.node = Str("node");
  e.serverID.number = 13;
  e.serverID.name = Str("server");
  e.peaID.number = 14;
  e.peaID.host = Str("pea host");
}

inline void ExpectOthersFilled(const TavEntity& e) {
  using tavtest::Text;
  EXPECT_EQ(e.timeStamp.epoch, 11);
  EXPECT_EQ(e.timeStamp.ticks, 12);
  EXPECT_EQ(Text(e.auxText), "aux");
  EXPECT_EQ(Text(e.systemID.system), "system");
  EXPECT_EQ(Text(e.systemID.node), "node");
  EXPECT_EQ(e.serverID.number, 13);
  EXPECT_EQ(Text(e.serverID.name), "server");
  EXPECT_EQ(e.peaID.number, 14);
  EXPECT_EQ(Text(e.peaID.host), "pea host");
}

inline void ExpectOthersAsConstructed(const TavEntity& e) {
  EXPECT_EQ(e.timeStamp.epoch, 0);
  EXPECT_EQ(e.timeStamp.ticks, 0);
  EXPECT_TRUE(e.auxText.IsNull());
  EXPECT_TRUE(e.systemID.system.IsNull());
  EXPECT_TRUE(e.systemID.node.IsNull());
  EXPECT_EQ(e.serverID.number, 0);
  EXPECT_TRUE(e.serverID.name.IsNull());
  EXPECT_EQ(e.peaID.number, 0);
  EXPECT_TRUE(e.peaID.host.IsNull());
}

}  // namespace tavtest_path

#endif  // TAVTEST_PATH_H
