// The stand-alone 7460 calibration view opened by its template: three rows
// per feeder over 162 data rows, its timer, and its writes on its own device.
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "comm/comm_state.h"
#include "commissioning/dlg_calibration_orva7460.h"
#include "commissioning/dlg_setting_orva_bral_sheet_cal.h"
#include "controls/widgets/button_qz.h"
#include "tests/support/page_fixture.h"

using kdw::commissioning::BenchCommand;
using Field = CCalibrationBenchPage::Field;

namespace {

class CalibrationView7460Test : public kdw::test::PageFixture {
 protected:
  void TearDown() override {
    ResetCommState();
    PageFixture::TearDown();
  }
};

TEST_F(CalibrationView7460Test, ShowsEachFeedersThreePhasesOnRowsOfTheirOwn) {
  SetDevice(3, 2);
  RegisterImage& im = Image(3);
  const int b = 2420 + 64;   // feeder 2
  im.Set32(b + 16, 22012);   // R: V
  im.Set32(b + 34, 499);     // S: I
  im.Set32(b + 52, uint32_t(-1250));   // T: W, signed
  im.Set(b + 60, 1234);      // T: phase angle
  im.Set32(2420 + 64 * 53 + 48, 23000);   // feeder 54, T: V
  DeviceLinkState[3] = 1;
  auto* view = Open<CDlgCalibrationORVA7460>(18, 3);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Document()->OpenViewTable[3][18], view);
  CCalibrationBenchPage* bench = view->Bench();
  EXPECT_EQ(bench->TimerId(), 9051);
  EXPECT_EQ(bench->RefreshTimer()->interval(), 1000);
  EXPECT_EQ(bench->ReportButton(), nullptr);
  EXPECT_EQ(bench->Edit(Field::Mac), nullptr);
  bool chipLabel = false;
  for (const QLabel* l : bench->findChildren<QLabel*>()) chipLabel |= l->text() == "Start Chip Number";
  EXPECT_TRUE(chipLabel);

  const CGridCtrl* g = bench->Grid();
  ASSERT_EQ(g->GetRowCount(), 163);
  EXPECT_EQ(Cell(g, 1, 0), "#1 R");
  EXPECT_EQ(Cell(g, 4, 0), "#2 R");
  EXPECT_EQ(Cell(g, 5, 0), "#2 S");
  EXPECT_EQ(Cell(g, 162, 0), "#54 T");

  view->OnTimer(9451);   // the factory sheet's id does nothing here
  EXPECT_EQ(Cell(g, 4, 1), "");
  view->OnTimer(9051);
  EXPECT_EQ(Cell(g, 4, 1), "220.12");
  EXPECT_EQ(Cell(g, 5, 2), "4.99");
  EXPECT_EQ(Cell(g, 6, 3), "-1250");
  EXPECT_EQ(Cell(g, 6, 6), "12.34");
  EXPECT_EQ(Cell(g, 162, 1), "230.00");
  EXPECT_EQ(g->GetCell(4, 1)->GetBackColour(), 0xFFFFFFu);   // 220.12 is within 0.5 % of 220
  EXPECT_EQ(g->GetCell(162, 1)->GetBackColour(), 0x00C0FFu);

  // Link down: every value cell of all 162 rows, the last included.
  DeviceLinkState[3] = 2;
  view->OnTimer(9051);
  for (int r : {1, 81, 162})
    for (int c = 1; c <= 6; ++c) {
      EXPECT_EQ(Cell(g, r, c), "---");
      EXPECT_EQ(g->GetCell(r, c)->GetBackColour(), 0x00C0FFu);
    }
}

TEST_F(CalibrationView7460Test, WritesGoToItsOwnDeviceAsThe7460BenchSendsThem) {
  SetDevice(1, 2);
  SetDevice(4, 2);
  auto* view = Open<CDlgCalibrationORVA7460>(18, 1);
  ASSERT_NE(view, nullptr);
  Frame().SelectedDevice = 4;   // the tree has moved on
  CCalibrationBenchPage* bench = view->Bench();
  bench->Edit(Field::StartFeeder)->setText("3");
  bench->WriteButton()->click();
  bench->CommandButton(BenchCommand::SdLoad)->click();
  const auto sent = TakeRequests(1);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].RequestKind, 117);
  EXPECT_EQ(sent[0].address, 21400);
  EXPECT_EQ(sent[0].count, 8);
  EXPECT_EQ(kdw::commissioning::HostWord(sent[0].data[0]), 3);
  EXPECT_EQ(sent[1].RequestKind, 117);
  EXPECT_EQ(sent[1].address, 21432);
  EXPECT_EQ(kdw::commissioning::HostWord(sent[1].data[0]), 0x1234);
  EXPECT_TRUE(TakeRequests(4).empty());
}

}  // namespace
