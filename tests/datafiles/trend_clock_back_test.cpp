#include "datafiles/trend_clock_back.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafiles/trend_log_thread.h"
#include "tests/datafiles/test_util.h"
#include "tests/datafiles/trend_test_fixture.h"

namespace {

using namespace trendtest;
using kdwtest::ChangeDir;
using TrendClockBackTest = TrendFixture;

// The clock set back: each device is told once which of its minutes come
// again (those it logged, from where the clock went to the latest one), and
// every minute is written, the second pass after the first.
TEST_F(TrendClockBackTest, TheClockGoingBackIsToldOncePerDeviceWithTheMinutesItLogged) {
  AddDevice(0, 1, 1, 54, 1);
  ChangeDir cd(dir.path());
  kdw::TrendLogThread logger;
  auto minute = [&](int64_t at) {
    clock.now = at;
    kdw::SubmitTrendsForAllDevices(logger);
    EXPECT_TRUE(logger.WaitIdle(60000));
  };
  minute(kMarch5);        // 07:03:01
  minute(kMarch5 + 60);   // 07:04:01
  AddDevice(1, 1, 1, 54, 1);
  minute(kMarch5 + 120);  // 07:05:01, device 2's first
  EXPECT_TRUE(logger.TakeFailures().empty());
  minute(kMarch5 + 89);   // 07:05:30 set back to 07:04:30
  EXPECT_EQ(logger.TakeFailures(),
            (std::vector<std::string>{
                "에러발생 : Trend/01/2703.db: the clock went back from 2027-03-05 07:05 to "
                "2027-03-05 07:04: the 2 minutes from 2027-03-05 07:04 to 2027-03-05 07:05, "
                "logged already, are logged a second time when the clock passes them again",
                "에러발생 : Trend/02/2703.db: the clock went back from 2027-03-05 07:05 to "
                "2027-03-05 07:04: the minute of 2027-03-05 07:05, logged already, is logged a "
                "second time when the clock passes it again"}));
  minute(kMarch5 + 120);
  minute(kMarch5 + 180);
  logger.Stop();
  EXPECT_TRUE(logger.TakeFailures().empty());
  std::vector<std::string> times;
  for (const auto& row : ReadRows(dir / "Trend/01/2703.db")) times.push_back(row[0]);
  EXPECT_EQ(times, (std::vector<std::string>{"5070301", "5070401", "5070501", "5070430",
                                              "5070501", "5070601"}));
  EXPECT_EQ(ReadRows(dir / "Trend/02/2703.db").size(), 4u);
}

// The message names the minutes that come again: one, one run, a few runs
// with the clock's gaps left out, or the first four runs and a count of the
// rest; across a month's end it names both month files; none, no message.
TEST(TrendClockBackText, NamesTheMinutesLoggedAlreadyFromWhereTheClockWent) {
  const int64_t m = 1804230000 / 60;        // 2027-03-05 07:00
  const int64_t april = 1806537600 / 60;    // 2027-04-01 00:00
  const std::string head = "에러발생 : Trend/01/2703.db: the clock went back from ";
  const std::string again = ", logged already, are logged a second time when the clock passes them again";
  struct Case {
    kdw::MinuteRuns logged;
    int64_t from, to;
    std::string text;
  } cases[] = {
      {{{m, m + 3}}, m + 3, m + 3,
       head + "2027-03-05 07:03 to 2027-03-05 07:03: the minute of 2027-03-05 07:03, logged already, is "
              "logged a second time when the clock passes it again"},
      {{{m, m + 3}}, -1, m + 1,
       head + "2027-03-05 07:03 to 2027-03-05 07:01: the 3 minutes from 2027-03-05 07:01 to 2027-03-05 07:03" +
           again},
      {{{m, m + 1}, {m + 5, m + 5}}, m + 9, m + 1,
       head + "2027-03-05 07:09 to 2027-03-05 07:01: the 2 minutes 2027-03-05 07:01 and 2027-03-05 07:05" + again},
      {{{m, m}, {m + 2, m + 2}, {m + 4, m + 4}, {m + 6, m + 6}, {m + 8, m + 9}, {m + 11, m + 11}}, m + 20, m,
       head + "2027-03-05 07:20 to 2027-03-05 07:00: the 7 minutes 2027-03-05 07:00, 2027-03-05 07:02, "
              "2027-03-05 07:04, 2027-03-05 07:06 and 3 more up to 2027-03-05 07:11" + again},
      {{{april - 1, april + 1}}, -1, april - 1,
       "에러발생 : Trend/01/2703.db to 2704.db: the clock went back from 2027-04-01 00:01 to 2027-03-31 23:59: "
       "the 3 minutes from 2027-03-31 23:59 to 2027-04-01 00:01" + again},
      {{{m, m + 3}}, m + 3, m + 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kdw::ClockBackText(0, c.from, c.to, c.logged), c.text);
  }
}

}  // namespace
