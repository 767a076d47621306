// The real-time trend views opened through the frame's opener: defaults,
// layout, ticks with an injected clock (chart points, labels and the hourly
// files across an hour), the select dialogs and the span timers.
#include <QChart>
#include <QCheckBox>
#include <QLegend>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "controls/chart/chart_control.h"
#include "datafiles/decode_meter.h"
#include "tests/support/device_replies.h"
#include "tests/support/fake_clock.h"
#include "tests/support/page_fixture.h"
#include "views/trend/dlg_wave_form_orva7240.h"
#include "views/trend/dlg_wave_form_orva7460.h"
#include "views/trend/trend_log_file.h"
#include "views/trend/trend_select_dialog.h"

namespace {

using kdw::trend::TrendSelectRunner;

int64_t Utc(int year, int month, int day, int h, int m, int s) {
  std::tm tm{};
  tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day;
  tm.tm_hour = h, tm.tm_min = m, tm.tm_sec = s;
  return int64_t(timegm(&tm));
}

class TrendViewTest : public kdw::test::PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    kdw::trend::ResetTrendLogFailures();
    clock.now = Utc(2024, 3, 5, 9, 59, 58);
  }
  void TearDown() override {
    kdw::trend::SetTrendSelectRunner(nullptr);
    PageFixture::TearDown();
  }

  CDlgWaveFormORVA7240* Open7240(int device) {
    SetDevice(device, 3);
    return Open<CDlgWaveFormORVA7240>(29, device);
  }
  CDlgWaveFormORVA7460* Open7460(int device, int type = 2) {
    SetDevice(device, type);
    return Open<CDlgWaveFormORVA7460>(22, device);
  }

  // Runs the select dialog with `work`, which ticks and clicks as the
  // operator would and returns the dialog's result.
  void OnSelect(const std::function<int(CTrendSelectDialog&)>& work) {
    kdw::trend::SetTrendSelectRunner(work);
  }

  std::string TrendFile(const std::string& name) { return kdw::test::ReadWholeFile(dir / ("Trend/" + name)); }

  static std::vector<std::string> Names(const ChartControl* chart) {
    std::vector<std::string> out;
    for (int s = 0; s < 10; ++s) out.push_back(chart->Data().Series(s).name);
    return out;
  }

  kdw::test::ScopedTimeZone zone{"UTC0"};
  kdw::test::FakeClock clock;
  kdw::test::ScopedClock scopedClock{&clock};
  kdw::test::ScopedCurrentDirectory cd{dir.path()};
};

TEST_F(TrendViewTest, NewViewsStartFromTheDefaults) {
  struct Case {
    CRealTimeTrendView* view;
    int viewType, device, folderTimer, firstPaneTimer;
    std::array<const char*, 4> quantities;
  };
  const Case cases[] = {
      {Open7240(0), 29, 0, 9086, 9093, {"Total Current", "Total W", "Total VAR", "Total VA"}},
      {Open7460(1), 22, 1, 9089, 9183, {"TOTAL:current", "TOTAL:W", "TOTAL:VAR", "TOTAL:VA"}},
      {Open7460(2, 4), 22, 2, 9089, 9183, {"TOTAL:current", "TOTAL:W", "TOTAL:VAR", "TOTAL:VA"}},   // a 7472
  };
  std::vector<std::string> feeders;
  for (int n = 1; n <= 10; ++n) feeders.push_back(std::to_string(n) + " Feeder");
  for (const Case& c : cases) {
    ASSERT_NE(c.view, nullptr);
    EXPECT_EQ(c.view->ViewType(), c.viewType);
    EXPECT_EQ(c.view->Document()->OpenViewTable[c.device][c.viewType], c.view);
    EXPECT_EQ(c.view->FolderTimerId(), c.folderTimer);
    for (int p = 1; p <= 4; ++p) {
      EXPECT_EQ(c.view->PaneTimerId(p), c.firstPaneTimer + p - 1);
      EXPECT_TRUE(c.view->PaneTimerActive(p));
      EXPECT_EQ(c.view->PaneTimerInterval(p), 5000);
      EXPECT_EQ(c.view->QuantityBox(p)->currentText().toStdString(), c.quantities[size_t(p - 1)]);
      EXPECT_EQ(c.view->Selection(p).span, 1);
      EXPECT_EQ(c.view->Selection(p).input, 0);
      const ChartControl* chart = c.view->Chart(p);
      EXPECT_EQ(chart->GetDlgCtrlID(), 111 + p);
      EXPECT_EQ(chart->Data().PointWindow(), 120);
      EXPECT_EQ(chart->Data().SeriesCount(), 10);
      EXPECT_EQ(chart->Data().PointCount(), 0);   // nothing read yet
      EXPECT_EQ(Names(chart), feeders);
    }
  }
  EXPECT_EQ(cases[0].view->QuantityBox(1)->count(), 22);
  EXPECT_EQ(cases[1].view->QuantityBox(1)->count(), 23);
}

