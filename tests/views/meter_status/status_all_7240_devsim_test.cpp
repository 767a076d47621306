// The 7240 Status All sheet against the device simulator: the main frame's
// worker polls the meter, the sheet's pages show what it serves.
#include <QTest>

#include <gtest/gtest.h>

#include <string>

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

// A meter in the simple view mode serves its simple-data records beside the
// full ones: the Simple Data page and the All page read a feeder's current
// and power factor alike.
TEST(StatusAll7240Devsim, SimpleDataAndAllPagesReadAFeederAlike) {
  kdw::test::EnsureQApplication();
  kdw::test::DevSim sim({"1:7240:feeders=5"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  kdw::test::SimFrame frame;
  ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Meter7240", 3, 1}})) << frame.Error();

  auto* sheet = frame.Open<CDlgStatusAllORVA7240_Sheet>(25, 0);
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->Pages().size(), 7u);
  CDlgStatusAllORVA7240_Page* all = sheet->Pages()[0];
  CDlgStatusAllORVA7240_Page* simple = sheet->Pages()[6];
  constexpr int kRow = 4;   // feeder 4
  auto text = [](CDlgStatusAllORVA7240_Page* page, int col) {
    return page->FeederGrid()->GetItemText(kRow, col).toStdString();
  };
  // Wait for both records to be polled, then hold the values still.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return text(simple, 2) != "0.00" && text(all, 2) != "0.00"; }, 15000));
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  const bool alike = QTest::qWaitFor(
      [&] { return text(simple, 2) == text(all, 2) && text(simple, 6) == text(all, 6); }, 15000);
  EXPECT_TRUE(alike) << "A " << text(simple, 2) << " / " << text(all, 2) << ", PF "
                     << text(simple, 6) << " / " << text(all, 6);
  EXPECT_EQ(text(all, 6), "0.92");
  const double amps = std::stod(text(all, 2));
  EXPECT_GT(amps, 3.0);   // devsim: 3 A and a little more per feeder
  EXPECT_LT(amps, 4.0);
}

}  // namespace
