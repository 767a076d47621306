// The 7460 and 7472 Status All sheets against the device simulator: the main
// frame's workers poll a 7460 and a 7472, the sheets' pages show what they
// serve.
#include <QTest>

#include <gtest/gtest.h>

#include "controls/grid/GridCtrl.h"
#include "tests/support/devsim.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"
#include "views/meter_status/dlg_status_all_orva7460_sheet.h"
#include "views/meter_status/dlg_status_all_orva7472_sheet.h"
#include "views/meter_status/dlg_status_all_orva74xx_pages.h"

using kdw::meter_status::Page7460;

namespace {

bool Shows(const CDlgStatusAllORVA74xx_Sheet* sheet, Page7460 page, int row, int col,
           const QString& text) {
  const CGridCtrl* grid = sheet->Page(page)->Grid();
  return QTest::qWaitFor([&] { return grid->GetItemText(row, col) == text; }, 20000);
}

TEST(StatusAll7460Devsim, ServedValuesAppearOnThePages) {
  kdw::test::EnsureQApplication();
  kdw::test::DevSim sim({"1:7460:feeders=54", "2:7472:feeders=12"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  // 7460: the last feeder's current, feeder 10's R voltage, its leakage with
  // the alarm bit, the present V1 average and temperature.
  ASSERT_EQ(sim.Command("set32 1 input 5814 98765"), "OK");   // 2420 + 64 * 53 + 2
  ASSERT_EQ(sim.Command("set32 1 input 3076 23456"), "OK");   // 2420 + 64 * 10 + 16
  ASSERT_EQ(sim.Command("set 1 input 3061 0x8123"), "OK");    // 2420 + 64 * 10 + 1
  ASSERT_EQ(sim.Command("set32 1 input 5920 23200"), "OK");
  ASSERT_EQ(sim.Command("set 1 input 5957 -100"), "OK");
  // 7472: the last feeder's current, feeder 0's S voltage, the last
  // interval's V3-1 maximum.
  ASSERT_EQ(sim.Command("set32 2 input 3126 31415"), "OK");   // 2420 + 64 * 11 + 2
  ASSERT_EQ(sim.Command("set32 2 input 2452 22222"), "OK");   // 2420 + 32
  ASSERT_EQ(sim.Command("set32 2 input 5994 40123"), "OK");

  kdw::test::SimFrame frame;
  ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Meter7460", 2}, {"Meter7472", 4}})) << frame.Error();

  auto* s60 = frame.Open<CDlgStatusAllORVA7460_Sheet>(17, 0);
  ASSERT_NE(s60, nullptr);
  auto* s72 = frame.Open<CDlgStatusAllORVA7472_Sheet>(42, 1);
  ASSERT_NE(s72, nullptr);

  // The pages' own timers refresh them; nothing is fired by hand here.
  EXPECT_TRUE(Shows(s60, Page7460::All, 54, 2, "987.65"));
  EXPECT_TRUE(Shows(s60, Page7460::All, 54, 1, "3P4W"));
  EXPECT_TRUE(Shows(s60, Page7460::All, 54, 10, "1"));          // CB of the state word 0x8001
  EXPECT_TRUE(Shows(s60, Page7460::All, 11, 9, "29.1"));
  EXPECT_EQ(s60->Page(Page7460::All)->Grid()->GetCell(11, 9)->GetTextColour(),
            kdw::meter_status::kAlarmText);
  EXPECT_TRUE(Shows(s60, Page7460::R, 11, 1, "234.56"));
  EXPECT_TRUE(Shows(s60, Page7460::MinMax, 1, 1, "232.00"));
  EXPECT_TRUE(Shows(s60, Page7460::MinMax, 1, 5, "-10.0"));
  EXPECT_TRUE(Shows(s60, Page7460::MinMax, 2, 12, "-5.2"));      // the simulator's own value

  EXPECT_TRUE(Shows(s72, Page7460::All, 12, 2, "314.15"));
  EXPECT_TRUE(Shows(s72, Page7460::S, 1, 1, "222.22"));
  EXPECT_TRUE(Shows(s72, Page7460::MinMax, 9, 10, "401.23"));
  EXPECT_TRUE(Shows(s72, Page7460::MinMax, 2, 12, "-5.2"));
  EXPECT_EQ(s72->Page(Page7460::All)->Grid()->GetRowCount(), 13);
}

}  // namespace
