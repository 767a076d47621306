// The factory sheets opened through the main frame's opener: their tabs at
// each access level, the request sequence of every button byte for byte, the
// live values of the calibration bench with their colours, the MAC address
// and serial number, the energy-counter grid and the demand page's edits.
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <map>

#include <vector>

#include "app/read_first.h"
#include "comm/comm_state.h"
#include "commissioning/calibration_bench_model.h"
#include "commissioning/dlg_setting_orva7460_bral_sheet_demand.h"
#include "commissioning/dlg_setting_orva_bral_sheet.h"
#include "commissioning/dlg_setting_orva_bral_sheet_cal.h"
#include "commissioning/dlg_setting_orva_bral_sheet_cal_report.h"
#include "commissioning/dlg_setting_orva_bral_sheet_kwh.h"
#include "controls/widgets/button_qz.h"
#include "tests/support/page_fixture.h"

using kdw::commissioning::BenchCommand;
using Field = CCalibrationBenchPage::Field;

namespace {

// A request as it must leave the page: header words, then the data registers
// in wire order (high byte first in memory); data past the count is zero.
struct Expected {
  uint16_t kind, address, count, code, tag;
  std::vector<uint16_t> words;
};

void ExpectRequest(const DeviceRequest& r, const Expected& e) {
  EXPECT_EQ(r.RequestKind, e.kind);
  EXPECT_EQ(r.address, e.address);
  EXPECT_EQ(r.count, e.count);
  EXPECT_EQ(r.reserved, 0);
  EXPECT_EQ(r.ReplyMessageCode, e.code);
  EXPECT_EQ(r.ReplyTag, e.tag);
  const auto* bytes = reinterpret_cast<const uint8_t*>(r.data);
  for (size_t i = 0; i < size_t(kRequestDataWords); ++i) {
    const uint16_t want = i < e.words.size() ? e.words[i] : 0;
    if (bytes[2 * i] != (want >> 8) || bytes[2 * i + 1] != (want & 0xFF)) {
      ADD_FAILURE() << "data word " << i << " of the request at " << r.address << ": bytes "
                    << int(bytes[2 * i]) << " " << int(bytes[2 * i + 1]) << ", expected " << want;
      return;
    }
  }
}

class FactorySheetTest : public kdw::test::PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    Frame().AccessLevel = 1;
  }
  void TearDown() override {
    ResetCommState();
    PageFixture::TearDown();
  }

  CFactorySheet* OpenSheet(int device, int type) {
    SetDevice(device, type);
    const int viewType = type == 3 ? 43 : 37;
    return Open<CFactorySheet>(viewType, device);
  }

  // Fills every slot of the device's queue but one short of the limit, so
  // that any sequence of two or more requests is refused.
  void FillQueue(int device, int leaveFree) {
    DeviceRequest filler;
    filler.RequestKind = kReqReadHolding;
    while (PendingRequestCount(device) < kQueueMaxPending - leaveFree) PushDeviceRequest(device, filler);
  }
};

TEST_F(FactorySheetTest, TabsFollowTheAccessLevelAtOpening) {
  CFactorySheet* s7240 = OpenSheet(0, 3);
  ASSERT_NE(s7240, nullptr);
  EXPECT_EQ(s7240->ViewType(), 43);
  EXPECT_EQ(s7240->TabCaptions(), (QStringList{"Calibration ", "KWH         "}));
  CFactorySheet* s7460 = OpenSheet(1, 2);
  ASSERT_NE(s7460, nullptr);
  EXPECT_EQ(s7460->TabCaptions(), (QStringList{"Calibration ", "KWH         ", "Demand      "}));
  EXPECT_NE(dynamic_cast<CDlgSettingORVA7460_BRAL_Sheet*>(s7460), nullptr);

  // A 7472 gets the 7460's sheet with its 54 rows.
  auto* s7472 = dynamic_cast<CDlgSettingORVA7460_BRAL_Sheet*>(OpenSheet(2, 4));
  ASSERT_NE(s7472, nullptr);
  EXPECT_EQ(s7472->CalibrationPage()->Grid()->GetRowCount(), 55);
  EXPECT_EQ(s7472->KwhPage()->Grid()->GetRowCount(), 55);

  // A later change of the level leaves open sheets as they are.
  Frame().AccessLevel = 2;
  EXPECT_EQ(s7240->TabCaptions().size(), 2);

  // At level 2 the calibration bench is left out but still runs.
  CFactorySheet* hidden = OpenSheet(3, 2);
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->TabCaptions(), (QStringList{"KWH         ", "Demand      "}));
  ASSERT_NE(hidden->CalibrationPage(), nullptr);
  EXPECT_TRUE(hidden->CalibrationPage()->RefreshTimer()->isActive());
  EXPECT_FALSE(hidden->CalibrationPage()->isVisible());
  Image(3).Set32(2420 + 16, 22000);
  hidden->CalibrationPage()->OnTimer(9451);
  EXPECT_EQ(Cell(hidden->CalibrationPage()->Grid(), 1, 1), "220.00");
  CFactorySheet* hidden7240 = OpenSheet(4, 3);
  EXPECT_EQ(hidden7240->TabCaptions(), (QStringList{"KWH         "}));
}

