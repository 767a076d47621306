// Every choice row of the relay settings pages (protection, communication,
// the dormant phase order): a stored code that no option names shows as its
// number, a Write with no edit sends it back, and choosing the first option
// writes that option.
#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "comm/register_image.h"
#include "controls/grid/GridCtrl.h"
#include "tests/support/choice_edit.h"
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
  MarkRead(0, 0, 459);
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
  MarkRead(0, 0, 459);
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

// Through the grid's own list: a stray code whose number starts an option
// ("6" and "60 Hz", "11" and "115200"), its list opened with F2 and left
// without a choice in any way, is written back as it was read.
TEST_F(RelayChoiceCells, AStrayCodeLeftWithoutAChoiceIsWrittenAsRead) {
  SetDevice(0, 0);
  MarkRead(0, 0, 459);
  Image(0).Set(59, 0x0116);
  auto* view = Open<CDlgSettingLTW>(3, 0);
  ASSERT_NE(view, nullptr);
  QLineEdit elsewhere(view->window());
  elsewhere.show();
  struct Cell {
    const char* name;
    CGridCtrl* grid;
    int row, col, reg;
    std::vector<std::string> options;
    std::function<void()> refresh, write;
  };
  CDlgSettingSheetProtection* protection = view->ProtectionPage();
  CDlgSettingSheetComSetting* com = view->ComSettingPage();
  auto refreshProtection = [&] {
    SetReplyFlag(0, CDlgSettingSheetProtection::kReplyTag, 3);
    protection->OnTimer(CDlgSettingSheetProtection::kTimerId);
  };
  auto refreshCom = [&] {
    SetReplyFlag(0, CDlgSettingSheetComSetting::kReplyTag, 3);
    com->OnTimer(CDlgSettingSheetComSetting::kTimerId);
  };
  std::vector<Cell> cells;
  for (bool functionGrid : {false, true}) {
    const int count = functionGrid ? kFunctionRows : kGeneralRows;
    for (int row = 1; row <= count; ++row) {
      const ProtField field =
          functionGrid ? kFunctionGridRows[size_t(row - 1)].field : kGeneralGridRows[size_t(row - 1)].field;
      if (KindOf(field) != CellKind::Choice) continue;
      cells.push_back({"protection", functionGrid ? protection->FunctionGrid() : protection->GeneralGrid(), row, 1,
                       ProtectionFieldRegisters(field)[0], OptionsOf(field), refreshProtection,
                       [&] { protection->OnProtectionWrite(); }});
    }
  }
  for (auto [row, reg] : {std::pair{2, 120}, std::pair{3, 121}, std::pair{13, 145}})
    cells.push_back({"COM SETUP", com->ComGrid(), row, 2, reg, *ComRowOptions(row), refreshCom,
                     [&] { com->OnComSettingWrite(); }});
  ASSERT_EQ(cells.size(), 6u);
  for (const Cell& c : cells) {
    const int stray = kdw::test::StrayCode(c.options);
    SCOPED_TRACE(std::string(c.name) + " row " + std::to_string(c.row) + " code " + std::to_string(stray));
    QWidget* tab = c.grid->parentWidget();
    for (QWidget* w = tab; w; w = w->parentWidget())
      if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        for (int i = 0; i < tabs->count(); ++i)
          if (tabs->widget(i)->isAncestorOf(c.grid)) tabs->setCurrentIndex(i);
        break;
      }
    for (kdw::test::ChoiceEnding ending : kdw::test::kChoiceEndings) {
      SCOPED_TRACE(int(ending));
      Image(0).Set(c.reg, uint16_t(stray));
      c.refresh();
      ASSERT_EQ(c.grid->GetItemText(c.row, c.col).toStdString(), std::to_string(stray));
      kdw::test::LeaveChoiceWithoutChoosing(c.grid, c.row, c.col, ending, &elsewhere);
      EXPECT_EQ(c.grid->GetItemText(c.row, c.col).toStdString(), std::to_string(stray));
      TakeRequests(0);
      c.write();
      EXPECT_EQ(Sent(TakeRequests(0), c.reg), stray);
    }
    Image(0).Set(c.reg, 0);
  }
}

TEST_F(RelayChoiceCells, DormantPhaseOrderRows) {
  SetDevice(0, 0);
  MarkRead(0, 0, 459);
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
