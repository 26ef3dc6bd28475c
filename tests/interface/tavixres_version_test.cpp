// The version macros of tavixres_version.h: they agree with each other, with
// the project's version (which the CMake package carries) and with the
// identification text.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "tavixres.h"

#ifndef TAVIXRES_PROJECT_VERSION
#error "the build defines TAVIXRES_PROJECT_VERSION, the project's version"
#endif

namespace {

// The text macro and the three number macros must change together: with numbers 1, 2 and 3 the
// text has to be "1.2.3".
TEST(Version, TheStringIsTheThreeNumbers) {
  const std::string joined = std::to_string(TAVIXRES_VERSION_MAJOR) + "." +
                             std::to_string(TAVIXRES_VERSION_MINOR) + "." +
                             std::to_string(TAVIXRES_VERSION_PATCH);
  EXPECT_EQ(joined, TAVIXRES_VERSION);
}

// The right-hand side comes from the build, so raising the version in only one of the two places
// fails here.
TEST(Version, IsTheProjectsVersion) { EXPECT_STREQ(TAVIXRES_VERSION, TAVIXRES_PROJECT_VERSION); }

TEST(Version, TheMacrosAreConstantExpressions) {
  static_assert(TAVIXRES_VERSION_MAJOR >= 1, "a released major");
  static_assert(TAVIXRES_VERSION_MINOR >= 0 && TAVIXRES_VERSION_PATCH >= 0, "numbers");
  // The size counts the terminating zero: the shortest text of three numbers, such as "1.0.0",
  // takes 6 bytes.
  static_assert(sizeof(TAVIXRES_VERSION) > 5, "a string literal");
}

TEST(Version, TheIdentificationTextNamesIt) {
  const std::string text = tavixresIdentification;
  const std::string expected = std::string("@(#)tavixres ") + TAVIXRES_VERSION + " - ";
  // Only the beginning is compared, up to the dash after the version; the text behind it varies
  // with the build and is left to the next test.
  EXPECT_EQ(text.substr(0, expected.size()), expected) << text;
}

TEST(Version, TheIdentificationTextEndsWithTheBuildTime) {
  const std::regex form(
      "@\\(#\\)tavixres [0-9]+\\.[0-9]+\\.[0-9]+ - Staff resolution value records - driver "
      "[0-9]+ service pack [0-9]+ - built [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
      "UTC");
  // regex_match must cover the whole text, so anything after "UTC" fails. The pattern fixes the
  // number of digits in the build time, not their values.
  EXPECT_TRUE(std::regex_match(tavixresIdentification, form)) << tavixresIdentification;
}

}  // namespace
