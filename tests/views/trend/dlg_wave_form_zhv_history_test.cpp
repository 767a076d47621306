// The historical trend view and its point select dialog, over trend files
// written by the minute logger into Trend/ under the test's current folder.
#include "views/trend/dlg_wave_form_zhv_history.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <filesystem>
#include <fstream>

#include "comm/comm_state.h"
#include "controls/chart/chart_control.h"
#include "controls/grid/GridCtrl.h"
#include "datafiles/sqlite_db.h"
#include "datafiles/trend_month_writer.h"
#include "tests/support/page_fixture.h"
#include "views/trend/dlg_wave_form_zhv_history_select.h"

namespace {

using namespace kdw::history;

int64_t Epoch(int y, int m, int d, int h, int mi) {
  std::tm t{};
  t.tm_year = y - 1900, t.tm_mon = m - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi;
  return int64_t(timegm(&t));
}

HistoryPeriod Period(int y0, int m0, int d0, int h0, int mi0, int y1, int m1, int d1, int h1, int mi1) {
  HistoryPeriod p;
  p.startYear = y0, p.startMonth = m0, p.startDay = d0, p.startHour = h0, p.startMinute = mi0;
  p.endYear = y1, p.endMonth = m1, p.endDay = d1, p.endHour = h1, p.endMinute = mi1;
  return p;
}

class HistoryViewTest : public kdw::test::PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    setenv("TZ", "UTC0", 1);
    tzset();
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::filesystem::create_directory("Trend");
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    PageFixture::TearDown();
  }

  // A 7460 with three feeders as device 2, logged once a minute for `minutes`
  // minutes: feeder 1's total W counts 1, 2, 3 ...
  void LogMeter(int64_t from, int minutes) {
    SetDevice(2, 2);
    Frame().FeederCount[2] = 3;
    for (int k = 0; k < minutes; ++k) {
      Image(2).Set32(2420 + 4, uint32_t(k + 1));
      Image(2).Set32(2420 + 128 + 4, uint32_t(k + 1001));
      WriteTrendRecords(2, from + 60 * k);
    }
    // The logger lets go of the month, as at the program's end, so that
    // another program can take it for itself.
    CloseTrendFiles();
  }

  CDlgWaveFormZHV_History* OpenView(int device, int type) {
    SetDevice(device, type);
    return Open<CDlgWaveFormZHV_History>(49, device);
  }

  void ChooseFeeders1And3(CDlgWaveFormZHV_History* view) {
    HistoryPointSelection s;
    s.count = 2;
    s.feeder[0] = 1, s.column[0] = 2;
    s.feeder[1] = 3, s.column[1] = 2;
    view->SetHistoryPoints(s, {"#1 Feeder Tot W", "#3 Feeder Tot W"});
  }

  std::filesystem::path old_;
};

TEST_F(HistoryViewTest, NewViewShowsItsOpeningInThePickersAndAnEmptyChart) {
  auto* view = OpenView(0, 2);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->StartDate()->date(), view->EndDate()->date());
  // Both pickers show the whole date, the year too, for the widest dates.
  for (QDateEdit* picker : {view->StartDate(), view->EndDate()}) {
    EXPECT_TRUE(picker->displayFormat().contains("yyyy"));
    for (QDate d : {QDate(2099, 9, 29), QDate(2000, 12, 31), QDate(2026, 5, 27)}) {
      const QString text = picker->locale().toString(d, picker->displayFormat());
      EXPECT_LE(picker->fontMetrics().horizontalAdvance(text + "  "),
                picker->width() - picker->height())   // less the drop-down button
          << text.toStdString();
    }
  }
  EXPECT_EQ(view->StartTime()->time(), view->EndTime()->time());
  EXPECT_FALSE(view->StatisticBox()->isEnabled());
  EXPECT_EQ(view->ScaleBox()->itemText(1), "Non-Linear Scale");
  const auto& data = view->Chart()->Data();
  ASSERT_EQ(data.SeriesCount(), 1);
  EXPECT_FALSE(data.Series(0).visible);
  ASSERT_EQ(data.PointCount(), 1);
  // Nothing on the axis before there are samples, also on a large page.
  EXPECT_EQ(data.Label(0), "");
  EXPECT_TRUE(view->Chart()->DrawnLabels().isEmpty());
  ResizePage(view, QSize(1400, 1000));
  EXPECT_TRUE(view->Chart()->DrawnLabels().isEmpty()) << view->Chart()->DrawnLabels().join(" ").toStdString();
  // Before a Search, 1008 and 1010 change nothing; 1009 only the statistic box.
  view->IntervalBox()->setCurrentIndex(1);
  view->OnHistoryIntervalChange();
  EXPECT_TRUE(view->StatisticBox()->isEnabled());
  EXPECT_EQ(view->Chart()->Data().PointCount(), 1);
}

