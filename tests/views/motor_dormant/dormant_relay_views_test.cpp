// The dormant relay views opened by their templates: the ZHV status view's
// grids and its way into the alarm chart, the test waveform's pattern, and
// the empty views.
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/chart/chart_control.h"
#include "tests/support/page_fixture.h"
#include "views/motor_dormant/dlg_empty_relay_views.h"
#include "views/motor_dormant/dlg_status_zhv.h"
#include "views/motor_dormant/dlg_wave_form_halvorn.h"

namespace {

class DormantRelayViewTest : public kdw::test::PageFixture {
 protected:
  void SetFloat(int device, int reg, float value) {
    auto p = FloatToRegisterPair(value);
    Image(device).Set(reg, p[0]);
    Image(device).Set(reg + 1, p[1]);
  }
  static uint32_t Back(const CGridCtrl* grid, int row, int col) {
    return grid->GetCell(row, col)->GetBackColour();
  }
};

TEST_F(DormantRelayViewTest, ZhvStatusShowsMeasurementsAndMotorCondition) {
  SetDevice(2, 0);
  SetFloat(2, 14, 380.25f);     // Voltage A-B
  SetFloat(2, 54, 0.876f);      // Power Factor, two decimals
  Image(2).Set32(36, 0xFFFFFFFF);   // Total Whr, "%d"
  Image(2).Set(56, 42);         // Themal Capacity
  Image(2).Set32(32, 7500);     // 2 h 5 min
  Image(2).Set(324, 1);         // row 1: warning 1, alarm 1
  Image(2).Set(322, 1);
  Image(2).Set(325, 1);         // row 2: warning only
  Image(2).Set(327, 2);         // row 3: neither combination
  Image(2).Set(331, 5);         // row 6: an alarm
  auto* view = Open<CDlgStatusZHV>(1, 2);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Document()->OpenViewTable[2][1], view);
  EXPECT_EQ(view->RefreshTimer()->interval(), 1000);
  view->OnTimer(9050);

  const CGridCtrl* m = view->MeasurementGrid();
  EXPECT_EQ(m->GetRowCount(), 24);
  EXPECT_EQ(Cell(m, 1, 0), "Voltage A-B");
  EXPECT_EQ(Cell(m, 1, 1), "380.2");   // 380.25f rounds as the float holds it
  EXPECT_EQ(Cell(m, 1, 2), "V");
  EXPECT_EQ(Cell(m, 10, 1), "-1");
  EXPECT_EQ(Cell(m, 19, 1), "0.88");
  EXPECT_EQ(Cell(m, 20, 0), "Themal Capacity");
  EXPECT_EQ(Cell(m, 20, 1), "42");
  EXPECT_EQ(Cell(m, 22, 1), "2Hour 5Min");

  const CGridCtrl* c = view->ConditionGrid();
  EXPECT_EQ(c->GetRowCount(), 13);
  EXPECT_EQ(Cell(c, 1, 1), "Alarm");
  EXPECT_EQ(Back(c, 1, 1), 0x0000FFu);
  EXPECT_EQ(Cell(c, 2, 1), "Warning");
  EXPECT_EQ(Back(c, 2, 1), 0x277FFFu);
  EXPECT_EQ(Cell(c, 3, 1), "");        // left as it was
  EXPECT_EQ(Cell(c, 4, 1), "OK");
  EXPECT_EQ(Back(c, 4, 1), 0x80FF00u);
  EXPECT_EQ(Cell(c, 6, 1), "Alarm");
  EXPECT_EQ(Cell(c, 12, 1), "OK");

  // Row 3 becomes OK, then keeps it through an unknown combination.
  Image(2).Set(327, 0);
  view->OnTimer(9050);
  EXPECT_EQ(Cell(c, 3, 1), "OK");
  Image(2).Set(327, 3);
  view->OnTimer(9050);
  EXPECT_EQ(Cell(c, 3, 1), "OK");
}

TEST_F(DormantRelayViewTest, ZhvStatusClickOpensTheAlarmChartForItsOwnDevice) {
  SetDevice(2, 0);
  SetDevice(5, 0);
  auto* view = Open<CDlgStatusZHV>(1, 2);
  ASSERT_NE(view, nullptr);
  Frame().SelectedDevice = 5;   // the tree has moved on
  view->OnConditionGridClick(3, 0);   // the name column does nothing
  EXPECT_EQ(OpenChildren(), 1);
  view->OnConditionGridClick(3, 1);
  EXPECT_EQ(Frame().SelectedAlarmItem[2], 2);
  EXPECT_EQ(Frame().SelectedDevice, 5);
  ASSERT_EQ(OpenChildren(), 2);
  CDevicePage* chart = view->Document()->OpenViewTable[2][7];
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->DeviceIndex(), 2);
  // A second click only brings it to the front.
  view->OnConditionGridClick(5, 1);
  EXPECT_EQ(OpenChildren(), 2);
  EXPECT_EQ(Frame().SelectedAlarmItem[2], 4);
}

TEST_F(DormantRelayViewTest, TestWaveformReadDrawsThePatternAndClearDiscardsIt) {
  SetDevice(0, 0);
  auto* view = Open<CDlgWaveFormHALVORN>(8, 0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Document()->OpenViewTable[0][8], view);
  EXPECT_EQ(view->Document()->OpenViewTable[0][6], nullptr);
  const ChartControl* chart = view->Chart();
  const int switches[8] = {1, 1, 1, 1, 0, 0, 0, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(chart->DisplaySwitch(i), switches[i]) << i;

  for (int pass = 0; pass < 2; ++pass) {   // READ twice gives the same curve
    QTest::mouseClick(view->ReadButton(), Qt::LeftButton);
    const auto& d = chart->Data();
    ASSERT_EQ(d.SeriesCount(), 1);
    ASSERT_EQ(d.PointCount(), 5000);
    const std::pair<int, double> expected[] = {{0, 1},  {19, 20}, {20, 19}, {39, 0},   {40, 1},
                                               {59, 20}, {79, 0},  {99, 20}, {100, 20}, {4999, 20}};
    for (auto [i, v] : expected) EXPECT_EQ(d.Value(0, i), v) << "point " << i;
    EXPECT_EQ(d.Series(0).name, "#0");
    EXPECT_EQ(d.Series(0).style, 2);
  }

  QTest::mouseClick(view->ClearButton(), Qt::LeftButton);
  const auto& d = chart->Data();
  EXPECT_EQ(d.SeriesCount(), 10);
  EXPECT_EQ(d.PointCount(), 1);
  for (int s = 0; s < 10; ++s) EXPECT_EQ(d.Value(s, 0), 0.0) << s;
  EXPECT_EQ(d.Series(4).name, "#4");
  EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(DormantRelayViewTest, EmptyViewsShowTheirFormAndNeverEnterTheTable) {
  SetDevice(0, 0);
  const int kinds[] = {2, 5, 11, 12, 14, 15};
  for (int viewType : kinds) {
    auto* view = Open<CEmptyRelayView>(viewType, 0);
    ASSERT_NE(view, nullptr) << viewType;
    EXPECT_FALSE(view->IsRegistered()) << viewType;
    EXPECT_EQ(view->Document()->View(0, viewType), nullptr) << viewType;
    EXPECT_EQ(view->TemplateIndex(), viewType);
  }
  auto* setting = Open<CDlgSettingHALVORN>(5, 0);   // a second one: nothing to activate
  ASSERT_NE(setting, nullptr);
  EXPECT_EQ(setting->Tabs()->count(), 0);
}

}  // namespace
