// The feeder settings pages against the device simulator: the main page's
// Read fills the feeder grid, and a feeder edit followed by the sheet's Write
// reaches exactly that feeder's holding registers.
#include <QTest>

#include <gtest/gtest.h>

#include <array>

#include "controls/grid/GridCtrl.h"
#include "tests/support/devsim.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_feeder.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"

namespace {

using namespace kdw::meter_settings;

constexpr int kWait = 20000;

class FeederSettingsDevsim : public ::testing::Test {
 protected:
  void SetUp() override {
    kdw::test::EnsureQApplication();
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    ASSERT_EQ(sim.Command("freeze on"), "OK");
    ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Meter7460", 2}, {"Meter7472", 4}})) << frame.Error();
    ASSERT_TRUE(frame.WaitLinked());
  }

  bool WaitForMessage(const QString& text, int count) {
    return QTest::qWaitFor([&] { return messages.Count(text) >= count; }, kWait);
  }

  // The meter's 20 holding registers of a feeder.
  std::array<int, 20> Registers(int unit, int feeder) {
    std::array<int, 20> r{};
    for (int w = 0; w < 20; ++w) r[size_t(w)] = sim.Get(unit, "hold", 240 + 20 * feeder + w);
    return r;
  }

  void SetRegister(int unit, int feeder, int word, int value) {
    ASSERT_EQ(sim.Command("set " + std::to_string(unit) + " hold " +
                          std::to_string(240 + 20 * feeder + word) + " " + std::to_string(value)),
              "OK");
  }

  // Gives the meter's feeder `feeder` a record of distinct values.
  void SeedFeeder(int unit, int feeder) {
    const int words[20] = {5, 150, 1, 2, 0, 0, 0, 50, 0, 8000, 0, 300, 2, 7, 8, 0, 1, 0x1111, 0x2222, 0x3333};
    for (int w = 0; w < 20; ++w) SetRegister(unit, feeder, w, words[w]);
  }

  kdw::test::DevSim sim{{"1:7460", "2:7472"}};
  kdw::test::SimFrame frame;
  kdw::test::MessageRecorder& messages = frame.messages;
};

TEST_F(FeederSettingsDevsim, FeederEditsReachTheMetersRegistersOnWrite) {
  const struct {
    int viewType, device, unit, feeder;
  } cases[] = {{31, 0, 1, 40}, {41, 1, 2, 11}};
  int reads = 0, writes = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "view " << c.viewType);
    SeedFeeder(c.unit, c.feeder);
    SeedFeeder(c.unit, c.feeder - 1);
    SetRegister(c.unit, c.feeder - 1, 4, 22);   // channel 22 ("08-1") is taken
    CSettingsSheet7460Base* sheet = frame.Open<CSettingsSheet7460Base>(c.viewType, c.device);
    ASSERT_NE(sheet, nullptr);
    CFeederSettingsPage* feeders = sheet->FeederPage();
    CGridCtrl* g = feeders->Grid();
    const int row = c.feeder + 1;

    // Read: the feeder page redraws from the meter's registers.
    sheet->MainPage()->OnMeterSettingsRead();
    ASSERT_TRUE(WaitForMessage("Read Ok", ++reads));
    ASSERT_TRUE(QTest::qWaitFor([&] { return g->GetItemText(row, kColFirst) == "150"; }, kWait));
    EXPECT_EQ(g->GetItemText(row, kColWire), "3P4w");
    EXPECT_EQ(g->GetItemText(row, kColStartingA), "0.50");
    EXPECT_EQ(g->GetItemText(row, kColTargetDemand), "300");

    std::array<int, 20> want = Registers(c.unit, c.feeder);
    const std::array<int, 20> before = Registers(c.unit, c.feeder - 1);
    g->ApplyCellEdit(row, kColOcLevel, "1234.56");            // 123456 = 0x0001E240
    g->ApplyCellEdit(row, kColTargetDemand, "-5");
    g->ApplyCellEdit(row, kColStartingA, "700");              // refused
    g->ApplyCellEdit(row, kColCt1, "08-1(used)");             // ends in "None"
    g->ApplyCellEdit(row, kColCt2, c.unit == 1 ? "18-3" : "04-3");
    g->ApplyCellEdit(row, kColDoId, "65535");
    want[8] = 0x0001, want[9] = 0xE240;
    want[10] = 0xFFFF, want[11] = 0xFFFB;
    want[4] = 0;
    want[5] = c.unit == 1 ? 54 : 12;
    want[13] = 65535;

    ASSERT_EQ(sim.Command("history " + std::to_string(c.unit) + " clear"), "OK");
    sheet->MainPage()->OnMainSettingsWrite();
    ASSERT_TRUE(WaitForMessage("Control Success", ++writes));
    EXPECT_EQ(Registers(c.unit, c.feeder), want);
    EXPECT_EQ(Registers(c.unit, c.feeder - 1), before);
  }
}

}  // namespace