TEST_F(HistoryViewTest, PeriodMessages) {
  auto* view = OpenView(0, 2);
  ChooseFeeders1And3(view);
  struct Case {
    HistoryPeriod p;
    const char* message;   // null: none
  } cases[] = {
      {Period(2024, 3, 2, 10, 0, 2024, 3, 1, 10, 0), kChooseAgainText},
      {Period(2024, 3, 1, 10, 0, 2024, 3, 1, 9, 0), kChooseAgainText},
      {Period(2024, 3, 1, 10, 0, 2024, 3, 1, 9, 30), nullptr},
      {Period(2024, 3, 1, 10, 0, 2025, 3, 3, 10, 0), kMaximumPeriodText},
      {Period(2024, 3, 1, 10, 0, 2024, 3, 1, 10, 0), nullptr},
  };
  for (const Case& c : cases) {
    messages.texts.clear();
    view->SetPeriod(c.p);
    view->LoadHistoricalTrend();
    EXPECT_FALSE(view->Searching());
    if (c.message)
      EXPECT_EQ(messages.texts, QStringList{QString::fromUtf8(c.message)});
    else
      EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_EQ(view->Chart()->Data().SeriesCount(), 2);   // as the Search prepared it
    EXPECT_EQ(view->Chart()->Data().PointCount(), 1);
  }
}

TEST_F(HistoryViewTest, SearchPlotsAndTheModesRedrawWithoutReadingAgain) {
  LogMeter(Epoch(2024, 3, 12, 10, 0), 90);   // 10:00 .. 11:29
  auto* view = Open<CDlgWaveFormZHV_History>(49, 2);
  ASSERT_NE(view, nullptr);
  ChooseFeeders1And3(view);
  view->SetPeriod(Period(2024, 3, 12, 10, 0, 2024, 3, 12, 12, 0));
  // The window answers while the Search runs.
  bool answered = false;
  QTimer::singleShot(0, view, [&] { answered = true; });
  view->LoadHistoricalTrend();
  ASSERT_TRUE(view->WaitForSearch(20000));
  EXPECT_TRUE(answered);
  EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
  const auto& data = view->Chart()->Data();
  ASSERT_EQ(data.SeriesCount(), 2);
  ASSERT_EQ(data.PointCount(), 90);
  EXPECT_EQ(data.Series(1).name, "#3 Feeder Tot W");
  EXPECT_EQ(data.Label(0), "24-03-12 10:00:00");
  EXPECT_DOUBLE_EQ(data.Value(0, 89), 90);
  EXPECT_DOUBLE_EQ(data.Value(1, 0), 1001);

  // The files are gone: every mode still draws from the samples.
  std::filesystem::remove_all("Trend");
  view->ScaleBox()->setCurrentIndex(1);
  view->OnHistoryStyleChange();
  EXPECT_EQ(data.PointCount(), 120);                // one per minute of the period
  EXPECT_DOUBLE_EQ(data.Value(0, 100), 0);          // 11:40: no row
  view->IntervalBox()->setCurrentIndex(1);
  view->OnHistoryIntervalChange();
  ASSERT_EQ(data.PointCount(), 2);                  // 10:00 and 11:00
  EXPECT_EQ(data.Label(1), "24-03-12 11:00:00");
  EXPECT_DOUBLE_EQ(data.Value(0, 1), 75.5);         // average of 61 .. 90, zeros left out
  view->StatisticBox()->setCurrentIndex(3);
  view->OnHistoryStyleChange();
  EXPECT_DOUBLE_EQ(data.Value(0, 1), 90);
  view->StatisticBox()->setCurrentIndex(1);
  view->OnHistoryStyleChange();
  EXPECT_DOUBLE_EQ(data.Value(0, 1), 0);            // the last minute, 11:59, has no row
  view->ScaleBox()->setCurrentIndex(0);
  view->OnHistoryStyleChange();
  ASSERT_EQ(data.PointCount(), 2);
  EXPECT_DOUBLE_EQ(data.Value(1, 1), 1090);         // the last row of 11:00
}

