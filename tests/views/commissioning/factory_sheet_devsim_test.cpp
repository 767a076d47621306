// The factory sheets against the device simulator with real workers: a
// calibration command, an energy-counter preset and a demand SET of a 7460
// and a 7240 reach the simulator's registers at the right addresses.
#include <QTest>

#include <gtest/gtest.h>

#include "comm/frame_state.h"
#include "commissioning/dlg_setting_orva7460_bral_sheet_demand.h"
#include "commissioning/dlg_setting_orva_bral_sheet.h"
#include "commissioning/dlg_setting_orva_bral_sheet_cal.h"
#include "commissioning/dlg_setting_orva_bral_sheet_kwh.h"
#include "commissioning/energy_preset_model.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/button_qz.h"
#include "tests/support/devsim.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"

#include <QLineEdit>
#include <QPushButton>

using kdw::commissioning::BenchCommand;

namespace {

constexpr int kWaitMs = 20000;

bool SimShows(kdw::test::DevSim& sim, const std::string& command, const std::string& value) {
  return QTest::qWaitFor([&] { return sim.Command(command) == value; }, kWaitMs);
}

TEST(FactorySheetDevsim, CommandsPresetsAndDemandReachTheMeters) {
  kdw::test::EnsureQApplication();
  kdw::test::DevSim sim({"1:7460:feeders=54", "2:7240:feeders=99"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");   // the counters stand still

  kdw::test::SimFrame frame;
  ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Meter7460", 2}, {"Meter7240", 3}})) << frame.Error();
  ASSERT_TRUE(frame.WaitLinked());
  auto& messages = frame.messages;
  Frame().AccessLevel = 1;

  auto* s60 = frame.Open<CDlgSettingORVA7460_BRAL_Sheet>(37, 0);
  ASSERT_NE(s60, nullptr);
  auto* s40 = frame.Open<CDlgSettingORVA7240_BRAL_Sheet>(43, 1);
  ASSERT_NE(s40, nullptr);

  // The bench shows the served values once the link is up.
  CGridCtrl* bench60 = s60->CalibrationPage()->Grid();
  EXPECT_TRUE(QTest::qWaitFor([&] {
    const QString v = bench60->GetItemText(1, 1);
    return !v.isEmpty() && v != "---" && v != "0.00";
  }, kWaitMs));

  // Calibration commands: V Cali of the 7460 at 1411, SD Save of the 7240 at
  // 14533; the set-up block of the 7240 at 14500-14507.
  s60->CalibrationPage()->CommandButton(BenchCommand::VCali)->click();
  s40->CalibrationPage()->CommandButton(BenchCommand::SdSave)->click();
  s40->CalibrationPage()->Edit(CCalibrationBenchPage::Field::Volt)->setText("230");
  s40->CalibrationPage()->WriteButton()->click();
  EXPECT_TRUE(SimShows(sim, "get 1 hold 1411", "1"));
  EXPECT_TRUE(SimShows(sim, "get 2 hold 14533", "4660"));
  EXPECT_TRUE(SimShows(sim, "get32 2 hold 14502", "230"));
  EXPECT_TRUE(SimShows(sim, "get32 2 hold 14504", "5"));

  // Energy presets. The 7460's feeder 1 total kWh is preset at device
  // register 2002 and read back at 8000; the 7240's at 8022, with the commit
  // word at 14532, and "Control Success" for each.
  // Each SET follows its Refresh once the read has arrived and the grid is
  // drawn again (the main frame raises the flag, the page lowers it).
  auto refreshed = [&](CKwhPresetPage* k, int device) {
    Frame().ReplyFlags[device][kdw::commissioning::kKwhReadTag] = 7;
    k->RefreshButton()->click();
    return QTest::qWaitFor([&] { return Frame().ReplyFlags[device][kdw::commissioning::kKwhReadTag] == 0; }, kWaitMs);
  };
  CKwhPresetPage* k60 = s60->KwhPage();
  ASSERT_TRUE(refreshed(k60, 0));
  k60->Grid()->SetItemText(1, 1, "1234.5");
  k60->Grid()->SetItemText(54, 9, "7.7");
  k60->SetButton()->click();
  CKwhPresetPage* k40 = s40->KwhPage();
  ASSERT_TRUE(refreshed(k40, 1));
  k40->Grid()->SetItemText(2, 3, "4321.0");
  k40->Grid()->SetItemText(1, 1, "55.5");   // the input's kWh of yesterday
  k40->SetButton()->click();
  EXPECT_TRUE(SimShows(sim, "get32 1 input 8000", "12345"));
  EXPECT_TRUE(SimShows(sim, "get32 1 input 8970", "77"));   // 8000 + 18 * 53 + 16
  EXPECT_TRUE(SimShows(sim, "get32 1 hold 2974", "4660"));
  EXPECT_TRUE(SimShows(sim, "get32 2 input 8022", "43210"));
  EXPECT_TRUE(SimShows(sim, "get32 2 input 8002", "555"));
  EXPECT_TRUE(SimShows(sim, "get 2 hold 14532", "4660"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return messages.texts.count("Control Success") == 2; }, kWaitMs))
      << messages.texts.join(", ").toStdString();
  // After the next poll a Refresh shows the preset values.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    k60->RefreshButton()->click();
    return k60->Grid()->GetItemText(1, 1) == "1234.5";
  }, kWaitMs));

  // Demand: GET shows the meter's settings, an edit and SET write them back.
  CDlgSettingORVA7460_BRAL_Sheet_Demand* d = s60->DemandPage();
  ASSERT_EQ(sim.Command("set 1 hold 1501 85"), "OK");
  d->GetButton()->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return d->SettingsGrid()->GetItemText(1, 1) == "85"; }, kWaitMs));
  d->SettingsGrid()->ApplyCellEdit(1, 4, "Y");
  d->FeederGrid()->ApplyCellEdit(54, 2, "321");
  d->FeederGrid()->ApplyCellEdit(2, 1, "2:External DO use");
  d->SetButton()->click();
  EXPECT_TRUE(SimShows(sim, "get 1 hold 1504", "4660"));
  EXPECT_TRUE(SimShows(sim, "get 1 hold 1829", "321"));   // 1500 + 11 + 6 * 53
  EXPECT_TRUE(SimShows(sim, "get 1 hold 1516", "2"));     // 1500 + 10 + 6 * 1
  EXPECT_EQ(sim.Command("get 1 hold 1501"), "85");
  EXPECT_EQ(messages.texts.count("Control Fail"), 0);
}

}  // namespace
