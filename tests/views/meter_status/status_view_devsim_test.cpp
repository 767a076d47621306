// The single status views against the device simulator: the main frame's
// workers poll a 7460 and a 7240, the tree opens "3 Feeder" of the 7460 and
// "Input Status" of the 7240, and the views show what the simulator serves.
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/device_tree.h"
#include "comm/frame_state.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/chart.h"
#include "tests/support/devsim.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"
#include "views/meter_status/dlg_status_orva7240.h"
#include "views/meter_status/dlg_status_orva7460.h"

namespace {

constexpr int kWaitMs = 20000;

bool Shows(const CGridCtrl* grid, int row, int col, const QString& text) {
  return QTest::qWaitFor([&] { return grid->GetItemText(row, col) == text; }, kWaitMs);
}

// Double-clicks the tree item `text` under the device's item (or under its
// "Feeder" folder) the way the operator does.
void OpenFromTree(CMainFrame& frame, int device, const QString& text, bool inFolder) {
  auto* pane = qobject_cast<CORVA_TreeView*>(frame.TreeWidget());
  ASSERT_NE(pane, nullptr);
  QTreeWidgetItem* parent = pane->DeviceItem(device);
  if (inFolder) parent = pane->FindChild(parent, QStringLiteral("Feeder"));
  ASSERT_NE(parent, nullptr);
  QTreeWidgetItem* item = pane->FindChild(parent, text);
  ASSERT_NE(item, nullptr);
  pane->Tree()->setCurrentItem(item);
  pane->OpenPageFromTree();
}

TEST(StatusViewDevsim, FeederOfA7460AndInputOfA7240ShowServedValuesAndPhasors) {
  kdw::test::EnsureQApplication();
  kdw::test::DevSim sim({"1:7460:feeders=54", "2:7240:feeders=5"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  // 7460 feeder 3 (index 2): current, R voltage and angle, the feeder's
  // demand current, the ZCT column's IGR of -1.0 mA.
  const int f3 = 2420 + 64 * 2;
  ASSERT_EQ(sim.Command("set32 1 input " + std::to_string(f3 + 2) + " 98765"), "OK");
  ASSERT_EQ(sim.Command("set32 1 input " + std::to_string(f3 + 16) + " 23456"), "OK");
  ASSERT_EQ(sim.Command("set 1 input " + std::to_string(f3 + 28) + " 3000"), "OK");
  ASSERT_EQ(sim.Command("set32 1 input 6092 65536"), "OK");        // 6000 + 34 * 2 + 24
  ASSERT_EQ(sim.Command("set32 1 input 9052 4294967286"), "OK");   // 9012 + 18 * 2 + 4: -10
  // 7240 input: total current, R phase voltage and angle, the system wiring
  // (read when the device connects).
  ASSERT_EQ(sim.Command("set32 2 input 204 123456"), "OK");
  ASSERT_EQ(sim.Command("set32 2 input 150 23100"), "OK");
  ASSERT_EQ(sim.Command("set 2 input 164 1500"), "OK");
  ASSERT_EQ(sim.Command("set 2 input 10000 0"), "OK");

  kdw::test::SimFrame frame;
  ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Meter7460", 2}, {"Meter7240", 3}})) << frame.Error();

  OpenFromTree(*frame, 0, QStringLiteral("3 Feeder"), true);
  ASSERT_NE(frame->ActiveChild(), nullptr);
  auto* v60 = dynamic_cast<CDlgStatusORVA7460*>(frame->ActiveChild()->Page());
  ASSERT_NE(v60, nullptr);
  EXPECT_EQ(Frame().SelectedFeeder[0], 3);
  OpenFromTree(*frame, 1, QStringLiteral("Input Status"), true);
  ASSERT_NE(frame->ActiveChild(), nullptr);
  auto* v40 = dynamic_cast<CDlgStatusORVA7240*>(frame->ActiveChild()->Page());
  ASSERT_NE(v40, nullptr);
  EXPECT_EQ(Frame().SelectedFeeder[1], 0);

  // The views' own timers refresh them; nothing is fired by hand here.
  EXPECT_EQ(v60->MainGrid()->GetItemText(1, 1), "3");
  EXPECT_TRUE(Shows(v60->MainGrid(), 4, 1, "987.65"));
  EXPECT_TRUE(Shows(v60->MainGrid(), 2, 1, "3P4W"));
  EXPECT_TRUE(Shows(v60->MainGrid(), 11, 1, "655.36"));
  EXPECT_TRUE(Shows(v60->MainGrid(), 25, 1, "1"));            // the simulator's CB bit
  EXPECT_TRUE(Shows(v60->PhaseGrid(), 1, 1, "234.56"));
  EXPECT_TRUE(Shows(v60->LeakageGrid(), 4, 2, "-1.0"));
  EXPECT_TRUE(Shows(v60->LeakageGrid(), 2, 2, "3P4W"));
  CChart* phasor = v60->PhasorChart();
  EXPECT_FALSE(phasor->isHidden());
  EXPECT_EQ(phasor->m_nStyle, 0);
  EXPECT_FLOAT_EQ(phasor->m_fVoltage[0], 234.56f);
  EXPECT_FLOAT_EQ(phasor->m_fAngle[0], 30.0f);
  EXPECT_GT(phasor->m_fCurrent[1], 0.0f);

  EXPECT_EQ(v40->BuiltLayout(), kdw::meter_status::Layout7240View::FullTotal);
  EXPECT_EQ(v40->MainGrid()->GetItemText(1, 1), "Input");
  EXPECT_TRUE(Shows(v40->MainGrid(), 3, 1, "1234.56"));
  EXPECT_TRUE(Shows(v40->MainGrid(), 2, 1, "3P4W"));
  EXPECT_TRUE(Shows(v40->PhaseGrid(), 1, 1, "231.00"));
  EXPECT_TRUE(Shows(v40->PhaseGrid(), 9, 1, "15.00"));
  EXPECT_EQ(v40->Chart()->m_nStyle, 0);
  EXPECT_FLOAT_EQ(v40->Chart()->m_fVoltage[0], 231.0f);
  EXPECT_FLOAT_EQ(v40->Chart()->m_fAngle[0], 15.0f);

  // "2 Feeder" of the 7240: a view of its own, in the Full feeder layout;
  // the input's view keeps the input.
  OpenFromTree(*frame, 1, QStringLiteral("2 Feeder"), true);
  auto* feeder2 = dynamic_cast<CDlgStatusORVA7240*>(frame->ActiveChild()->Page());
  ASSERT_NE(feeder2, nullptr);
  EXPECT_NE(feeder2, v40);
  EXPECT_EQ(feeder2->BuiltLayout(), kdw::meter_status::Layout7240View::FullFeeder);
  EXPECT_TRUE(Shows(feeder2->MainGrid(), 1, 1, "2"));
  QTest::qWait(1200);   // a refresh of the input's view
  EXPECT_EQ(v40->BuiltLayout(), kdw::meter_status::Layout7240View::FullTotal);
  EXPECT_EQ(v40->MainGrid()->GetItemText(1, 1), "Input");
}

}  // namespace
