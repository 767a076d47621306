// On the wire, against the device simulator as an 8600: the ZHV settings
// view opened on what the relay holds, the motor and alarm registers cleared
// behind its back, and MOTOR WRITE, ALARM WRITE and the phase order WRITE put
// back exactly what was read (registers 382-399 and 427-459 go out as 0).
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "controls/grid/GridCtrl.h"
#include "tests/support/devsim.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"
#include "views/motor_dormant/dlg_setting_zhv.h"
#include "views/motor_dormant/setting_zhv_model.h"

namespace {

constexpr int kWaitMs = 15000;

bool Has(const std::vector<std::string>& writes, const std::string& item) {
  return std::find(writes.begin(), writes.end(), item) != writes.end();
}

TEST(SettingZhvDevsim, WritesWithoutEditPutBackWhatWasRead) {
  kdw::test::EnsureQApplication();
  kdw::test::DevSim sim({"1:8600"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");

  std::map<int, uint16_t> relay;
  std::mt19937 rng(5);
  for (int reg = 350; reg <= 417; ++reg) relay[reg] = uint16_t(rng());
  // 418-459 are never polled, so the image (and the page) hold 0 there.
  for (int reg = 418; reg <= 459; ++reg) relay[reg] = 0;
  relay[363] = 29;    // "0.29"
  relay[364] = 115;   // "1.15"
  relay[400] = 29;
  relay[401] = 150;
  const uint16_t bearing[8] = {0xA1B0, 0x00E9, 0x7861, 0xFFFF};   // not UTF-8, bytes after the zero
  for (int k = 0; k < 8; ++k) relay[355 + k] = bearing[k];
  const uint16_t phase[6] = {5, 7, 1, 0, 3, 6};   // 146-151: 7 and 0 are in no set
  for (int k = 0; k < 6; ++k) relay[146 + k] = phase[k];
  for (auto [reg, value] : relay) ASSERT_TRUE(sim.Set(1, "hold", reg, value)) << reg;

  kdw::test::SimFrame frame;
  ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Relay8600", 0}})) << frame.Error();
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_ORVA_Memory[0].Get(417) == relay[417] &&
                                           m_ORVA_Memory[0].Get(350) == relay[350] &&
                                           m_ORVA_Memory[0].Get(147) == 7; }, kWaitMs));
  auto* view = frame.Open<CDlgSettingZHV>(4, 0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->MotorPage()->MotorGrid()->GetItemText(3, 1), "\\xB0\\xA1\\xE9");
  EXPECT_EQ(view->MotorPage()->MotorGrid()->GetItemText(4, 1), "0.29");
  // 418-426 are not polled: the alarm block is written only once ALARM READ
  // has read it and the page was drawn again from it (the main frame raises
  // the flag, the page lowers it).
  Frame().ReplyFlags[0][kdw::dormant::kAlarmReplyTag] = 7;
  view->MotorPage()->OnAlarmRead();
  ASSERT_TRUE(QTest::qWaitFor([] { return Frame().ReplyFlags[0][kdw::dormant::kAlarmReplyTag] == 0; }, kWaitMs));

  // Cleared behind the page's back (146-151 are polled all the time, so they
  // stay as they are).
  for (int reg = 350; reg <= 459; ++reg) ASSERT_TRUE(sim.Set(1, "hold", reg, 0xAAAA)) << reg;
  ASSERT_EQ(sim.Command("history 1 clear"), "OK");
  view->MotorPage()->OnMotorWrite();
  view->MotorPage()->OnAlarmWrite();
  view->PhaseOrderPage()->OnPhaseOrderWrite();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto w = sim.Fc16Writes(1);
    return Has(w, "16:350:50") && Has(w, "16:400:60") && Has(w, "16:146:6");
  }, kWaitMs)) << sim.Command("history 1");
  for (int reg = 350; reg <= 459; ++reg) {
    const bool fixed = (reg >= 382 && reg <= 399) || reg >= 427;
    EXPECT_EQ(sim.Get(1, "hold", reg), fixed ? 0 : relay[reg]) << reg;
  }
  for (int reg = 146; reg <= 151; ++reg) EXPECT_EQ(sim.Get(1, "hold", reg), relay[reg]) << reg;

  // One edit: "Motor Kw" typed as 0.29 changes register 350 only.
  view->MotorPage()->MotorGrid()->ApplyCellEdit(15, 1, "0.29");
  ASSERT_EQ(sim.Command("history 1 clear"), "OK");
  view->MotorPage()->OnMotorWrite();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Has(sim.Fc16Writes(1), "16:350:50"); }, kWaitMs));
  EXPECT_EQ(sim.Get(1, "hold", 350), 29);
  for (int reg = 351; reg <= 381; ++reg) EXPECT_EQ(sim.Get(1, "hold", reg), relay[reg]) << reg;
}

}  // namespace
