// TavResolvedPerson, seen through the stand-in kernel's sink: neither its
// ordering nor its text form is traced.
#include <gtest/gtest.h>

#include "tavpresp.h"
#include "tavtest.h"

namespace {

TEST(ResolvedPersonTextOnStandin, NeitherOperationIsTraced) {
  tavtest::RecordingSink sink;
  auto trace = tavtest::ScopedTrace::All();
  TavResolvedPerson a, b;
  a.name = tavtest::Str("a");
  a.assignReason = 1;
  b.assignReason = 2;
  EXPECT_FALSE(a < b);
  tavtest::Dump(a);
  tavtest::Dump(b);
  EXPECT_TRUE(sink.events.empty());
}

}  // namespace