TEST_F(FactorySheetTest, CalibrationGridLayoutOfBothModels) {
  CFactorySheet* s = OpenSheet(0, 3);
  CGridCtrl* g = s->CalibrationPage()->Grid();
  EXPECT_EQ(g->GetRowCount(), 103);
  EXPECT_EQ(g->GetColumnCount(), 7);
  EXPECT_EQ(g->GetFixedColumnCount(), 1);
  const QStringList headings{"Number", "V", "I", "W", "Var", "VA", "Phase"};
  for (int c = 0; c < 7; ++c) EXPECT_EQ(Cell(g, 0, c), headings[c]);
  EXPECT_EQ(Cell(g, 1, 0), "INPUT R");
  EXPECT_EQ(Cell(g, 3, 0), "INPUT T");
  EXPECT_EQ(Cell(g, 4, 0), "#1 Feeder");
  EXPECT_EQ(Cell(g, 102, 0), "#99 Feeder");
  EXPECT_EQ(s->CalibrationPage()->Edit(Field::Mac), nullptr);
  EXPECT_EQ(s->CalibrationPage()->SettingButton(), nullptr);

  CFactorySheet* t = OpenSheet(1, 2);
  CCalibrationBenchPage* p = t->CalibrationPage();
  EXPECT_EQ(Cell(p->Grid(), 54, 0), "#54 Feeder");
  EXPECT_EQ(p->Edit(Field::Volt)->text(), "220");
  EXPECT_EQ(p->Edit(Field::Amps)->text(), "5.0");
  EXPECT_EQ(p->Edit(Field::ErrorRate)->text(), "0.5");
  // The MAC address and serial number are shown once at opening.
  EXPECT_EQ(p->Edit(Field::Mac)->text(), "  0.  0.  0.  0");
  EXPECT_EQ(p->Edit(Field::Serial)->text(), "00000000");
}

// Every command button of both benches, with the register and value it must
// write.
struct CommandCase {
  BenchCommand command;
  uint16_t address7240, value7240, address7460, value7460;
};
const CommandCase kCommands[] = {
    {BenchCommand::AllClear, 24510, 1, 21410, 1},
    {BenchCommand::VCali, 24511, 1, 21411, 1},
    {BenchCommand::VInit, 24512, 1, 21412, 1},
    {BenchCommand::ACali, 24514, 1, 21414, 1},
    {BenchCommand::AInit, 24515, 1, 21415, 1},
    {BenchCommand::PCali, 24516, 1, 21416, 1},
    {BenchCommand::PInit, 24517, 1, 21417, 1},
    {BenchCommand::QCali, 24518, 1, 21418, 1},
    {BenchCommand::QInit, 24519, 1, 21419, 1},
    {BenchCommand::SCali, 24520, 1, 21420, 1},
    {BenchCommand::SInit, 24521, 1, 21421, 1},
    {BenchCommand::PhaseCali, 24522, 1, 21422, 1},
    {BenchCommand::PhaseInit, 24523, 1, 21423, 1},
    {BenchCommand::Ai1Cali, 24524, 1, 21424, 0x1234},
    {BenchCommand::Ai1Init, 24525, 1, 21425, 0x1234},
    {BenchCommand::Ai2Cali, 24526, 1, 21426, 0x1234},
    {BenchCommand::Ai2Init, 24527, 1, 21427, 0x1234},
    {BenchCommand::Save, 24528, 1, 21428, 0x1234},
    {BenchCommand::SdSave, 24533, 0x1234, 21431, 0x1234},
    {BenchCommand::SdLoad, 24534, 0x1234, 21432, 0x1234},
};

