// The activity key's tests share these: the bytes of its three OIDs, a full
// key, and its seven members as one comparable, printable value.
#ifndef TAVTEST_ACTIVITY_KEY_H
#define TAVTEST_ACTIVITY_KEY_H

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "tavpactk.h"
#include "tavtest_values.h"

namespace tavtest_activity_key {

inline const std::string kAtidBytes = "ATID-oid-bytes!!";
inline const std::string kOid1Bytes =
    std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) + "biid-one";
inline const std::string kOid2Bytes = std::string(15, '\0') + "\xff";  // only the last byte set

// The seven members of a key, comparable and printable.
struct Fields {
  std::string name;  // Text(): "<null>" for the null string
  bool nameNull;
  std::string atidOid;
  std::int32_t number;
  std::int32_t block;
  std::string oid1;
  std::string oid2;
  std::int32_t kind;

  bool operator==(const Fields& o) const {
    return name == o.name && nameNull == o.nameNull && atidOid == o.atidOid && number == o.number &&
           block == o.block && oid1 == o.oid1 && oid2 == o.oid2 && kind == o.kind;
  }
};

inline std::ostream& operator<<(std::ostream& os, const Fields& f) {
  return os << "{name " << (f.nameNull ? "null" : "\"" + f.name + "\"") << ", atid.oid "
            << testing::PrintToString(f.atidOid) << ", number " << f.number << ", block " << f.block
            << ", oid1 " << testing::PrintToString(f.oid1) << ", oid2 "
            << testing::PrintToString(f.oid2) << ", kind " << f.kind << "}";
}

inline Fields FieldsOf(const TavActivityKey& key) {
  using tavtest::OidBytes;
  return {tavtest::Text(key.fullName),
          key.fullName.IsNull(),
          OidBytes(key.atid.oid),
          key.atid.number,
          key.block,
          OidBytes(key.biid.oid1),
          OidBytes(key.biid.oid2),
          static_cast<std::int32_t>(key.kind)};
}

inline TavActivityKey FullKey() {
  return tavtest::Key("Approve order", kAtidBytes, 7, 42, kOid1Bytes, kOid2Bytes, 3);
}

inline const std::string kZeroOid(16, '\0');

}  // namespace tavtest_activity_key

#endif  // TAVTEST_ACTIVITY_KEY_H
