#include "platform/local_date.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/support/fake_clock.h"

namespace {

using kdw::test::ScopedTimeZone;

TEST(FormatLocalDate, EightDigitsOfTheLocalDate) {
  ScopedTimeZone utc("UTC0");
  EXPECT_EQ(FormatLocalDate(1710460800), "20240315");      // 2024-03-15 00:00:00
  EXPECT_EQ(FormatLocalDate(1710460800 - 1), "20240314");  // one second before
  EXPECT_EQ(FormatLocalDate(0), "19700101");
  EXPECT_EQ(FormatLocalDate(951782400), "20000229");       // leap day
}

TEST(FormatLocalDate, UsesTheLocalZoneNotUtc) {
  // 2024-03-14 23:30 UTC is already the 15th nine hours east of Greenwich.
  ScopedTimeZone east("KST-9");
  EXPECT_EQ(FormatLocalDate(1710460800 - 1800), "20240315");
}

TEST(FormatLocalDate, UnconvertibleTimeGivesTheEmptyString) {
  ScopedTimeZone utc("UTC0");
  EXPECT_EQ(FormatLocalDate(std::numeric_limits<int64_t>::max()), "");
  EXPECT_EQ(FormatLocalDate(std::numeric_limits<int64_t>::min()), "");
}

}  // namespace