TEST_F(HistoryViewTest, SkippedMonthIsNamedAndTheRestIsDrawn) {
  LogMeter(Epoch(2024, 2, 29, 23, 50), 20);   // February and March
  std::ofstream("Trend/03/2402.db", std::ios::trunc) << std::string(2048, 'x');
  auto* view = Open<CDlgWaveFormZHV_History>(49, 2);
  ChooseFeeders1And3(view);
  view->SetPeriod(Period(2024, 2, 29, 23, 0, 2024, 3, 1, 1, 0));
  view->LoadHistoricalTrend();
  ASSERT_TRUE(view->WaitForSearch(20000));
  ASSERT_EQ(messages.texts.size(), 1);
  EXPECT_TRUE(messages.texts[0].contains("2024-02")) << messages.texts[0].toStdString();
  EXPECT_TRUE(messages.texts[0].contains("2402.db"));
  EXPECT_EQ(view->Chart()->Data().PointCount(), 10);   // March's rows
}

TEST_F(HistoryViewTest, CancelEndsASearchThatWaitsForALockedFile) {
  LogMeter(Epoch(2024, 3, 12, 10, 0), 5);
  SqliteDb other;
  other.OpenDatabase("Trend/03/2403.db");
  other.RunSqlQuery("PRAGMA locking_mode = EXCLUSIVE");  // keeps readers out too
  other.RunSqlQuery("BEGIN EXCLUSIVE TRANSACTION");
  auto* view = Open<CDlgWaveFormZHV_History>(49, 2);
  ChooseFeeders1And3(view);
  view->SetPeriod(Period(2024, 3, 12, 10, 0, 2024, 3, 12, 11, 0));
  view->LoadHistoricalTrend();
  ASSERT_TRUE(view->Searching());
  EXPECT_TRUE(view->CancelButton()->isVisibleTo(view));
  EXPECT_FALSE(view->SelectButton()->isEnabled());
  view->CancelButton()->click();
  ASSERT_TRUE(view->WaitForSearch(20000));
  EXPECT_TRUE(messages.texts.isEmpty());
  EXPECT_EQ(view->Store().maxRows, 0);
  EXPECT_TRUE(view->SearchButton()->isVisibleTo(view));
  other.RunSqlQuery("END TRANSACTION");
}

TEST_F(HistoryViewTest, ClosingDuringASearchStopsIt) {
  LogMeter(Epoch(2024, 3, 12, 10, 0), 5);
  SqliteDb other;
  other.OpenDatabase("Trend/03/2403.db");
  other.RunSqlQuery("PRAGMA locking_mode = EXCLUSIVE");  // keeps readers out too
  other.RunSqlQuery("BEGIN EXCLUSIVE TRANSACTION");
  auto* view = Open<CDlgWaveFormZHV_History>(49, 2);
  ChooseFeeders1And3(view);
  view->SetPeriod(Period(2024, 3, 12, 10, 0, 2024, 3, 12, 11, 0));
  view->LoadHistoricalTrend();
  ASSERT_TRUE(view->Searching());
  Close(view);
  EXPECT_EQ(OpenChildren(), 0);
  other.RunSqlQuery("END TRANSACTION");
}

