// The ZHV settings view opened by its template: its five tabs, the measured
// diagnosis values, and the blocks its three own pages write.
#include <QTabWidget>

#include <gtest/gtest.h>

#include "comm/comm_state.h"
#include "controls/grid/GridCtrl.h"
#include "datafiles/decode_words.h"
#include "tests/support/page_fixture.h"
#include "views/motor/relay_settings_model.h"
#include "views/motor_dormant/dlg_setting_zhv.h"
#include "views/motor_dormant/setting_zhv_model.h"

namespace {

uint16_t Host(uint16_t wire) {
  const auto* b = reinterpret_cast<const uint8_t*>(&wire);
  return uint16_t((b[0] << 8) | b[1]);
}

class SettingZhvTest : public kdw::test::PageFixture {
 protected:
  void TearDown() override {
    ResetCommState();
    PageFixture::TearDown();
  }
};

TEST_F(SettingZhvTest, PagesShowTheImageAndWriteTheirBlocks) {
  SetDevice(3, 0);
  RegisterImage& im = Image(3);
  // The blocks the writes send, read from a relay holding 0 there.
  for (auto [first, count] : {std::pair{146, 6}, {350, 32}, {400, 27}})
    for (int reg = first; reg < first + count; ++reg) im.Set(reg, 0);
  const auto f = FloatToRegisterPair(230.26f);
  im.Set(200, f[0]);                 // V1 RMS
  im.Set(201, f[1]);
  im.Set32(260, 0xFFFFFFFF);         // pair 30: drive bearing bfpi x, "%d"
  im.Set(350, 1250);                 // Motor Kw 12.50
  im.Set(353, 1780);                 // Motor RPM
  im.Set(355, 0x4241);               // bearing "ABC"
  im.Set(356, 0x0043);
  im.Set(426, 150);                  // MinCurrent shown / 100
  im.Set(147, 7);                    // phase order I 1: not a current code
  im.Set(146, 5);                    // phase order V 1: "Vt"
  auto* view = Open<CDlgSettingZHV>(4, 3);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Document()->OpenViewTable[3][4], view);
  ASSERT_EQ(view->Tabs()->count(), 5);
  EXPECT_EQ(view->Tabs()->tabText(2), "DiagnosticMeasurement");
  EXPECT_EQ(view->Tabs()->tabText(4), "PHASE ORDER");

  auto* m = view->MeasurementPage();
  EXPECT_EQ(m->RefreshTimer()->interval(), 1000);
  EXPECT_EQ(Cell(m->Grid(0), 1, 1), "230.3");
  EXPECT_EQ(Cell(m->Grid(1), 3, 0), "drive bearing bfpi x");
  EXPECT_EQ(Cell(m->Grid(1), 3, 1), "-1");
  im.Set32(260, 12);
  m->OnTimer(9212);
  EXPECT_EQ(Cell(m->Grid(1), 3, 1), "12");

  auto* motor = view->MotorPage();
  EXPECT_EQ(Cell(motor->MotorGrid(), 2, 1), "DB Loading");
  EXPECT_EQ(Cell(motor->MotorGrid(), 3, 1), "ABC");
  EXPECT_EQ(Cell(motor->MotorGrid(), 15, 1), "12.50");
  EXPECT_EQ(Cell(motor->AlarmGrid(), 27, 1), "1.50");
  motor->MotorGrid()->SetItemText(15, 1, "12.34");    // Motor Kw
  motor->MotorGrid()->SetItemText(16, 1, "400.05");   // Motor V: finer than tenths, kept
  motor->MotorGrid()->SetItemText(18, 1, "abc");      // Motor RPM: no number, kept
  motor->OnMotorWrite();
  motor->AlarmGrid()->SetItemText(1, 1, "7.5");       // a level
  motor->AlarmGrid()->SetItemText(2, 1, "70000");     // a count that does not fit: kept
  motor->AlarmGrid()->SetItemText(27, 1, "2.5");      // MinCurrent in hundredths
  motor->OnAlarmWrite();
  view->PhaseOrderPage()->Grid()->SetItemText(1, 1, "vs");
  view->PhaseOrderPage()->Grid()->SetItemText(4, 1, "xx");
  // Codes in no set show as their numbers (149 holds 0).
  EXPECT_EQ(Cell(view->PhaseOrderPage()->Grid(), 5, 1), "0");
  view->PhaseOrderPage()->OnPhaseOrderWrite();

  const auto sent = TakeRequests(3);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].RequestKind, 110);
  EXPECT_EQ(sent[0].address, 350);
  EXPECT_EQ(sent[0].count, 50);
  EXPECT_EQ(sent[0].ReplyMessageCode, 2);
  EXPECT_EQ(Host(sent[0].data[0]), 1234);
  EXPECT_EQ(Host(sent[0].data[1]), 0);
  EXPECT_EQ(Host(sent[0].data[3]), 1780);
  EXPECT_EQ(Host(sent[0].data[5]), 0x4241);
  EXPECT_EQ(Host(sent[0].data[6]), 0x0043);
  EXPECT_EQ(Host(sent[0].data[49]), 0);
  EXPECT_EQ(sent[1].address, 400);
  EXPECT_EQ(sent[1].count, 60);
  EXPECT_EQ(Host(sent[1].data[0]), 750);
  EXPECT_EQ(Host(sent[1].data[1]), 0);
  EXPECT_EQ(Host(sent[1].data[26]), 250);
  EXPECT_EQ(sent[2].address, 146);
  EXPECT_EQ(sent[2].count, 6);
  // 146 = V1, 147 = I1, 148 = V2, ...; the rows left alone send their codes
  // as read, even 0, which is in no row's set.
  const uint16_t order[6] = {3, 2, 0, 0, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Host(sent[2].data[i]), order[i]) << i;
}

TEST(SettingZhvModel, BearingNumbersAndScaledValues) {
  const auto w = kdw::dormant::BearingNumberWords("ABC");
  ASSERT_TRUE(w);
  EXPECT_EQ((*w)[0], 0x4241);
  EXPECT_EQ((*w)[1], 0x0043);
  EXPECT_EQ((*w)[2], 0);
  // 15 bytes fit (the last register keeps a zero byte), 16 do not; "\xHH"
  // stands for one byte.
  EXPECT_EQ((*kdw::dormant::BearingNumberWords("0123456789ABCDE"))[7], 0x0045);
  EXPECT_FALSE(kdw::dormant::BearingNumberWords("0123456789ABCDEF"));
  EXPECT_EQ((*kdw::dormant::BearingNumberWords("\\xB0\\xA1"))[0], 0xA1B0);
}

}  // namespace
