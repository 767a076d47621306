// On the wire, against the device simulator as an 8600: after a READ, the
// relay's settings registers are cleared behind the pages' back, and WRITE
// CONFIG, the communication WRITE, a diagnosis value confirmed unchanged and
// the commissioning dialog confirmed unchanged put back exactly what was
// read (register 111 goes out as 0). Then one edit changes one field only.
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include "comm/register_image.h"
#include "controls/grid/GridCtrl.h"
#include "datafiles/decode_words.h"
#include "tests/support/devsim.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"
#include "views/motor/dlg_setting_ltw.h"
#include "views/motor/dlg_setting_sheet_com_setting.h"
#include "views/motor/dlg_setting_sheet_diagnostic.h"
#include "views/motor/dlg_setting_sheet_protection.h"

namespace {

constexpr int kWaitMs = 15000;
using Diag = CDlgSettingSheetDiagnostic;

bool Has(const std::vector<std::string>& writes, const std::string& item) {
  return std::find(writes.begin(), writes.end(), item) != writes.end();
}

TEST(RelaySettingsRoundTripDevsim, WriteWithoutEditPutsBackWhatWasRead) {
  kdw::test::EnsureQApplication();
  kdw::test::DevSim sim({"1:8600"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");

  // What the relay holds: values the shown formats round, codes beyond the
  // lists, a name that is not UTF-8 with bytes after its zero, random words.
  std::map<int, uint16_t> relay;
  std::mt19937 rng(34);
  for (int reg = 69; reg <= 131; ++reg) relay[reg] = uint16_t(rng());
  for (int reg = 264; reg <= 417; ++reg) relay[reg] = uint16_t(rng());
  auto setFloat = [&](int reg, float v) {
    const auto pair = FloatToRegisterPair(v);
    relay[reg] = pair[0];
    relay[reg + 1] = pair[1];
  };
  relay[69] = 2;
  relay[73] = 0xF9A5;   // UnderCurrent on, so its rows are editable
  setFloat(70, 7.125f);
  setFloat(74, 13.75f);
  relay[84] = 1234;
  relay[99] = 31;
  relay[100] = 0;
  relay[101] = 2950;
  setFloat(102, 12.34f);
  setFloat(104, 0.25f);
  relay[120] = 9;
  setFloat(290, 1.2345f);
  setFloat(270, 380.25f);
  relay[282] = 0;
  relay[283] = 1;
  const uint16_t name[16] = {0xA1B0, 0xAAB3, 0x6143, 0xE966, 0x6A00, 0x6E75, 0xFF6B};
  for (int k = 0; k < 16; ++k) relay[390 + k] = name[k];
  for (auto [reg, value] : relay) ASSERT_TRUE(sim.Set(1, "hold", reg, value)) << reg;
  ASSERT_TRUE(sim.Set(1, "hold", 59, 0x0115));   // firmware 1.21: millisecond durations

  kdw::test::SimFrame frame;
  ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Relay8600", 0}})) << frame.Error();
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_ORVA_Memory[0].Get(417) == relay[417] &&
                                           m_ORVA_Memory[0].Get(69) == 2; }, kWaitMs));
  auto* view = frame.Open<CDlgSettingLTW>(3, 0);
  ASSERT_NE(view, nullptr);
  CDlgSettingSheetProtection* protection = view->ProtectionPage();
  CDlgSettingSheetComSetting* com = view->ComSettingPage();
  Diag* diagnosis = view->DiagnosticPage();

  ASSERT_EQ(sim.Command("history 1 clear"), "OK");
  protection->OnProtectionRead();
  com->OnComSettingRead();
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame.messages.Count("Control Success") == 1; }, kWaitMs));
  QTest::qWait(2500);   // both pages' timers have redrawn
  EXPECT_EQ(protection->FunctionGrid()->GetItemText(5, 1), "0.2");
  EXPECT_EQ(com->ServerGrid()->GetItemText(1, 2), "\\xB0\\xA1\\xB3\\xAACaf\\xE9");

  // Cleared behind the pages' back (registers the 8600 polls only at start).
  for (auto [reg, value] : relay) {
    if (reg < 142 || reg > 151) {
      ASSERT_TRUE(sim.Set(1, "hold", reg, 0)) << reg;
    }
  }
  ASSERT_EQ(sim.Command("history 1 clear"), "OK");
  Diag::SetDialogRunner([](QDialog& d) {
    d.show();
    d.accept();
    d.hide();
    return d.result();
  });
  protection->OnProtectionWrite();
  com->OnComSettingWrite();
  diagnosis->OnDiagnosisCellDblClk(Diag::Basic, 1, 1);   // 290-291
  diagnosis->OnCommissioning();                          // 270-283
  Diag::SetDialogRunner({});
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto w = sim.Fc16Writes(1);
    return Has(w, "16:69:45") && Has(w, "16:390:28") && Has(w, "16:290:2") && Has(w, "16:270:14");
  }, kWaitMs)) << sim.Command("history 1");
  auto back = [&](int reg) { return uint16_t(sim.Get(1, "hold", reg)); };
  for (int reg = 69; reg <= 131; ++reg) EXPECT_EQ(back(reg), reg == 111 ? 0 : relay[reg]) << reg;
  for (int reg = 270; reg <= 283; ++reg) EXPECT_EQ(back(reg), relay[reg]) << reg;
  for (int reg : {290, 291, 388}) EXPECT_EQ(back(reg), relay[reg]) << reg;
  for (int reg = 390; reg <= 417; ++reg) EXPECT_EQ(back(reg), relay[reg]) << reg;

  // One edit: UnderCurrent Threshold 0.25 typed as 0.3 changes 104-105 only.
  protection->FunctionGrid()->ApplyCellEdit(5, 1, "0.3");
  ASSERT_EQ(sim.Command("history 1 clear"), "OK");
  protection->OnProtectionWrite();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Has(sim.Fc16Writes(1), "16:69:45"); }, kWaitMs));
  const auto uc = FloatToRegisterPair(0.3f);
  for (int reg = 69; reg <= 113; ++reg) {
    const uint16_t expected = reg == 104 ? uc[0] : reg == 105 ? uc[1] : reg == 111 ? 0 : relay[reg];
    EXPECT_EQ(back(reg), expected) << reg;
  }
}

}  // namespace