// In a page wide enough for two whole charts side by side the four panes
// stand in two rows of two, in their order, each its quantity box and "..."
// button over its chart, and share out the page: the charts grow and shrink
// with it and stay whole inside it.
TEST_F(TrendViewTest, PanesStandInTwoRowsOfTwoAndShareThePage) {
  auto* view = Open7460(0);
  ASSERT_NE(view, nullptr);
  QSize chartSize;
  for (QSize size : {QSize(1360, 800), QSize(1500, 900)}) {
    SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
    ResizePage(view, size);
    ASSERT_EQ(view->size(), size);
    const QRect page = view->rect();
    std::array<QRect, 4> charts;
    for (int p = 1; p <= 4; ++p) {
      SCOPED_TRACE(p);
      charts[size_t(p - 1)] = view->Chart(p)->geometry();
      const QRect combo = view->QuantityBox(p)->geometry();
      const QRect button = view->SelectButton(p)->geometry();
      EXPECT_TRUE(page.contains(charts[size_t(p - 1)]));
      EXPECT_TRUE(page.contains(combo) && page.contains(button));
      // The box and its button side by side over the chart, as wide as it.
      EXPECT_LE(combo.bottom(), charts[size_t(p - 1)].top());
      EXPECT_LE(button.bottom(), charts[size_t(p - 1)].top());
      EXPECT_LT(combo.right(), button.left());
      EXPECT_EQ(combo.left(), charts[size_t(p - 1)].left());
      EXPECT_EQ(button.right(), charts[size_t(p - 1)].right());
      EXPECT_GE(button.width(), 70);
    }
    // 1 | 2 over 3 | 4, alike in size.
    EXPECT_LT(charts[0].right(), charts[1].left());
    EXPECT_EQ(charts[0].top(), charts[1].top());
    EXPECT_LT(charts[0].bottom(), charts[2].top());
    EXPECT_EQ(charts[2].top(), charts[3].top());
    EXPECT_EQ(charts[0].left(), charts[2].left());
    for (const QRect& c : charts) {
      EXPECT_LE(std::abs(c.width() - charts[0].width()), 1);
      EXPECT_LE(std::abs(c.height() - charts[0].height()), 1);
    }
    // Most of the page is chart.
    EXPECT_GT(charts[3].right(), page.width() - 40);
    EXPECT_GT(charts[3].bottom(), page.height() - 40);
    if (chartSize.isValid()) {
      EXPECT_GT(charts[0].width(), chartSize.width() + 60);
      EXPECT_GT(charts[0].height(), chartSize.height() + 40);
    }
    chartSize = charts[0].size();
  }
}

