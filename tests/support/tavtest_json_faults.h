// The broken fields of a record's JSON form, shared by the tests of the JSON
// library (what the error says and names) and of tavix (how the tool reports
// it): one table, so that the two cannot drift apart.
#ifndef TAVTEST_JSON_FAULTS_H
#define TAVTEST_JSON_FAULTS_H

namespace tavtest {

/// One broken field and the error it must give.
struct JsonFault {
  const char* from;     // replaced in the JSON of the record below
  const char* to;       // by this
  const char* field;    // the field the error names
  const char* message;  // a part of its message
};

// Every fault, each in the JSON of a record with query type 5, one path (name "n",
// system group "g", type Primary, member 3) and the activity name "act".
inline constexpr JsonFault kJsonFaults[] = {
    {"\"qType\":5", "\"qType\":4294967296", "resolutionData.qType",
     "resolutionData.qType: 4294967296 is out of range (0 to 4294967295)"},
    {"\"qType\":5", "\"qType\":-1", "resolutionData.qType",
     "resolutionData.qType: -1 is out of range"},
    {"\"qType\":5", "\"qType\":5.5", "resolutionData.qType",
     "resolutionData.qType: expected an integer from 0 to 4294967295, found the number 5.5"},
    {"\"qType\":5", "\"qType\":1e30", "resolutionData.qType",
     "resolutionData.qType: 1e30 is out of range"},
    {"\"qType\":5", "\"qType\":true", "resolutionData.qType",
     "resolutionData.qType: expected an integer from 0 to 4294967295, found a boolean"},
    {"\"qType\":5", "\"qType\":\"5\"", "resolutionData.qType", "found a string"},
    {"\"type\":11", "\"type\":2147483648", "resolutionData.paths[0].type",
     "resolutionData.paths[0].type: 2147483648 is out of range (-2147483648 to 2147483647)"},
    {"\"link\":0", "\"link\":-2147483649", "resolutionData.paths[0].link",
     "resolutionData.paths[0].link: -2147483649 is out of range"},
    {"\"upperLevel\":-1", "\"upperLevel\":-32769", "resolutionData.upperLevel",
     "resolutionData.upperLevel: -32769 is out of range (-32768 to 32767)"},
    {"\"memberID\":3", "\"memberID\":3,\"memberID\":3", "resolutionData.paths[0].memberID",
     "resolutionData.paths[0].memberID: duplicate field"},
    {"\"name\":\"n\"", "\"name\":{\"hex\":\"abc\"}", "resolutionData.paths[0].name.hex",
     "resolutionData.paths[0].name.hex: expected two hexadecimal digits per byte"},
    {"\"name\":\"n\"", "\"name\":{\"hex\":\"zz\"}", "resolutionData.paths[0].name.hex",
     "resolutionData.paths[0].name.hex: expected hexadecimal digits"},
    {"\"name\":\"n\"", "\"name\":{\"hex\":\"x0\"}", "resolutionData.paths[0].name.hex",
     "resolutionData.paths[0].name.hex: expected hexadecimal digits"},
    {"\"name\":\"n\"", "\"name\":{\"hex\":\"aFg0\"}", "resolutionData.paths[0].name.hex",
     "resolutionData.paths[0].name.hex: expected hexadecimal digits, found a character other "
     "than 0-9, a-f, A-F at digit 3"},
    {"\"name\":\"n\"", "\"name\":{\"hex\":\"\",\"text\":\"\"}", "resolutionData.paths[0].name.text",
     "resolutionData.paths[0].name.text: unknown field"},
    {"\"name\":\"n\"", "\"name\":7", "resolutionData.paths[0].name",
     "resolutionData.paths[0].name: expected a string, null or {\"hex\": ...}, found the number 7"},
    {"\"systemGroup\":\"g\",", "", "resolutionData.paths[0].systemGroup",
     "resolutionData.paths[0].systemGroup: missing field"},
    {"\"paths\":[", "\"paths\":[3,", "resolutionData.paths[0]",
     "resolutionData.paths[0]: expected an object, found the number 3"},
    {"\"activityKey\":{", "\"strings\":[],\"activityKey\":{", "strings",
     "strings: unknown field (expected resolutionData, activityKey)"},
    {"\"kind\":0", "\"kind\":0,\"strings\":[]", "activityKey.strings",
     "activityKey.strings: unknown field (expected fullName, atid, block, biid, kind)"},
    {"\"oid1\":\"00000000000000000000000000000000\"",
     "\"oid1\":\"0000000000000000000000000000000g\"", "activityKey.biid.oid1",
     "activityKey.biid.oid1: expected 32 hexadecimal digits"},
    {"\"oid2\":\"00000000000000000000000000000000\"",
     "\"oid2\":\"x0000000000000000000000000000000\"", "activityKey.biid.oid2",
     "activityKey.biid.oid2: expected 32 hexadecimal digits"},
    {"\"oid1\":\"00000000000000000000000000000000\"", "\"oid1\":\"\\n\"", "activityKey.biid.oid1",
     "activityKey.biid.oid1: expected 32 hexadecimal digits, found \"\\x0a\""},
    {"\"oid1\":\"00000000000000000000000000000000\"", "\"oid1\":\"\\u00e9\\u009b\\\\\"",
     "activityKey.biid.oid1",
     "activityKey.biid.oid1: expected 32 hexadecimal digits, found \"\xc3\xa9\\xc2\\x9b\\\\\""},
    {"\"biid\":{", "\"biid\":{\"oid3\":\"\",", "activityKey.biid.oid3",
     "activityKey.biid.oid3: unknown field"},
    {"\"block\":0", "\"block\":0,\"block\":1", "activityKey.block",
     "activityKey.block: duplicate field"},
    {"\"block\":0", "\"block\":0,\"a\\nb\":1,\"a\\nb\":1", "activityKey.\"a\\x0ab\"",
     "activityKey.\"a\\x0ab\": unknown field"},
    {"\"kind\":0", "\"kind\":0,\"\\n\\u00e9\":1", "activityKey.\"\\x0a\xc3\xa9\"",
     "activityKey.\"\\x0a\xc3\xa9\": unknown field"},
    {"\"kind\":0", "\"kind\":0,\"k\\u0000ey\":1", "activityKey.\"k\\x00ey\"",
     "activityKey.\"k\\x00ey\": unknown field"},
};

}  // namespace tavtest

#endif  // TAVTEST_JSON_FAULTS_H
