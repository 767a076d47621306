// The minute logger when the clock goes back, through the main frame's
// minute timer on the test clock: every minute the clock shows is logged,
// the minutes it shows again are logged a second time (keyed as before) and
// told once, and the Historical Trend's Search shows both passes, each after
// the one before it.
#include <QCoreApplication>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/data_file_commands.h"
#include "app/main_frame.h"
#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "datafiles/history_samples.h"
#include "datafiles/sqlite_db.h"
#include "datafiles/trend_log_thread.h"
#include "tests/support/fake_clock.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kdw::history;

// A row as the Search sees it: its month (YYMM), Time (DDhhmmss) and value.
struct Row {
  int month = 0;
  int time = 0;
  int value = 0;
  bool operator==(const Row&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << r.month << "/" << r.time << "=" << r.value;
}

// An hour of the per-minute series: its month, DDhh0000 and average.
struct Hour {
  int month = 0;
  int dayHour = 0;
  float average = 0;
};

struct Case {
  const char* name;
  const char* zone;
  int64_t start;               // the clock when the program starts
  std::vector<int64_t> looks;  // the clock at each look of the minute timer
  // The rows of each month file in the order they were written (the value
  // logged is the number of the look that logged it).
  std::map<std::string, std::vector<Row>> files;
  std::string told;  // the one message the logger shows
  HistoryPeriod period;
  int samples = 0;  // of the per-minute series
  std::vector<Hour> hours;
};

HistoryPeriod Period(int y0, int mo0, int d0, int h0, int mi0, int y1, int mo1, int d1, int h1,
                     int mi1) {
  HistoryPeriod p;
  p.startYear = y0, p.startMonth = mo0, p.startDay = d0, p.startHour = h0, p.startMinute = mi0;
  p.endYear = y1, p.endMonth = mo1, p.endDay = d1, p.endHour = h1, p.endMinute = mi1;
  return p;
}

// 5 March 2027: back 5 minutes at 12:06:31.
Case FiveMinutesBack() {
  Case c{"FiveMinutesBack", "UTC0", 1804248001 - 31, {}, {}, {}, {}, 14, {}};
  const int64_t noon = 1804248001;  // 12:00:01
  for (int m = 0; m <= 6; ++m) c.looks.push_back(noon + 60 * m);
  c.looks.push_back(noon + 6 * 60 + 30 - 5 * 60);  // 12:06:31 shows 12:01:31
  for (int m = 2; m <= 7; ++m) c.looks.push_back(noon + 60 * m);
  auto& rows = c.files["Trend/01/2703.db"];
  for (int m = 0; m <= 6; ++m) rows.push_back({2703, 5120001 + 100 * m, m + 1});
  rows.push_back({2703, 5120131, 8});
  for (int m = 2; m <= 7; ++m) rows.push_back({2703, 5120001 + 100 * m, m + 7});
  c.told =
      "에러발생 : Trend/01/2703.db: the clock went back from 2027-03-05 12:06 to 2027-03-05 "
      "12:01: the 6 minutes from 2027-03-05 12:01 to 2027-03-05 12:06, logged already, are "
      "logged a second time when the clock passes them again";
  c.period = Period(2027, 3, 5, 12, 0, 2027, 3, 5, 12, 8);
  c.hours = {{2703, 5120000, 4}, {2703, 5120000, 11}};
  return c;
}

// 5 March 2027: 15:13:37 set back to 14:13:37, the minute number kept.
Case OneHourBackInTheMiddleOfAMinute() {
  Case c{"OneHourBackInTheMiddleOfAMinute", "UTC0", 1804259461 - 31, {}, {}, {}, {}, 122, {}};
  const int64_t t = 1804259461;  // 15:11:01
  c.looks = {t, t + 60, t + 120, t + 156 - 3600, t + 180 - 3600, t + 240 - 3600};
  c.files["Trend/01/2703.db"] = {{2703, 5151101, 1}, {2703, 5151201, 2}, {2703, 5151301, 3},
                                 {2703, 5141337, 4}, {2703, 5141401, 5}, {2703, 5141501, 6}};
  c.told =
      "에러발생 : Trend/01/2703.db: the clock went back from 2027-03-05 15:13 to 2027-03-05 "
      "14:13: the 3 minutes from 2027-03-05 15:11 to 2027-03-05 15:13, logged already, are "
      "logged a second time when the clock passes them again";
  // 14:13 to 15:13 with 15:11 to 15:13 logged, then 14:13 to 15:13 again
  // with 14:13 to 14:15 logged.
  c.period = Period(2027, 3, 5, 14, 13, 2027, 3, 5, 15, 14);
  c.hours = {{2703, 5140000, 0}, {2703, 5150000, 2}, {2703, 5140000, 5}, {2703, 5150000, 0}};
  return c;
}

// 1 April 2027: back 4 minutes at 00:01:56, into March's file.
Case BackAcrossAMonthsStart() {
  Case c{"BackAcrossAMonthsStart", "UTC0", 1806537481 - 31, {}, {}, {}, {}, 12, {}};
  const int64_t t = 1806537481;  // 31 March 23:58:01
  c.looks = {t, t + 60, t + 120, t + 180, t - 5, t, t + 60, t + 120, t + 180, t + 240};
  c.files["Trend/01/2703.db"] = {{2703, 31235801, 1}, {2703, 31235901, 2}, {2703, 31235756, 5},
                                 {2703, 31235801, 6}, {2703, 31235901, 7}};
  c.files["Trend/01/2704.db"] = {{2704, 1000001, 3}, {2704, 1000101, 4}, {2704, 1000001, 8},
                                 {2704, 1000101, 9}, {2704, 1000201, 10}};
  c.told =
      "에러발생 : Trend/01/2703.db to 2704.db: the clock went back from 2027-04-01 00:01 to "
      "2027-03-31 23:57: the 4 minutes from 2027-03-31 23:58 to 2027-04-01 00:01, logged "
      "already, are logged a second time when the clock passes them again";
  c.period = Period(2027, 3, 31, 23, 56, 2027, 4, 1, 0, 3);
  c.hours = {{2703, 31230000, 1.5f}, {2703, 31230000, 6}, {2704, 1000000, 3.5f},
             {2704, 1000000, 9}};
  return c;
}

// 25 October 2026 in Berlin: 03:00 summer time is 02:00 winter time.
Case AutumnChange() {
  Case c{"AutumnChange", "CET-1CEST,M3.5.0,M10.5.0/3", 1792886401 - 31, {}, {}, {}, {}, 121, {}};
  const int64_t t = 1792886401;  // 02:00:01 summer time
  auto& rows = c.files["Trend/01/2610.db"];
  for (int i = 0; i <= 120; ++i) {
    c.looks.push_back(t + 60 * i);
    rows.push_back({2610, i == 120 ? 25030001 : 25020001 + 100 * (i % 60), i + 1});
  }
  c.told =
      "에러발생 : Trend/01/2610.db: the clock went back from 2026-10-25 02:59 to 2026-10-25 "
      "02:00: the 60 minutes from 2026-10-25 02:00 to 2026-10-25 02:59, logged already, are "
      "logged a second time when the clock passes them again";
  c.period = Period(2026, 10, 25, 2, 0, 2026, 10, 25, 3, 1);
  c.hours = {{2610, 25020000, 30.5f}, {2610, 25020000, 90.5f}, {2610, 25030000, 121}};
  return c;
}

std::vector<Row> ReadRows(const std::string& file, int month) {
  std::vector<Row> rows;
  SqliteDb db;
  db.OpenDatabaseReadOnly(file);
  for (SqliteQuery q = db.RunSqlQuery("select Time, Data17 from orva order by rowid"); !q.AtEnd();
       q.StepToNextRow())
    rows.push_back({month, q.ColumnInt(0), q.ColumnInt(1)});
  return rows;
}

// Runs the program in `folder` (its device list saved there) on the test
// clock: each look of its minute timer logs the number of the look
// (thermal capacity, Data17), counted from `first`; the timer looks again
// 2 s later, when what the logger tells is shown. The program ends after the
// last look.
void RunProgram(const QString& folder, kdw::test::FakeClock& clock, const std::vector<int64_t>& looks, int first) {
  CMainFrame::Options options;
  options.programDirectory = folder;
  options.startCommunication = false;
  auto frame = std::make_unique<CMainFrame>(options);
  for (size_t n = 0; n < looks.size(); ++n) {
    m_ORVA_Memory[0].Set(56, uint16_t(first + int(n)));
    clock.now = looks[n];
    frame->OnTimer(CMainFrame::kTimerMinuteTick);
    ASSERT_TRUE(frame->TrendLogger().WaitIdle(10000));
    clock.now += 2;
    frame->OnTimer(CMainFrame::kTimerMinuteTick);
    QCoreApplication::sendPostedEvents(frame.get(), QEvent::MetaCall);
  }
}

std::vector<std::string> Told(const kdw::test::MessageRecorder& messages) {
  std::vector<std::string> told;
  for (const QString& text : messages.texts) told.push_back(text.toStdString());
  return told;
}

// A folder whose device list holds one relay that logs its trend (one row
// a minute).
template <typename Param>
class RelayFolderTest : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    kdw::test::EnsureQApplication();
    Frame().Reset();
    ResetCommState();
    m_ORVA_Memory[0].Clear();
    DeviceList list;
    list.DeviceCount = 1;
    list.Rows[0] = DeviceConfig::DefaultRow(0);
    list.Rows[0].DeviceType = 1;
    list.Rows[0].TrendFlag = 1;
    ASSERT_TRUE(SaveDeviceList(dir.filePath("KDW_Config.ini").toStdString(), list));
  }
  void TearDown() override {
    m_ORVA_Memory[0].Clear();
    Frame().Reset();
    Devices().Reset();
  }
  QTemporaryDir dir;
};