// At the size a page opens with, every pane shows all ten names whole in a
// readable font beside its plot, below the chart's top and clear of the
// last time label; a maximised view keeps them too.
TEST_F(TrendViewTest, EveryPaneShowsItsTenNamesWholeAtTheDefaultSize) {
  auto* view = Open7460(0);
  ASSERT_NE(view, nullptr);
  for (bool maximised : {false, true}) {
    if (maximised) frame->ActiveChild()->showMaximized();
    QCoreApplication::processEvents();
    for (int p = 1; p <= 4; ++p) {
      SCOPED_TRACE(testing::Message() << "pane " << p << (maximised ? " maximised" : ""));
      ChartControl* chart = view->Chart(p);
      view->OnTimer(view->PaneTimerId(p));   // a point and its time label
      const QRect legend = chart->SideLegendRect();
      ASSERT_FALSE(legend.isEmpty());
      EXPECT_FALSE(chart->Chart()->legend()->isVisible());
      EXPECT_GE(QFontInfo(chart->SideLegendFont()).pixelSize(), ChartControl::kLeastLegendPixels);
      EXPECT_EQ(legend.height(), 10 * chart->SideLegendRowHeight());
      EXPECT_TRUE(chart->rect().contains(legend));
      const QFontMetrics fm(chart->SideLegendFont());
      for (int s = 0; s < 10; ++s) {
        const QString name = QString::fromStdString(chart->Data().Series(s).name);
        EXPECT_LE(fm.ascent() + 4 + fm.horizontalAdvance(name), legend.width()) << name.toStdString();
      }
      // Half a time label of room between the plot and the names.
      EXPECT_GE(legend.left() - chart->Chart()->plotArea().right(),
                QFontMetrics(chart->font()).horizontalAdvance("00:00:00") / 2);
    }
  }
}

