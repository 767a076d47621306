// The relay status view, alarm view and event lists against the device
// simulator as an 8620: the main frame's worker polls the relay, the pages
// show what it serves, and READ's coil reaches it.
#include <QTest>

#include <gtest/gtest.h>

#include "controls/grid/GridCtrl.h"
#include "controls/widgets/chart2.h"
#include "tests/support/devsim.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"
#include "views/motor/dlg_alarm_ltw.h"
#include "views/motor/dlg_event_list_ltw.h"
#include "views/motor/dlg_status_ltw.h"
#include "views/motor/dlg_status_sheet_main.h"
#include "views/motor/dlg_status_sheet_physical.h"
#include "views/motor/dlg_status_sheet_vector.h"
#include "views/motor/relay_alarm_model.h"

namespace {

constexpr int kWaitMs = 15000;

bool CellBecomes(const CGridCtrl* grid, int row, int col, const QString& text) {
  return QTest::qWaitFor([&] { return grid->GetItemText(row, col) == text; }, kWaitMs);
}

TEST(RelayPagesDevsim, PagesShowTheSimulatorsValuesAndReadReachesIt) {
  kdw::test::EnsureQApplication();
  kdw::test::DevSim sim({"1:8620"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  ASSERT_EQ(sim.Command("setf 1 14 381.25"), "OK");     // voltage A-B
  ASSERT_TRUE(sim.Set(1, "hold", 58, 0x0300));          // rating 60A LV
  ASSERT_TRUE(sim.Set(1, "hold", 160, 0x0060));         // both faults
  ASSERT_TRUE(sim.Set(1, "hold", 161, 0x0005));         // two error bits
  ASSERT_TRUE(sim.Set(1, "hold", 256, 0x00A3));
  ASSERT_EQ(sim.Command("setf 1 182 4.5"), "OK");       // gain
  ASSERT_EQ(sim.Command("setf 1 1706 -30.5"), "OK");    // current a angle
  ASSERT_EQ(sim.Command("coil 1 17"), "0");

  kdw::test::SimFrame frame;
  ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Relay8620", 1}})) << frame.Error();
  auto& messages = frame.messages;

  // Status view: the tabs redraw on their own timers.
  auto* status = frame.Open<CDlgStatusLTW>(0, 0);
  ASSERT_NE(status, nullptr);
  CDlgStatusSheetMain* main = status->MainPage();
  EXPECT_TRUE(CellBecomes(main->MeasurementGrid(), 1, 1, "381.25"));
  EXPECT_TRUE(CellBecomes(main->InformationGrid(), 1, 0, "orva8620 60A LV"));
  EXPECT_EQ(main->InformationGrid()->GetItemText(2, 0), "Firmware version : 1.22");
  EXPECT_EQ(main->InformationGrid()->GetItemText(3, 0), "Diagnosis version : Full Line 1.22.1");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return main->MotorStatusGrid()->GetCell(3, 1)->GetBackColour() == kdw::motor::kRed; }, kWaitMs));
  CChart2* chart = status->VectorPage()->Chart();
  EXPECT_TRUE(QTest::qWaitFor([&] { return chart->m_nAngle[3] == -30; }, kWaitMs));

  // The physical tab shows the image of its creation until READ.
  CDlgStatusSheetPhysical* physical = status->PhysicalPage();
  physical->OnPhysicalRefresh();
  EXPECT_TRUE(QTest::qWaitFor([&] { return sim.Command("coil 1 17") == "1"; }, kWaitMs));
  EXPECT_TRUE(CellBecomes(physical->FirstGrid(), 1, 1, "4.5"));
  EXPECT_FALSE(physical->RedrawTimer()->isActive());

  // Alarm view.
  auto* alarm = frame.Open<CDlgAlarmLTW>(13, 0);
  ASSERT_NE(alarm, nullptr);
  EXPECT_TRUE(CellBecomes(alarm->ExtendedErrorGrid(), 1, 0, "A3"));
  const CGridCtrl* error = alarm->LampGrid(kdw::motor::LampGrid::Error);
  EXPECT_EQ(error->GetCell(1, 0)->GetBackColour(), kdw::motor::kLampRed);
  EXPECT_EQ(error->GetCell(2, 0)->GetBackColour(), kdw::motor::kLampGreen);
  EXPECT_EQ(error->GetCell(3, 0)->GetBackColour(), kdw::motor::kLampRed);

  // Event lists: the simulator's two protection and three diagnostic events,
  // then a new protection event that moves the head and the counter.
  auto* events = frame.Open<CDlgEventListLTW>(10, 0);
  ASSERT_NE(events, nullptr);
  EXPECT_TRUE(CellBecomes(events->ProtectionGrid(), 3, 1, "Stall"));
  EXPECT_EQ(events->ProtectionGrid()->GetItemText(2, 0), "2026-01-01 00:00:00");
  EXPECT_EQ(events->ProtectionGrid()->GetItemText(2, 1), "Over Current");
  EXPECT_EQ(events->ProtectionGrid()->GetItemText(2, 2), "48.00");
  EXPECT_EQ(events->ProtectionGrid()->GetItemText(2, 5), "10.00");
  EXPECT_TRUE(CellBecomes(events->DiagnosticGrid(), 4, 1, "MOT_OK"));
  EXPECT_EQ(events->DiagnosticGrid()->GetItemText(2, 1), "STS_In Check");
  ASSERT_EQ(sim.Command("set32 1 hold 486 1767232800"), "OK");   // record 2
  ASSERT_EQ(sim.Command("set32 1 hold 488 7"), "OK");            // Ground Fault
  ASSERT_TRUE(sim.Set(1, "hold", 460, 3));
  ASSERT_TRUE(sim.Set(1, "hold", 461, 2));
  EXPECT_TRUE(CellBecomes(events->ProtectionGrid(), 4, 1, "Ground Fault"));
  EXPECT_EQ(events->ProtectionGrid()->GetItemText(4, 0), "2026-01-01 02:00:00");

  EXPECT_TRUE(messages.texts.empty()) << messages.texts.join("|").toStdString();
}

}  // namespace