TEST_F(FactorySheetTest, EveryCalibrationButtonQueuesItsWrite) {
  CCalibrationBenchPage* b7240 = OpenSheet(0, 3)->CalibrationPage();
  CCalibrationBenchPage* b7460 = OpenSheet(1, 2)->CalibrationPage();
  for (const CommandCase& c : kCommands) {
    SCOPED_TRACE(int(c.command));
    ASSERT_NE(b7240->CommandButton(c.command), nullptr);
    b7240->CommandButton(c.command)->click();
    b7460->CommandButton(c.command)->click();
    std::vector<DeviceRequest> a = TakeRequests(0), b = TakeRequests(1);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ExpectRequest(a[0], {119, c.address7240, 1, 11, 0, {c.value7240}});
    ExpectRequest(b[0], {117, c.address7460, 1, 11, 0, {c.value7460}});
  }
  EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(FactorySheetTest, WriteSendsTheSetupBlock) {
  CCalibrationBenchPage* b7240 = OpenSheet(0, 3)->CalibrationPage();
  CCalibrationBenchPage* b7460 = OpenSheet(1, 2)->CalibrationPage();
  b7240->Edit(Field::Volt)->setText("220.7");
  b7240->Edit(Field::StartFeeder)->setText("1");
  b7240->Edit(Field::EndFeeder)->setText("99");
  b7240->Edit(Field::ErrorRate)->setText("3");   // neither error rate nor phase is sent
  b7240->Edit(Field::Phase)->setText("90");
  // The volts field takes whole volts: 220.7 is refused, not sent as 220.
  b7240->WriteButton()->click();
  EXPECT_TRUE(TakeRequests(0).empty());
  EXPECT_EQ(messages.texts, QStringList{"\"Volt\" does not fit its field: nothing was written."});
  EXPECT_EQ(b7240->Edit(Field::Volt)->text(), "220.7");
  b7240->Edit(Field::Volt)->setText("220.0");
  b7240->WriteButton()->click();
  auto a = TakeRequests(0);
  ASSERT_EQ(a.size(), 1u);
  ExpectRequest(a[0], {119, 24500, 8, 11, 0, {1, 99, 0x0000, 0x00DC, 0x0000, 0x0005, 25, 25}});

  b7460->Edit(Field::Amps)->setText("100000");
  b7460->Edit(Field::Temp1)->setText("-5");
  b7460->WriteButton()->click();
  auto b = TakeRequests(1);
  ASSERT_EQ(b.size(), 1u);
  ExpectRequest(b[0], {117, 21400, 8, 11, 0, {0, 0, 0x0000, 0x00DC, 0x0001, 0x86A0, 0xFFFB, 25}});
}

TEST_F(FactorySheetTest, SettingWritesMacAndSerialOrRefuses) {
  CCalibrationBenchPage* p = OpenSheet(1, 2)->CalibrationPage();
  p->Edit(Field::Mac)->setText("192.168.0.10");
  p->Edit(Field::Serial)->setText("1A2B3C4D");
  p->SettingButton()->click();
  auto r = TakeRequests(1);
  ASSERT_EQ(r.size(), 1u);
  ExpectRequest(r[0], {117, 21396, 4, 11, 0, {0xC0A8, 0x000A, 0x1A2B, 0x3C4D}});

  // A MAC address that is not four bytes is never written.
  p->Edit(Field::Mac)->setText("300.1.1.1");
  p->SettingButton()->click();
  EXPECT_TRUE(TakeRequests(1).empty());
  EXPECT_EQ(messages.texts, QStringList{"Control Fail"});
  // The fields keep what the operator typed.
  EXPECT_EQ(p->Edit(Field::Mac)->text(), "300.1.1.1");
}

TEST_F(FactorySheetTest, ReportButtonAsksForTheReportAndQueuesNothing) {
  CCalibrationBenchPage* p = OpenSheet(0, 3)->CalibrationPage();
  int dialogs = 0;
  kdw::SetReportDialogRunner([&](CCalibrationReportDialog& d) {
    ++dialogs;
    EXPECT_EQ(d.windowTitle(), "Report");
    return int(QDialog::Rejected);
  });
  p->ReportButton()->click();
  kdw::SetReportDialogRunner({});
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(TakeRequests(0).empty());
  EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(FactorySheetTest, MacAndSerialFollowFlag18) {
  CCalibrationBenchPage* p = OpenSheet(1, 2)->CalibrationPage();
  Image(1).Set(20145, 0x0A14);
  Image(1).Set(20146, 0x1E28);
  Image(1).Set32(20184, 0xDEADBEEF);
  p->OnTimer(9451);
  EXPECT_EQ(p->Edit(Field::Mac)->text(), "  0.  0.  0.  0");   // no fresh read yet
  SetReplyFlag(1, 18, 3);
  p->OnTimer(9451);
  EXPECT_EQ(p->Edit(Field::Mac)->text(), " 10. 20. 30. 40");
  EXPECT_EQ(p->Edit(Field::Serial)->text(), "DEADBEEF");
  EXPECT_EQ(GetReplyFlag(1, 18), 0);
}

TEST_F(FactorySheetTest, LiveValuesColouredAgainstTheWindows) {
  CCalibrationBenchPage* p = OpenSheet(0, 3)->CalibrationPage();
  RegisterImage& im = Image(0);
  DeviceLinkState[0] = 1;
  // INPUT R inside every window; feeder 99 with V and W outside.
  im.Set32(150, 22000);
  im.Set32(154, 500);
  im.Set32(156, 1100);
  im.Set32(158, 0);
  im.Set32(160, 1100);
  const int f = 230 + 60 * 98;
  im.Set32(f, 21889);
  im.Set32(f + 2, 500);
  im.Set32(f + 4, 1106);
  im.Set32(f + 8, 1100);
  p->OnTimer(9461);
  CGridCtrl* g = p->Grid();
  EXPECT_EQ(Cell(g, 1, 1), "220.00");
  EXPECT_EQ(Cell(g, 1, 3), "1100");
  auto back = [&](int r, int c) { return g->GetCell(r, c)->GetBackColour(); };
  for (int c = 1; c <= 6; ++c) EXPECT_EQ(back(1, c), 0xFFFFFFu) << c;
  EXPECT_EQ(Cell(g, 102, 1), "218.89");
  EXPECT_EQ(back(102, 1), 0x00C0FFu);
  EXPECT_EQ(back(102, 2), 0xFFFFFFu);
  EXPECT_EQ(back(102, 3), 0x00C0FFu);
  EXPECT_EQ(back(102, 4), 0xFFFFFFu);   // Var 0 within +- 22
  // A zero row is outside V, I, W... but Var 0 is inside.
  EXPECT_EQ(back(50, 1), 0x00C0FFu);
  EXPECT_EQ(back(50, 4), 0xFFFFFFu);

  // New nominal values take effect at the next refresh without WRITE.
  p->Edit(Field::Volt)->setText("218.89");
  p->OnTimer(9461);
  EXPECT_EQ(back(102, 1), 0xFFFFFFu);
  EXPECT_EQ(back(1, 1), 0x00C0FFu);

  // Link down: "---" on orange everywhere, the last row included; the
  // status fields still refresh.
  DeviceLinkState[0] = 2;
  im.Set(10, 6000);
  p->OnTimer(9461);
  for (int r : {1, 3, 4, 102})
    for (int c = 1; c <= 6; ++c) {
      EXPECT_EQ(Cell(g, r, c), "---");
      EXPECT_EQ(back(r, c), 0x00C0FFu);
    }
  EXPECT_EQ(p->StatusEdit(1)->text(), "60.0 Hz");

  // Back up: values again, and the phase column back to white.
  DeviceLinkState[0] = 1;
  p->OnTimer(9461);
  EXPECT_EQ(Cell(g, 1, 1), "220.00");
  EXPECT_EQ(back(1, 6), 0xFFFFFFu);
  EXPECT_EQ(back(102, 6), 0xFFFFFFu);

  p->OnTimer(9451);   // another page's timer id does nothing
  EXPECT_EQ(Cell(g, 1, 1), "220.00");
}

TEST_F(FactorySheetTest, LinkDownOnThe7460FillsAllFiftyFourRows) {
  CCalibrationBenchPage* p = OpenSheet(1, 2)->CalibrationPage();
  DeviceLinkState[1] = 2;
  p->OnTimer(9451);
  EXPECT_EQ(Cell(p->Grid(), 54, 6), "---");
  EXPECT_EQ(p->Grid()->GetCell(54, 6)->GetBackColour(), 0x00C0FFu);
}

TEST_F(FactorySheetTest, SingleWritesOnAFullQueueShowControlFail) {
  CCalibrationBenchPage* p = OpenSheet(0, 3)->CalibrationPage();
  FillQueue(0, 0);
  p->CommandButton(BenchCommand::Save)->click();
  p->WriteButton()->click();
  EXPECT_EQ(PendingRequestCount(0), kQueueMaxPending);
  EXPECT_EQ(messages.texts, (QStringList{"Control Fail", "Control Fail"}));
}

// --- Energy-counter presets ---------------------------------------------

TEST_F(FactorySheetTest, KwhGridOfThe7240) {
  RegisterImage& im = Image(0);
  SetDevice(0, 3);
  for (int i = 0; i < 11; ++i) im.Set32(8000 + 2 * i, uint32_t(100 + i));   // input [i]
  im.Set32(8022, 12345);                     // feeder 1 total kWh
  im.Set32(9802, 0xFFFFFFFF);                // feeder 99 kVAh last month
  CKwhPresetPage* k = Open<CFactorySheet>(43, 0)->KwhPage();
  CGridCtrl* g = k->Grid();
  EXPECT_EQ(g->GetRowCount(), 101);
  EXPECT_EQ(g->GetColumnCount(), 12);
  EXPECT_EQ(Cell(g, 0, 1), QString::fromUtf8("전일 kWh"));
  EXPECT_EQ(Cell(g, 0, 11), QString::fromUtf8("전월 kVah"));
  EXPECT_EQ(Cell(g, 1, 0), "Input");
  EXPECT_EQ(Cell(g, 2, 0), "#01");
  EXPECT_EQ(Cell(g, 100, 0), "#99");
  // The input row in the column order yesterday, today, total, ...
  EXPECT_EQ(Cell(g, 1, 1), "10.1");
  EXPECT_EQ(Cell(g, 1, 2), "10.2");
  EXPECT_EQ(Cell(g, 1, 3), "10.0");
  EXPECT_EQ(Cell(g, 1, 11), "11.0");
  EXPECT_EQ(Cell(g, 2, 3), "1234.5");
  EXPECT_EQ(Cell(g, 100, 11), "429496729.5");
  // The feeders' yesterday and today cells are locked and empty.
  for (int r : {2, 100}) {
    EXPECT_EQ(Cell(g, r, 1), "");
    EXPECT_EQ(g->GetItemState(r, 2) & 0x68u, 0x68u);
    EXPECT_EQ(g->GetCell(r, 1)->GetBackColour(), 0x808080u);
  }
  EXPECT_EQ(g->GetItemState(1, 1) & 0x08u, 0u);

  // Refresh discards what was typed.
  g->SetItemText(2, 3, "5");
  k->RefreshButton()->click();
  EXPECT_EQ(Cell(g, 2, 3), "1234.5");
}

TEST_F(FactorySheetTest, KwhPresetOfThe7240) {
  RegisterImage& im = Image(0);
  SetDevice(0, 3);
  for (int i = 0; i < 11; ++i) im.Set32(8000 + 2 * i, uint32_t(0x00010000 + i));
  for (int f = 0; f < 99; ++f)
    for (int i = 0; i < 9; ++i) im.Set32(8022 + 18 * f + 2 * i, uint32_t(f * 100 + i));
  CKwhPresetPage* k = Open<CFactorySheet>(43, 0)->KwhPage();
  k->Grid()->SetItemText(2, 3, "1234.5");    // feeder 1 total kWh
  k->Grid()->SetItemText(100, 11, "0");       // feeder 99 kVAh last month
  k->Grid()->SetItemText(1, 1, "1.5");        // input kWh of yesterday
  k->SetButton()->click();
  std::vector<DeviceRequest> r = TakeRequests(0);
  ASSERT_EQ(r.size(), 17u);

  // Registers 8000-9803 as the grid holds them.
  std::vector<uint16_t> regs(1804);
  for (int i = 0; i < 11; ++i) {
    const uint32_t v = i == 1 ? 15u : uint32_t(0x00010000 + i);
    regs[size_t(2 * i)] = uint16_t(v >> 16);
    regs[size_t(2 * i + 1)] = uint16_t(v);
  }
  for (int f = 0; f < 99; ++f)
    for (int i = 0; i < 9; ++i) {
      uint32_t v = uint32_t(f * 100 + i);
      if (f == 0 && i == 0) v = 12345;
      if (f == 98 && i == 8) v = 0;
      regs[size_t(22 + 18 * f + 2 * i)] = uint16_t(v >> 16);
      regs[size_t(22 + 18 * f + 2 * i + 1)] = uint16_t(v);
    }
  for (int i = 0; i < 15; ++i)
    ExpectRequest(r[size_t(i)], {119, uint16_t(8000 + 120 * i), 120, 11, 0,
                                 std::vector<uint16_t>(regs.begin() + 120 * i, regs.begin() + 120 * i + 120)});
  ExpectRequest(r[15], {119, 9800, 4, 11, 0, std::vector<uint16_t>(regs.begin() + 1800, regs.end())});
  ExpectRequest(r[16], {119, 24532, 1, 2, 45, {0x1234}});
}

TEST_F(FactorySheetTest, KwhPresetOfThe7460) {
  RegisterImage& im = Image(1);
  SetDevice(1, 2);
  for (int f = 0; f < 54; ++f)
    for (int i = 0; i < 9; ++i) im.Set32(8000 + 18 * f + 2 * i, uint32_t(0x00020000 + f * 16 + i));
  CFactorySheet* s = Open<CFactorySheet>(37, 1);
  CKwhPresetPage* k = s->KwhPage();
  EXPECT_EQ(Cell(k->Grid(), 0, 9), "Last Month kVah");
  EXPECT_EQ(Cell(k->Grid(), 54, 0), "#54");
  k->Grid()->SetItemText(54, 9, "0.1");
  k->SetButton()->click();
  std::vector<DeviceRequest> r = TakeRequests(1);
  ASSERT_EQ(r.size(), 11u);

  std::vector<uint16_t> regs(972);
  for (int f = 0; f < 54; ++f)
    for (int i = 0; i < 9; ++i) {
      const uint32_t v = f == 53 && i == 8 ? 1u : uint32_t(0x00020000 + f * 16 + i);
      regs[size_t(18 * f + 2 * i)] = uint16_t(v >> 16);
      regs[size_t(18 * f + 2 * i + 1)] = uint16_t(v);
    }
  ExpectRequest(r[0], {110, 2000, 2, 11, 0, {0x0000, 0x1234}});
  for (int i = 0; i < 8; ++i)
    ExpectRequest(r[size_t(1 + i)], {117, uint16_t(22002 + 120 * i), 120, 11, 0,
                                     std::vector<uint16_t>(regs.begin() + 120 * i, regs.begin() + 120 * i + 120)});
  ExpectRequest(r[9], {117, 22962, 12, 11, 0, std::vector<uint16_t>(regs.begin() + 960, regs.end())});
  ExpectRequest(r[10], {110, 2974, 2, 2, 45, {0x0000, 0x1234}});
}

TEST_F(FactorySheetTest, PresetIsQueuedWholeOrNotAtAll) {
  CKwhPresetPage* k = OpenSheet(1, 2)->KwhPage();
  MarkRead(1, 8000, 8000 + 18 * 54 - 1);
  k->RefreshKwhGrid();
  FillQueue(1, 10);   // room for ten of the eleven writes
  k->SetButton()->click();
  EXPECT_EQ(PendingRequestCount(1), kQueueMaxPending - 10);
  EXPECT_EQ(messages.texts, QStringList{"Control Fail"});
}

// --- Demand page ---------------------------------------------------------

TEST_F(FactorySheetTest, DemandPageShowsTheImageAndCorrectsIt) {
  RegisterImage& im = Image(1);
  SetDevice(1, 2);
  im.Set(21500, 15);
  im.Set(21503, 100);
  im.Set(21504, 0x1233);               // not the reset word: shown and stored as "N"
  im.Set(21500 + 10 + 6 * 53, 7);      // feeder 54's use: not in the list
  im.Set(21500 + 11 + 6 * 53, 250);
  CDlgSettingORVA7460_BRAL_Sheet_Demand* d = Open<CFactorySheet>(37, 1)->DemandPage();
  ASSERT_NE(d, nullptr);
  CGridCtrl* s = d->SettingsGrid();
  CGridCtrl* f = d->FeederGrid();
  EXPECT_EQ(Cell(s, 0, 4), "Demand Max Reset");
  EXPECT_EQ(Cell(f, 0, 2), "Taget Demand KW");
  EXPECT_EQ(Cell(s, 1, 0), "15");
  EXPECT_EQ(Cell(s, 1, 1), "0");      // the image, not the set-up texts
  EXPECT_EQ(Cell(s, 1, 3), "100");
  EXPECT_EQ(Cell(s, 1, 4), "N");
  EXPECT_EQ(Cell(f, 1, 0), "#01");
  EXPECT_EQ(Cell(f, 1, 1), "0:not used");
  EXPECT_EQ(Cell(f, 54, 1), "7");     // shown as it is, and kept
  EXPECT_EQ(Cell(f, 54, 2), "250");
  EXPECT_EQ(im.Get(21504), 0);
  EXPECT_EQ(im.Get(21500 + 10 + 6 * 53), 7);
  ASSERT_NE(dynamic_cast<CGridCellCombo*>(s->GetCell(1, 4)), nullptr);
  ASSERT_NE(dynamic_cast<CGridCellCombo*>(f->GetCell(20, 1)), nullptr);

  // The page waits for its GET's reply before it redraws.
  im.Set(21504, 0x1234);
  im.Set(21500 + 10 + 6 * 2, 2);
  d->OnTimer(9453);
  EXPECT_EQ(Cell(s, 1, 4), "N");
  SetReplyFlag(1, 40, 3);
  d->OnTimer(9453);
  EXPECT_EQ(Cell(s, 1, 4), "Y");
  EXPECT_EQ(Cell(f, 3, 1), "2:External DO use");
  EXPECT_EQ(GetReplyFlag(1, 40), 0);
}

TEST_F(FactorySheetTest, DemandGetAndSet) {
  CDlgSettingORVA7460_BRAL_Sheet_Demand* d = OpenSheet(1, 2)->DemandPage();
  d->GetButton()->click();
  std::vector<DeviceRequest> get = TakeRequests(1);
  ASSERT_EQ(get.size(), 1u);
  ExpectRequest(get[0], {115, 21500, 330, 11, 40, {}});

  RegisterImage& im = Image(1);
  for (int i = 0; i < 334; ++i) im.Set(21500 + i, uint16_t(i * 3));
  // Edits go into the image.
  d->SettingsGrid()->ApplyCellEdit(1, 0, "30");
  d->SettingsGrid()->ApplyCellEdit(1, 4, "Y");
  d->FeederGrid()->ApplyCellEdit(1, 1, "1:Internal DO use");
  d->FeederGrid()->ApplyCellEdit(54, 2, "65535");
  EXPECT_EQ(im.Get(21500), 30);
  EXPECT_EQ(im.Get(21504), 0x1234);
  EXPECT_EQ(im.Get(21510), 1);
  EXPECT_EQ(im.Get(21500 + 11 + 6 * 53), 65535);

  d->SetButton()->click();
  std::vector<DeviceRequest> set = TakeRequests(1);
  ASSERT_EQ(set.size(), 5u);
  std::vector<uint16_t> words(330);
  for (int i = 0; i < 330; ++i) words[size_t(i)] = uint16_t(i * 3);
  words[0] = 30;
  words[4] = 0x1234;
  words[10] = 1;
  words[11 + 6 * 53] = 65535;
  ExpectRequest(set[0], {110, 121, 1, 11, 0, {0x1234}});
  ExpectRequest(set[1], {117, 21500, 120, 11, 0, std::vector<uint16_t>(words.begin(), words.begin() + 120)});
  ExpectRequest(set[2], {117, 21620, 120, 11, 0, std::vector<uint16_t>(words.begin() + 120, words.begin() + 240)});
  ExpectRequest(set[3], {117, 21740, 90, 11, 0, std::vector<uint16_t>(words.begin() + 240, words.end())});
  ExpectRequest(set[4], {110, 121, 1, 11, 0, {0x1234}});

  // "N" again sends 0 in word 4.
  d->SettingsGrid()->ApplyCellEdit(1, 4, "N");
  d->SetButton()->click();
  set = TakeRequests(1);
  ASSERT_EQ(set.size(), 5u);
  EXPECT_EQ(kdw::commissioning::HostWord(set[1].data[4]), 0);
}

TEST_F(FactorySheetTest, DemandEditsThatDoNotFitAreRefused) {
  CDlgSettingORVA7460_BRAL_Sheet_Demand* d = OpenSheet(1, 2)->DemandPage();
  RegisterImage& im = Image(1);
  im.Set(21501, 80);
  d->SettingsGrid()->SetItemText(1, 1, "80");
  for (const char* bad : {"70000", "-1", "abc", ""}) {
    d->SettingsGrid()->ApplyCellEdit(1, 1, bad);
    EXPECT_EQ(Cell(d->SettingsGrid(), 1, 1), "80") << bad;
    EXPECT_EQ(im.Get(21501), 80) << bad;
  }
  // A lower-case y is no entry of the list: stored and shown as "N".
  im.Set(21504, 0x1234);
  d->SettingsGrid()->ApplyCellEdit(1, 4, "y");
  EXPECT_EQ(im.Get(21504), 0);
  EXPECT_EQ(Cell(d->SettingsGrid(), 1, 4), "N");
  d->FeederGrid()->ApplyCellEdit(5, 1, "3:whatever");
  EXPECT_EQ(im.Get(21500 + 10 + 6 * 4), 0);
  EXPECT_EQ(Cell(d->FeederGrid(), 5, 1), "0:not used");
}

// SET sends the area as the image holds it: never while a register of it was
// not read (the meter silent since the start), for an untouched image holds
// zeros.
TEST_F(FactorySheetTest, DemandSetWaitsForTheAreaToBeRead) {
  CDlgSettingORVA7460_BRAL_Sheet_Demand* d = OpenSheet(1, 2)->DemandPage();
  const QString readFirst = QString::fromLatin1(kdw::kReadFirstMessage);
  d->SetButton()->click();
  EXPECT_TRUE(TakeRequests(1).empty());
  EXPECT_EQ(messages.texts, QStringList{readFirst});
  for (int i = 0; i < 329; ++i) Image(1).Set(21500 + i, 0);
  messages.texts.clear();
  d->SetButton()->click();
  EXPECT_TRUE(TakeRequests(1).empty());
  EXPECT_EQ(messages.texts, QStringList{readFirst});
  Image(1).Set(21500 + 329, 0);
  messages.texts.clear();
  d->SetButton()->click();
  EXPECT_EQ(TakeRequests(1).size(), 5u);
  EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(", ").toStdString();
}

TEST_F(FactorySheetTest, DemandSetIsQueuedWholeOrNotAtAll) {
  CDlgSettingORVA7460_BRAL_Sheet_Demand* d = OpenSheet(1, 2)->DemandPage();
  for (int i = 0; i < 330; ++i) Image(1).Set(21500 + i, 0);
  FillQueue(1, 4);
  d->SetButton()->click();
  EXPECT_EQ(PendingRequestCount(1), kQueueMaxPending - 4);
  EXPECT_EQ(messages.texts, QStringList{"Control Fail"});
}

// Every tab's main grid takes the rest of its tab page and grows with it:
// the bench's grid below the set-up and the buttons, the counters' grid
// clear of Refresh and SET, and on the Demand tab the feeders' grid below
// GET, SET and the settings grid, which shows its heading and row whole.
TEST_F(FactorySheetTest, ResizingPlacesTheGrids) {
  CFactorySheet* s = OpenSheet(1, 2);
  CCalibrationBenchPage* bench = s->CalibrationPage();
  CKwhPresetPage* kwh = s->KwhPage();
  CDlgSettingORVA7460_BRAL_Sheet_Demand* d = s->DemandPage();
  const QSize size = s->ContentSize().expandedTo(QSize(900, 700));
  std::map<const void*, int> heights;
  for (int step : {0, 100}) {
    ResizePage(s, size + QSize(step, step));
    for (int tab = 0; tab < s->Tabs()->count(); ++tab) {
      s->Tabs()->setCurrentIndex(tab);
      QCoreApplication::processEvents();
      QWidget* page = s->Tabs()->currentWidget();
      SCOPED_TRACE(s->Tabs()->tabText(tab).toStdString());
      CGridCtrl* main = page == bench ? bench->Grid() : page == kwh ? kwh->Grid() : d->FeederGrid();
      EXPECT_TRUE(page->rect().contains(main->geometry()));
      EXPECT_GT(main->geometry().bottom(), page->height() - 20);
      for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w == main || !w->isVisible()) continue;
        EXPECT_FALSE(w->geometry().intersects(main->geometry())) << w->metaObject()->className();
        if (page != kwh) EXPECT_LT(w->geometry().bottom(), main->geometry().top()) << w->metaObject()->className();
      }
      // At least the room the page gained (more where the wider page stands
      // more buttons in a row).
      if (step > 0) EXPECT_GE(main->height(), heights[main] + step);
      heights[main] = main->height();
    }
  }
  EXPECT_GE(d->SettingsGrid()->viewport()->width(), d->SettingsGrid()->GetVirtualWidth());
  EXPECT_GE(d->SettingsGrid()->viewport()->height(), d->SettingsGrid()->GetVirtualHeight());
}

}  // namespace