TEST_F(HistoryViewTest, AFifoInTheFolderIsSkippedWithAMessageAndTheViewClosesAtOnce) {
  LogMeter(Epoch(2024, 3, 31, 23, 50), 5);
  ASSERT_EQ(::mkfifo("Trend/03/2404.db", 0666), 0);
  // Should the view block on the FIFO, a writer lets it go after 10 s.
  std::atomic<bool> done{false}, released{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (!done) {
      released = true;
      const int fd = ::open("Trend/03/2404.db", O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  auto* view = Open<CDlgWaveFormZHV_History>(49, 2);
  ChooseFeeders1And3(view);
  view->SetPeriod(Period(2024, 3, 31, 23, 0, 2024, 4, 1, 1, 0));
  view->LoadHistoricalTrend();
  EXPECT_TRUE(view->WaitForSearch(20000));
  ASSERT_EQ(messages.texts.size(), 1);
  EXPECT_TRUE(messages.texts[0].contains("2404.db")) << messages.texts[0].toStdString();
  EXPECT_TRUE(messages.texts[0].contains("not a regular file"));
  EXPECT_EQ(view->Chart()->Data().PointCount(), 5);   // March's rows
  view->LoadHistoricalTrend();
  Close(view);
  EXPECT_EQ(OpenChildren(), 0);
  done = true;
  watchdog.join();
  EXPECT_FALSE(released);
}

TEST_F(HistoryViewTest, NoPointOrMismatchedLabels) {
  LogMeter(Epoch(2024, 3, 12, 10, 0), 5);
  auto* view = Open<CDlgWaveFormZHV_History>(49, 2);
  view->SetPeriod(Period(2024, 3, 12, 10, 0, 2024, 3, 12, 11, 0));
  view->LoadHistoricalTrend();
  ASSERT_TRUE(view->WaitForSearch(20000));
  EXPECT_EQ(view->Chart()->Data().SeriesCount(), 0);
  HistoryPointSelection s;
  s.count = 1;
  s.feeder[0] = 1, s.column[0] = 2;
  view->SetHistoryPoints(s, {"a", "b"});
  view->LoadHistoricalTrend();
  ASSERT_TRUE(view->WaitForSearch(20000));
  EXPECT_EQ(view->Chart()->Data().Series(0).name, "NO Name");
  EXPECT_EQ(view->Chart()->Data().PointCount(), 5);
}

// The page scrolled to its end in a frame too small for it: pressing
// Search (with the mouse or the keyboard) leaves the page where it is while
// Cancel stands in for Search and after the results are drawn, and the focus
// follows to Cancel and back to Search.
TEST_F(HistoryViewTest, SearchKeepsThePageWhereItIsScrolled) {
  LogMeter(Epoch(2024, 3, 12, 10, 0), 5);
  auto* view = Open<CDlgWaveFormZHV_History>(49, 2);
  ASSERT_NE(view, nullptr);
  ChooseFeeders1And3(view);
  view->SetPeriod(Period(2024, 3, 12, 10, 0, 2024, 3, 12, 11, 0));
  auto* scroller = qobject_cast<QScrollArea*>(view->parentWidget()->parentWidget());
  ASSERT_NE(scroller, nullptr);
  ResizePage(view, QSize(200, 150));
  QApplication::setActiveWindow(frame.get());
  QScrollBar* bar = scroller->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the page is taller than its frame";
  for (bool keyboard : {false, true}) {
    SCOPED_TRACE(keyboard ? "Space on Search" : "click on Search");
    bar->setValue(bar->maximum());
    QPushButton* search = view->SearchButton();
    search->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(search->hasFocus());
    if (keyboard)
      QTest::keyClick(search, Qt::Key_Space);
    else
      QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_EQ(bar->value(), bar->maximum());
    ASSERT_TRUE(view->WaitForSearch(20000));
    QTest::qWait(400);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(search->hasFocus());
    EXPECT_EQ(view->Chart()->Data().PointCount(), 5);
  }
}

// --- the select dialog -------------------------------------------------------

class HistorySelectTest : public kdw::test::PageFixture {};

TEST_F(HistorySelectTest, GroupsAndPointsOfEachModel) {
  struct Case {
    int type;
    int groupRows;
    QString firstGroup;
    int inputPoints;
    int feederPoints;
  } cases[] = {
      {2, 56, "Input", 28, 47}, {4, 56, "Input", 28, 47}, {3, 101, "Input", 68, 45},
      {0, 2, "orva8600", 52, 52}, {1, 2, "orva8620", 52, 52},
  };
  for (const Case& c : cases) {
    CDlgWaveFormZHV_History_Select d(c.type, 0);
    EXPECT_EQ(d.GroupGrid()->GetRowCount(), c.groupRows) << c.type;
    EXPECT_EQ(Cell(d.GroupGrid(), 1, 0), c.firstGroup);
    EXPECT_EQ(d.PointGrid()->GetRowCount(), c.inputPoints + 1) << c.type;
    if (c.type >= 2) {
      EXPECT_EQ(Cell(d.GroupGrid(), c.groupRows - 1, 0), QString("#%1 Feeder").arg(c.groupRows - 2));
      d.OnGroupClick(4);
      EXPECT_EQ(d.PointGrid()->GetRowCount(), c.feederPoints + 1) << c.type;
    }
  }
}

TEST_F(HistorySelectTest, AddRemoveAndAccept) {
  CDlgWaveFormZHV_History_Select d(2, 0);
  auto pointRow = [&](const QString& name) {
    for (int r = 1; r < d.PointGrid()->GetRowCount(); ++r)
      if (Cell(d.PointGrid(), r, 0) == name) return r;
    return -1;
  };
  d.OnPointClick(pointRow("Tot Ave(LL)"));
  d.AddHistoryPoint();
  d.OnGroupClick(4);                 // #3 Feeder
  d.OnPointClick(pointRow("Tot W"));
  d.AddHistoryPoint();
  d.AddHistoryPoint();               // the same pair again
  EXPECT_EQ(d.ChosenGrid()->GetRowCount(), 3);
  // The heading keeps the list, with no point selected and none shown so.
  d.PointGrid()->SetSelectedRange(pointRow("Tot W"), 0, pointRow("Tot W"), 0);
  ASSERT_EQ(d.PointGrid()->GetSelectedCount(), 1);
  d.OnGroupClick(0);
  EXPECT_EQ(d.PointGrid()->GetRowCount(), 48);
  EXPECT_EQ(d.PointGrid()->GetSelectedCount(), 0);
  d.AddHistoryPoint();
  EXPECT_EQ(d.ChosenGrid()->GetRowCount(), 3);
  // Up to ten pairs.
  d.OnGroupClick(5);
  for (int r = 1; r <= 12; ++r) {
    d.OnPointClick(r);
    d.AddHistoryPoint();
  }
  EXPECT_EQ(d.ChosenGrid()->GetRowCount(), 11);
  d.OnChosenClick(10);
  d.RemoveHistoryPoint();
  d.RemoveHistoryPoint();            // nothing selected any more
  EXPECT_EQ(d.ChosenGrid()->GetRowCount(), 10);
  d.AcceptHistorySelection();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  const HistoryPointSelection& s = d.Selection();
  ASSERT_EQ(s.count, 9);
  EXPECT_EQ(s.feeder[0], 0);
  EXPECT_EQ(s.column[0], 41);
  EXPECT_EQ(d.Labels()[0], "Input Tot Ave(LL)");
  EXPECT_EQ(s.feeder[1], 3);
  EXPECT_EQ(s.column[1], 2);
  EXPECT_EQ(s.feeder[2], 4);
  EXPECT_EQ(s.feeder[9], -1);
}

TEST_F(HistorySelectTest, RelayPointsReadTheLoggersColumns) {
  CDlgWaveFormZHV_History_Select d(1, 0);
  for (const char* name : {"Freq", "KDW Alarm", "OnLine"}) {
    for (int r = 1; r < d.PointGrid()->GetRowCount(); ++r)
      if (Cell(d.PointGrid(), r, 0) == name) d.OnPointClick(r);
    d.AddHistoryPoint();
  }
  d.AcceptHistorySelection();
  const HistoryPointSelection& s = d.Selection();
  ASSERT_EQ(s.count, 3);
  EXPECT_EQ(s.feeder[0], 100);
  EXPECT_EQ(s.column[0], 14);
  EXPECT_EQ(s.column[1], 20);   // the logger's Data21
  EXPECT_EQ(s.column[2], 99);
  EXPECT_EQ(d.Labels()[1], "orva8620 KDW Alarm");
}

TEST_F(HistorySelectTest, EmptyOkAndCancel) {
  CDlgWaveFormZHV_History_Select d(3, 0);
  d.AcceptHistorySelection();
  EXPECT_EQ(d.Selection().count, 0);
  EXPECT_TRUE(d.Labels().isEmpty());
  CDlgWaveFormZHV_History_Select c(3, 0);
  c.CancelButton()->click();
  EXPECT_EQ(c.result(), QDialog::Rejected);
}

}  // namespace
