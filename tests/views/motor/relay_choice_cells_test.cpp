// Every choice row of the relay settings pages (protection, communication,
// the dormant phase order): a stored code that no option names shows as its
// number, a Write with no edit sends it back, and choosing the first option
// writes that option.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "comm/register_image.h"
#include "controls/grid/GridCtrl.h"
#include "tests/support/page_fixture.h"
#include "views/motor/dlg_setting_ltw.h"
#include "views/motor/dlg_setting_sheet_com_setting.h"
#include "views/motor/dlg_setting_sheet_protection.h"
#include "views/motor/relay_settings_model.h"
#include "views/motor_dormant/dlg_setting_zhv.h"
#include "views/motor_dormant/setting_zhv_model.h"

namespace {

using namespace kdw::motor;

uint16_t Reg(uint16_t wire) {
  uint8_t b[2];
  std::memcpy(b, &wire, 2);
  return uint16_t(b[0] << 8 | b[1]);
}

// The register `reg` as the requests send it, or -1.
int Sent(const std::vector<DeviceRequest>& requests, int reg) {
  for (const DeviceRequest& q : requests)
    if (q.RequestKind != 100 && q.address <= reg && reg < q.address + q.count) return Reg(q.data[reg - q.address]);
  return -1;
}

class RelayChoiceCells : public kdw::test::PageFixture {};

TEST_F(RelayChoiceCells, ProtectionChoiceRows) {
  SetDevice(0, 0);
  Image(0).Set(59, 0x0116);
  auto* view = Open<CDlgSettingLTW>(3, 0);
  ASSERT_NE(view, nullptr);
  CDlgSettingSheetProtection* page = view->ProtectionPage();
  int rows = 0;
  for (bool functionGrid : {false, true}) {
    CGridCtrl* grid = functionGrid ? page->FunctionGrid() : page->GeneralGrid();
    const int count = functionGrid ? kFunctionRows : kGeneralRows;
    for (int row = 1; row <= count; ++row) {
      const ProtField field =
          functionGrid ? kFunctionGridRows[size_t(row - 1)].field : kGeneralGridRows[size_t(row - 1)].field;
      if (KindOf(field) != CellKind::Choice) continue;
      ++rows;
      SCOPED_TRACE(row);
      const int reg = ProtectionFieldRegisters(field)[0];
      Image(0).Set(reg, 7);
      SetReplyFlag(0, CDlgSettingSheetProtection::kReplyTag, 3);
      page->OnTimer(CDlgSettingSheetProtection::kTimerId);
      EXPECT_EQ(grid->GetItemText(row, 1), "7");
      TakeRequests(0);
      page->OnProtectionWrite();
      EXPECT_EQ(Sent(TakeRequests(0), reg), 7);
      grid->ApplyCellEdit(row, 1, QString::fromStdString(OptionsOf(field)[0]));
      page->OnProtectionWrite();
      EXPECT_EQ(Sent(TakeRequests(0), reg), 0);
      Image(0).Set(reg, 0);
    }
  }
  EXPECT_EQ(rows, 3);
}

TEST_F(RelayChoiceCells, CommunicationChoiceRows) {
  SetDevice(0, 0);
  auto* view = Open<CDlgSettingLTW>(3, 0);
  ASSERT_NE(view, nullptr);
  CDlgSettingSheetComSetting* page = view->ComSettingPage();
  struct Row {
    int row, reg;
  };
  for (const Row& r : {Row{2, 120}, Row{3, 121}, Row{13, 145}}) {
    SCOPED_TRACE(r.row);
    Image(0).Set(r.reg, 9);
    SetReplyFlag(0, CDlgSettingSheetComSetting::kReplyTag, 3);
    page->OnTimer(CDlgSettingSheetComSetting::kTimerId);
    EXPECT_EQ(page->ComGrid()->GetItemText(r.row, 2), "9");
    TakeRequests(0);
    page->OnComSettingWrite();
    EXPECT_EQ(Sent(TakeRequests(0), r.reg), 9);
    page->ComGrid()->ApplyCellEdit(r.row, 2, QString::fromStdString((*ComRowOptions(r.row))[0]));
    page->OnComSettingWrite();
    EXPECT_EQ(Sent(TakeRequests(0), r.reg), 0);
    Image(0).Set(r.reg, 0);
  }
}

TEST_F(RelayChoiceCells, DormantPhaseOrderRows) {
  SetDevice(0, 0);
  auto* view = Open<CDlgSettingZHV>(4, 0);
  ASSERT_NE(view, nullptr);
  CDlgSettingSheetPhaseOrder* page = view->PhaseOrderPage();
  for (int row = 1; row <= kdw::dormant::kPhaseOrderRows; ++row) {
    SCOPED_TRACE(row);
    const int reg = kdw::dormant::PhaseOrderRegister(row);
    Image(0).Set(reg, 9);
    page->RefreshPhaseOrderGrid();
    EXPECT_EQ(page->Grid()->GetItemText(row, 1), "9");
    TakeRequests(0);
    page->OnPhaseOrderWrite();
    EXPECT_EQ(Sent(TakeRequests(0), reg), 9);
    const auto& options = row <= 3 ? kdw::dormant::kVoltageChannels : kdw::dormant::kCurrentChannels;
    page->Grid()->ApplyCellEdit(row, 1, QString::fromStdString(options[0]));
    page->OnPhaseOrderWrite();
    EXPECT_EQ(Sent(TakeRequests(0), reg), row <= 3 ? 1 : 2);
    Image(0).Set(reg, 0);
  }
}

}  // namespace