TEST_F(TrendViewTest, TicksAcrossAnHourWriteTwoFilesAndPlotTheReadings) {
  auto* view = Open7240(0);
  RegisterImage& image = Image(0);
  image.Set32(230 + 42, 12345);            // feeder 1 Total Current: 123.5
  image.Set32(230 + 60 * 9 + 42, 100);     // feeder 10: 1.0
  kdw::test::AsDeviceReplies(image);       // as the device sent them
  view->OnTimer(9093);                     // pane 1 at 09:59:58
  image.Set32(230 + 42, 12000);
  kdw::test::AsDeviceReplies(image, 230, 60);
  clock.now += 5;
  view->OnTimer(9093);                     // 10:00:03
  EXPECT_EQ(TrendFile("01_Trend_01_20240305_09.txt"), "095958,123.5,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,1.0\r\n");
  EXPECT_EQ(TrendFile("01_Trend_01_20240305_10.txt"), "100003,120.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,1.0\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "Trend"), {}), 2);
  const ChartControl* chart = view->Chart(1);
  EXPECT_EQ(chart->Data().PointCount(), 2);   // two ticks
  EXPECT_EQ(chart->GetPointLabel(0), "10:00:03");
  EXPECT_EQ(chart->GetPointLabel(1), "09:59:58");
  EXPECT_EQ(chart->Data().Value(0, 0), 120.0);
  EXPECT_EQ(chart->Data().Value(0, 1), 123.5);
  EXPECT_EQ(chart->Data().Value(9, 1), 1.0);
  // The other panes did not tick.
  EXPECT_EQ(view->Chart(2)->Data().PointCount(), 0);

  // A 7460 on device 12, pane 4 ("TOTAL:VA"): the same names, its own number.
  auto* v7460 = Open7460(11);
  Image(11).Set32(2420 + 64 * 2 + 8, 0xFFFFFF9C);   // feeder 3
  kdw::test::AsDeviceReplies(Image(11));
  v7460->OnTimer(9186);
  EXPECT_EQ(TrendFile("12_Trend_04_20240305_10.txt"), "100003,0,0,-100,0,0,0,0,0,0,0\r\n");
  EXPECT_EQ(v7460->Chart(4)->Data().Value(2, 0), -100.0);
}

// The curves start at the device's first reading: no 0 before it, neither
// when the page opens nor after a pane was cleared, and the value axis spans
// the readings alone.
TEST_F(TrendViewTest, TheFirstPointIsTheFirstReading) {
  struct Case {
    CRealTimeTrendView* view;
    int paneTimer;
    int (*feederRecord)(int);   // the first register of a feeder's record
    int recordWords;
    int currentWord;            // "Total Current" / "TOTAL:current" in it
    int (*energyRecord)(int);
  };
  const Case cases[] = {
      {Open7460(0), 9183, FeederRecordRegister, 64, 2, EnergyCounterRegister7460},
      {Open7240(1), 9093, Meter7240FeederRegister, 60, 42, EnergyCounterRegister7240},
  };
  for (const Case& c : cases) {
    const int device = c.view->DeviceIndex();
    RegisterImage& image = Image(device);
    image.Set32(c.feederRecord(0) + c.currentWord, 1000);   // 10.0
    image.Set32(c.feederRecord(1) + c.currentWord, 1250);   // 12.5
    // Feeders 1 and 2 sent; 3 to 10 not yet.
    kdw::test::AsDeviceReplies(image, c.feederRecord(0), 2 * c.recordWords);
    kdw::test::AsDeviceReplies(image, c.energyRecord(0), 2 * 18);
    for (int round = 0; round < 2; ++round) {
      c.view->OnTimer(c.paneTimer);
      const kdw::chart::ChartData& data = c.view->Chart(1)->Data();
      ASSERT_EQ(data.PointCount(), 1) << device;
      EXPECT_EQ(data.ValueAt(0, 0), 10.0) << device;
      EXPECT_EQ(data.ValueAt(1, 0), 12.5) << device;
      EXPECT_TRUE(std::isnan(data.ValueAt(2, 0))) << device;
      double low = 0, high = 0;
      ASSERT_TRUE(data.ShownRange(false, low, high));
      EXPECT_EQ(low, 10.0) << device;   // not 0: none was sent
      EXPECT_EQ(high, 12.5) << device;
      // Cleared by a quantity change: the next tick is the first point again.
      c.view->OnTrendQuantityChange(1);
      EXPECT_EQ(c.view->Chart(1)->Data().PointCount(), 0);
    }
  }
}

// A tick before the device sent a feeder's registers on its present link
// (the program's start, or after an outage) shows no value for it: no point
// on the chart and an empty field in the hourly file, not the image's zeros
// or the words from before the outage.
TEST_F(TrendViewTest, AFeederShowsNoValueUntilTheDeviceSentIt) {
  auto* view = Open7460(0);
  RegisterImage& image = Image(0);
  clock.now -= 60;
  view->OnTimer(9183);                                   // pane 1, "TOTAL:current"
  image.Set32(2420 + 2, 1234);                           // feeder 1: 12.34 A
  kdw::test::AsDeviceReplies(image, 2420, 64);
  kdw::test::AsDeviceReplies(image, 8000, 18);
  clock.now += 5;
  view->OnTimer(9183);
  image.ForgetLive();                                    // the link went down
  clock.now += 5;
  view->OnTimer(9183);
  EXPECT_EQ(TrendFile("01_Trend_01_20240305_09.txt"),
            "095858,,,,,,,,,,\r\n"
            "095903,12.34,,,,,,,,,\r\n"
            "095908,,,,,,,,,,\r\n");
  const ChartControl* chart = view->Chart(1);
  ASSERT_EQ(chart->Data().PointCount(), 3);
  EXPECT_TRUE(std::isnan(chart->Data().Value(0, 0)));
  EXPECT_EQ(chart->Data().Value(0, 1), 12.34);
  EXPECT_TRUE(std::isnan(chart->Data().Value(0, 2)));
  for (int s = 1; s < 10; ++s) EXPECT_TRUE(std::isnan(chart->Data().Value(s, 1))) << s;
}

// Hourly files that cannot be written: the view says so once, whichever of
// its panes fail and however often, keeps ticking, and says so again only
// after the files could be written in between.
TEST_F(TrendViewTest, AnHourlyFileThatCannotBeWrittenIsReportedOnce) {
  auto* view = Open7240(0);
  std::filesystem::remove_all(dir.path() / "Trend");
  kdw::test::WriteWholeFile(dir / "Trend", "a file where the folder should be");
  for (int tick = 0; tick < 3; ++tick)
    for (int id : {9093, 9094}) view->OnTimer(id);
  ASSERT_EQ(messages.texts.size(), 1);
  EXPECT_TRUE(messages.texts[0].startsWith("The hourly trend file could not be written:\n" +
                                           QString::fromStdString(dir / "Trend/01_Trend_01_20240305_09.txt: ")))
      << messages.texts[0].toStdString();
  EXPECT_EQ(view->Chart(1)->Data().PointCount(), 3);   // three ticks

  std::filesystem::remove(dir.path() / "Trend");
  for (int id : {9093, 9094}) view->OnTimer(id);
  EXPECT_EQ(messages.texts.size(), 1);
  std::filesystem::remove_all(dir.path() / "Trend");
  kdw::test::WriteWholeFile(dir / "Trend", "");
  view->OnTimer(9094);
  EXPECT_EQ(messages.texts.size(), 2);
}

TEST_F(TrendViewTest, APaneWithoutSourcesNamesItsSeriesSpareAndKeepsTicking) {
  auto* view = Open7240(3);
  OnSelect([](CTrendSelectDialog& d) {
    for (int n = 1; n <= 10; ++n) d.FeederBox(n)->setChecked(false);
    d.OkButton()->click();
    return d.result();
  });
  view->OnSelectTrendFeeders(3);
  EXPECT_EQ(Names(view->Chart(3)), std::vector<std::string>(10, "Spare"));
  view->OnTimer(9095);
  EXPECT_EQ(TrendFile("04_Trend_03_20240305_09.txt"), "095958,,,,,,,,,,\r\n");
  EXPECT_EQ(view->Chart(3)->Data().PointCount(), 1);
  EXPECT_EQ(view->Chart(3)->GetPointLabel(0), "09:59:58");
  // Spare series draw nothing, not a line at 0.
  for (int s = 0; s < 10; ++s) EXPECT_TRUE(std::isnan(view->Chart(3)->Data().Value(s, 0))) << s;
  double low = 0, high = 0;
  EXPECT_FALSE(view->Chart(3)->Data().ShownRange(false, low, high));
  EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(TrendViewTest, TheSelectDialogRefusesElevenAndCancelKeepsThePane) {
  auto* view = Open7240(0);
  bool stayedOpen = false;
  OnSelect([&](CTrendSelectDialog& d) {
    EXPECT_EQ(d.windowTitle(), "WaveForm Select");
    EXPECT_TRUE(d.FeederBox(10)->isChecked());   // the pane's ticks are shown
    EXPECT_FALSE(d.FeederBox(11)->isChecked());
    d.InputBox()->setChecked(true);              // ten feeders and the input
    d.SpanBox()->setCurrentIndex(0);
    d.OkButton()->click();
    stayedOpen = d.result() == 0;
    EXPECT_TRUE(d.InputBox()->isChecked());      // the operator's ticks stay
    d.CancelButton()->click();
    return d.result();
  });
  view->OnSelectTrendFeeders(1);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(messages.Count("Selection count Error."), 1);
  EXPECT_EQ(view->Selection(1), kdw::trend::DefaultTrendSelection());
  EXPECT_EQ(view->PaneTimerStarts(1), 1);
  EXPECT_EQ(view->PaneTimerInterval(1), 5000);

  // The input and nine feeders are ten: accepted.
  OnSelect([](CTrendSelectDialog& d) {
    d.InputBox()->setChecked(true);
    d.FeederBox(1)->setChecked(false);
    d.FeederBox(99)->setChecked(true);
    d.FeederBox(2)->setChecked(false);
    d.OkButton()->click();
    return d.result();
  });
  view->OnSelectTrendFeeders(1);
  EXPECT_EQ(view->Selection(1).input, 1);
  const auto names = Names(view->Chart(1));
  EXPECT_EQ(names[0], "INPUT");
  EXPECT_EQ(names[1], "3 Feeder");
  EXPECT_EQ(names[8], "10 Feeder");
  EXPECT_EQ(names[9], "99 Feeder");
  EXPECT_EQ(messages.Count("Selection count Error."), 1);
}

TEST_F(TrendViewTest, TheSpanRestartsThePaneTimerOnlyWhenItChanges) {
  auto* view = Open7460(0);
  auto chooseSpan = [this](int span) {
    OnSelect([span](CTrendSelectDialog& d) {
      EXPECT_EQ(d.FeederBox(54)->text(), "#54 Feeder");
      EXPECT_EQ(d.FeederBox(55), nullptr);
      EXPECT_EQ(d.InputBox(), nullptr);
      d.SpanBox()->setCurrentIndex(span);
      d.OkButton()->click();
      return d.result();
    });
  };
  view->OnTimer(9184);
  view->OnTimer(9184);
  ASSERT_EQ(view->Chart(2)->Data().PointCount(), 2);

  chooseSpan(0);   // "5Min"
  view->OnSelectTrendFeeders(2);
  EXPECT_EQ(view->PaneTimerInterval(2), 1000);
  EXPECT_EQ(view->PaneTimerStarts(2), 2);
  EXPECT_TRUE(view->PaneTimerActive(2));
  EXPECT_EQ(view->Chart(2)->Data().PointWindow(), 300);
  EXPECT_EQ(view->PaneTimerInterval(1), 5000);   // the other panes keep theirs

  chooseSpan(4);   // "1Day"
  view->OnSelectTrendFeeders(2);
  EXPECT_EQ(view->PaneTimerInterval(2), 5000);
  EXPECT_EQ(view->PaneTimerStarts(2), 3);
  EXPECT_EQ(view->Chart(2)->Data().PointWindow(), 17280);

  view->OnTimer(9184);
  chooseSpan(4);   // unchanged: no restart, but the curves are cleared
  view->OnSelectTrendFeeders(2);
  EXPECT_EQ(view->PaneTimerStarts(2), 3);
  EXPECT_EQ(view->Chart(2)->Data().PointCount(), 0);

  // Cancel: nothing changes, the curves stay.
  view->OnTimer(9184);
  OnSelect([](CTrendSelectDialog& d) {
    d.SpanBox()->setCurrentIndex(0);
    d.FeederBox(20)->setChecked(true);
    d.CancelButton()->click();
    return d.result();
  });
  view->OnSelectTrendFeeders(2);
  EXPECT_EQ(view->PaneTimerStarts(2), 3);
  EXPECT_EQ(view->Selection(2).feeders[19], 0);
  EXPECT_EQ(view->Chart(2)->Data().PointCount(), 1);
}

TEST_F(TrendViewTest, AQuantityChangeClearsOnlyItsPane) {
  auto* view = Open7460(0);
  for (int id : {9183, 9184, 9185, 9186}) view->OnTimer(id);
  view->QuantityBox(3)->setCurrentIndex(5);   // "V1"
  view->OnTrendQuantityChange(3);
  EXPECT_EQ(view->Quantity(3), 5);
  EXPECT_EQ(view->Chart(3)->Data().PointCount(), 0);
  for (int p : {1, 2, 4}) EXPECT_EQ(view->Chart(p)->Data().PointCount(), 1) << p;
  Image(0).Set32(2420 + 16, 22050);
  kdw::test::AsDeviceReplies(Image(0));
  view->OnTimer(9185);
  EXPECT_EQ(view->Chart(3)->Data().Value(0, 0), 220.5);
}

TEST_F(TrendViewTest, ADoubleClickOnAChartResetsItsViewAndReadsTheBoxes) {
  auto* view = Open7240(0);
  view->QuantityBox(2)->setCurrentIndex(7);
  view->OnTrendPaneEvent(4, {-1, 2});
  EXPECT_EQ(view->Quantity(2), 7);
  ChartControl* chart = view->Chart(4);
  chart->SetDisplaySwitch(kdw::chart::kSwitchView, 0);
  view->OnTrendPaneEvent(4, {-1, 1});
  EXPECT_EQ(chart->DisplaySwitch(kdw::chart::kSwitchView), 1);
}

TEST_F(TrendViewTest, TheFolderTimerMakesTheTrendFolderAgainAndOneViewPerDevice) {
  auto* view = Open7460(0);
  view->OnTimer(9089);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Trend"));
  std::filesystem::remove_all(dir.path() / "Trend");
  view->OnTimer(9089);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Trend"));
  EXPECT_EQ(Open<CDlgWaveFormORVA7460>(22, 0), view);
  EXPECT_EQ(OpenChildren(), 1);
  Close(view);
  EXPECT_EQ(OpenChildren(), 0);
}

}  // namespace