using TrendClockBackTest = RelayFolderTest<Case (*)()>;

TEST_P(TrendClockBackTest, EveryMinuteShownIsLoggedTheRepeatsAreToldAndSearchShowsBothPasses) {
  const Case c = GetParam()();
  kdw::test::ScopedTimeZone zone(c.zone);
  kdw::test::FakeClock clock;
  clock.now = c.start;
  kdw::test::ScopedClock scopedClock(&clock);
  kdw::test::ScopedCurrentDirectory cwd(dir.path().toStdString());
  kdw::test::MessageRecorder messages;
  RunProgram(dir.path(), clock, c.looks, 1);
  EXPECT_EQ(Told(messages), std::vector<std::string>{c.told});

  std::vector<Row> logged;
  for (const auto& [file, rows] : c.files) {
    EXPECT_EQ(ReadRows(dir.filePath(QString::fromStdString(file)).toStdString(), rows[0].month),
              rows)
        << file;
    logged.insert(logged.end(), rows.begin(), rows.end());
  }

  HistoryPointSelection points;
  points.count = 1;
  points.feeder[0] = 100;
  points.column[0] = 16;
  HistorySampleStore store;
  HistoryReadOptions read;
  read.trendFolder = dir.filePath("Trend").toStdString();
  SearchHistory(0, points, c.period, PlanHistoryPeriod(c.period), store, read);
  ASSERT_TRUE(store.skipped.empty());
  // The rows in the order logged, each month after the one before it.
  std::vector<Row> read0;
  for (int i = 0; i < store.RowCount(0); ++i)
    read0.push_back({store.rowMonth[0][size_t(i)], store.rowTime[0][size_t(i)],
                     int(store.RowValue(0, i))});
  EXPECT_EQ(read0, logged);
  // One sample per minute, both passes of a repeated minute, in that order
  // too; the minutes without a row are 0.
  EXPECT_EQ(store.totalMinutes, c.samples);
  std::vector<Row> shown;
  for (int i = 0; i < store.totalMinutes; ++i) {
    const float v = store.minuteValue[0][size_t(i)];
    if (v != 0) shown.push_back({store.minuteMonth[size_t(i)], store.minuteTime[size_t(i)], int(v)});
  }
  EXPECT_EQ(shown, logged);
  // Each pass of a repeated hour is an hour of its own.
  ASSERT_EQ(store.minuteHours.count, int(c.hours.size()));
  for (size_t h = 0; h < c.hours.size(); ++h) {
    EXPECT_EQ(store.minuteHours.month[h], c.hours[h].month) << h;
    EXPECT_EQ(store.minuteHours.dayHour[h], c.hours[h].dayHour) << h;
    EXPECT_FLOAT_EQ(store.minuteHours.Statistic(0, 0, int(h)), c.hours[h].average) << h;
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, TrendClockBackTest,
                         ::testing::Values(&FiveMinutesBack, &OneHourBackInTheMiddleOfAMinute,
                                           &BackAcrossAMonthsStart, &AutumnChange),
                         [](const ::testing::TestParamInfo<Case (*)()>& step) {
                           return std::string(step.param().name);
                         });

// Runs of the program one after the other on the clock of 5 March 2027:
// only minutes a month file holds come again, whichever run logged them,
// and the clock may have gone back while the program ran or while it was
// closed.
struct Runs {
  const char* name;
  std::vector<std::vector<int64_t>> looks;  // the looks of each run
  std::string told;                         // the one message of them all
  std::vector<int> times;                   // Time of the month's rows, in the order logged
};

// One run: forward 2 hours at 09:02:31, back 2 hours 3 minutes at 11:05:31.
// The minutes the forward step skipped are not named.
Runs ForwardThenBack() {
  const int64_t t = 1804237201;  // 09:00:01
  return {"ForwardThenBack",
          {{t, t + 60, t + 120, t + 150 + 7200, t + 180 + 7200, t + 240 + 7200, t + 300 + 7200, t + 150,
            t + 180}},
          "에러발생 : Trend/01/2703.db: the clock went back from 2027-03-05 11:05 to 2027-03-05 "
          "09:02: the 5 minutes 2027-03-05 09:02 and 2027-03-05 11:02 to 2027-03-05 11:05, logged "
          "already, are logged a second time when the clock passes them again",
          {5090001, 5090101, 5090201, 5110231, 5110301, 5110401, 5110501, 5090231, 5090301}};
}

// The first run logs 10:02 to 10:08 and ends; the second logs 10:09 and
// 10:10, then the clock goes back 10 minutes.
Runs BackWhileTheSecondRuns() {
  const int64_t t = 1804240801;  // 10:00:01
  return {"BackWhileTheSecondRuns",
          {{t + 120, t + 180, t + 240, t + 300, t + 360, t + 420, t + 480},
           {t + 9 * 60, t + 10 * 60, t + 10 * 60 + 30 - 600, t + 60}},
          "에러발생 : Trend/01/2703.db: the clock went back from 2027-03-05 10:10 to 2027-03-05 "
          "10:00: the 9 minutes from 2027-03-05 10:02 to 2027-03-05 10:10, logged already, are "
          "logged a second time when the clock passes them again",
          {5100201, 5100301, 5100401, 5100501, 5100601, 5100701, 5100801, 5100901, 5101001, 5100031,
           5100101}};
}

// The first run logs 10:02 to 10:08 and ends; the clock is set back, and the
// second run starts at 10:04:30.
Runs BackWhileTheProgramWasClosed() {
  const int64_t t = 1804240801;  // 10:00:01
  return {"BackWhileTheProgramWasClosed",
          {{t + 120, t + 180, t + 240, t + 300, t + 360, t + 420, t + 480}, {t + 5 * 60, t + 6 * 60}},
          "에러발생 : Trend/01/2703.db: the clock went back from 2027-03-05 10:08 to 2027-03-05 "
          "10:05: the 4 minutes from 2027-03-05 10:05 to 2027-03-05 10:08, logged already, are "
          "logged a second time when the clock passes them again",
          {5100201, 5100301, 5100401, 5100501, 5100601, 5100701, 5100801, 5100501, 5100601}};
}

// The first run logs 31 March 23:58 to 1 April 00:01 and ends; the clock is
// set back, and the second run starts at 23:56:30: the minutes of both
// months come again.
Runs BackOverAMonthsStartWhileTheProgramWasClosed() {
  const int64_t t = 1806537481;  // 31 March 23:58:01
  return {"BackOverAMonthsStartWhileTheProgramWasClosed",
          {{t, t + 60, t + 120, t + 180}, {t - 60, t, t + 60}},
          "에러발생 : Trend/01/2703.db to 2704.db: the clock went back from 2027-04-01 00:01 to "
          "2027-03-31 23:57: the 4 minutes from 2027-03-31 23:58 to 2027-04-01 00:01, logged "
          "already, are logged a second time when the clock passes them again",
          {31235801, 31235901, 31235701, 31235801, 31235901}};
}

using TrendClockBackRunsTest = RelayFolderTest<Runs (*)()>;

TEST_P(TrendClockBackRunsTest, OnlyMinutesLoggedBeforeAreToldWhicheverRunLoggedThem) {
  const Runs c = GetParam()();
  kdw::test::ScopedTimeZone zone("UTC0");
  kdw::test::FakeClock clock;
  kdw::test::ScopedClock scopedClock(&clock);
  kdw::test::ScopedCurrentDirectory cwd(dir.path().toStdString());
  kdw::test::MessageRecorder messages;
  int first = 1;
  for (const std::vector<int64_t>& looks : c.looks) {
    clock.now = looks[0] - 31;  // the program starts half a minute before its first look
    RunProgram(dir.path(), clock, looks, first);
    first += int(looks.size());
  }
  EXPECT_EQ(Told(messages), std::vector<std::string>{c.told});
  std::vector<int> times;
  for (const Row& row : ReadRows(dir.filePath("Trend/01/2703.db").toStdString(), 2703)) times.push_back(row.time);
  EXPECT_EQ(times, c.times);
}

INSTANTIATE_TEST_SUITE_P(Runs, TrendClockBackRunsTest,
                         ::testing::Values(&ForwardThenBack, &BackWhileTheSecondRuns,
                                           &BackWhileTheProgramWasClosed,
                                           &BackOverAMonthsStartWhileTheProgramWasClosed),
                         [](const ::testing::TestParamInfo<Runs (*)()>& runs) {
                           return std::string(runs.param().name);
                         });

}  // namespace
