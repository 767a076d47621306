// The 7240 Status All sheet against the device simulator: the main frame's
// worker polls the meter, the sheet's pages show what it serves.
#include <QTest>

#include <gtest/gtest.h>

#include "controls/grid/GridCtrl.h"
#include "tests/support/devsim.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"
#include "views/meter_status/dlg_status_all_orva7240_pages.h"
#include "views/meter_status/dlg_status_all_orva7240_sheet.h"

namespace {

TEST(StatusAll7240Devsim, ServedValuesAppearOnThePages) {
  kdw::test::EnsureQApplication();
  kdw::test::DevSim sim({"1:7240:feeders=99"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  ASSERT_EQ(sim.Command("set32 1 input 204 98765"), "OK");     // input current
  ASSERT_EQ(sim.Command("set32 1 input 452 31415"), "OK");     // feeder 3 current (230 + 60 * 3 + 42)
  ASSERT_EQ(sim.Command("set 1 input 10000 1"), "OK");         // input wiring 3P3W

  kdw::test::SimFrame frame;
  ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Meter7240", 3}})) << frame.Error();

  auto* sheet = frame.Open<CDlgStatusAllORVA7240_Sheet>(25, 0);
  ASSERT_NE(sheet, nullptr);
  CDlgStatusAllORVA7240_Page* all = sheet->Pages()[0];

  // The page's own timer refreshes it; nothing is fired by hand here.
  EXPECT_TRUE(QTest::qWaitFor([&] { return all->SystemGrid()->GetItemText(1, 2) == "987.65"; }, 15000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return all->FeederGrid()->GetItemText(4, 2) == "314.15"; }, 15000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return all->SystemGrid()->GetItemText(1, 1) == "3P3W"; }, 15000));
}

}  // namespace
