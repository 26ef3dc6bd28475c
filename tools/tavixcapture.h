// Internal helpers of tavixcli: the items of a capture and the record layout
// they follow, and the JSON form of a record.
#ifndef TAVIXCAPTURE_H
#define TAVIXCAPTURE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class TavXlateAssignmentData;

namespace tavixcli {

/// Bytes of an identifier (an OID) on the wire and in the record.
inline constexpr std::size_t kOidSize = 16;

/// One item of a TavStream as it sits in the bytes.
struct RawItem {
  std::size_t offset = 0;  ///< where its tag is
  unsigned char tag = 0;   ///< 'N', 'S', 'Z' or 'B'
  std::uint32_t word = 0;  ///< a number's 32 bits, or a string's or block's length
  std::size_t size = 0;    ///< bytes of the whole item, tag included
};

/// Reads the item at `pos`. Returns false when there is no whole item there,
/// with `problem` telling what was found instead (an unknown tag, too few
/// bytes, the end of the capture).
bool ReadRawItem(const std::vector<unsigned char>& bytes, std::size_t pos, RawItem& item,
                 std::string& problem);

/// How a number field is meant, for listing it.
enum class NumberForm { Signed, Unsigned };

/// Where and why a capture does not follow the record layout.
struct Fault {
  std::size_t offset = 0;  ///< the item that failed
  std::string field;       ///< the member path it was to be read into
  std::string problem;
};

/// Called for each item of a record with the member path it belongs to.
using FieldVisitor =
    std::function<void(const RawItem& item, const std::string& field, NumberForm form)>;

/// Checks that the items from `start` on make one whole record of the layout
/// the record's stream operators write, and that the library can read it back
/// without loss: strings are string or null-string items, OIDs 16-byte
/// blocks, levels fit in 16 bits. Returns true with `end` at the record's end,
/// or false with `fault`. Never allocates by a count read from the bytes.
bool WalkRecord(const std::vector<unsigned char>& bytes, std::size_t start, std::size_t& end,
                Fault& fault, const FieldVisitor& visit = nullptr);

/// The one-line message of a capture fault: "tavix: NAME: record #R at byte
/// B: FIELD: PROBLEM".
std::string CaptureMessage(const std::string& name, std::size_t record, const Fault& fault);

/// The JSON form of a record, members in declaration order.
nlohmann::ordered_json RecordToJson(const TavXlateAssignmentData& record);

/// Fills `record` (a new one) from its JSON form. Returns false with the
/// member path and the problem when `json` is not a record's JSON form.
bool RecordFromJson(const nlohmann::ordered_json& json, TavXlateAssignmentData& record,
                    std::string& field, std::string& problem);

/// `n` bytes at `p` as lower-case hexadecimal, two digits a byte.
std::string HexBytes(const unsigned char* p, std::size_t n);

/// Whether `bytes` are well-formed UTF-8 (no overlong forms, no surrogates,
/// nothing past U+10FFFF).
bool IsUtf8(const std::string& bytes);

}  // namespace tavixcli

#endif  // TAVIXCAPTURE_H
