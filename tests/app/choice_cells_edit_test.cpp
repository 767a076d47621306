// Every choice cell of every page, through the real grid and its list: a cell
// showing a code that no option names (shown as its number) whose list is
// opened (F2) and left without a choice keeps its text, whichever way the
// edit ends: a click elsewhere, Return, or the focus going to another control.
// A number that starts an option's text ("6" and "60 Hz", "5" and "57600",
// "1" and "15") stays that number.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>
#include <set>
#include <string>
#include <vector>

#include "comm/frame_state.h"
#include "controls/grid/GridCellCombo.h"
#include "controls/grid/GridCtrl.h"
#include "app/device_page.h"
#include "tests/support/choice_edit.h"
#include "tests/support/page_fixture.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_dovanet.h"

namespace {

using kdw::test::ChoiceEnding;

class ChoiceCellsEdit : public kdw::test::PageFixture {
 protected:
  // Every editable choice cell of every grid of `page`, on every tab, left
  // without a choice in each of the three ways. Returns the cells seen.
  int CheckEveryChoiceCell(QWidget* page) {
    auto elsewhere = std::make_unique<QLineEdit>(page->window());
    elsewhere->show();
    int cells = 0;
    const QList<QTabWidget*> tabs = page->findChildren<QTabWidget*>();
    std::vector<std::pair<QTabWidget*, int>> views{{nullptr, 0}};
    for (QTabWidget* t : tabs)
      for (int i = 0; i < t->count(); ++i) views.push_back({t, i});
    std::set<CGridCtrl*> done;
    std::map<std::tuple<CGridCtrl*, int, QString>, int> seen;
    for (auto [tab, index] : views) {
      if (tab) tab->setCurrentIndex(index);
      QApplication::processEvents();
      for (CGridCtrl* grid : page->findChildren<CGridCtrl*>()) {
        if (!grid->isVisible() || done.count(grid)) continue;
        done.insert(grid);
        for (int r = grid->GetFixedRowCount(); r < grid->GetRowCount(); ++r)
          for (int c = grid->GetFixedColumnCount(); c < grid->GetColumnCount(); ++c) {
            auto* combo = dynamic_cast<CGridCellCombo*>(grid->GetCell(r, c));
            if (!combo || combo->GetOptions().isEmpty() || !grid->IsCellEditable(r, c)) continue;
            // Rows of one kind (a feeder grid's 54 rows) repeat their cells:
            // two of each are enough.
            if (++seen[{grid, c, combo->GetOptions().join('\n')}] > 2) continue;
            ++cells;
            std::vector<std::string> options;
            for (const QString& o : combo->GetOptions()) options.push_back(o.toStdString());
            const QString stray = QString::number(kdw::test::StrayCode(options));
            for (ChoiceEnding ending : kdw::test::kChoiceEndings) {
              SCOPED_TRACE(QStringLiteral("grid %1 cell %2,%3 \"%4\" ending %5")
                               .arg(grid->GetDlgCtrlID()).arg(r).arg(c).arg(stray).arg(int(ending))
                               .toStdString());
              grid->SetItemText(r, c, stray);
              kdw::test::LeaveChoiceWithoutChoosing(grid, r, c, ending, elsewhere.get());
              EXPECT_EQ(grid->GetItemText(r, c), stray);
            }
          }
      }
    }
    return cells;
  }
};

TEST_F(ChoiceCellsEdit, EveryChoiceCellOfEveryPageKeepsAStrayCodeWhenLeftWithoutAChoice) {
  struct Kind {
    int viewType;
    std::vector<int> deviceTypes;
  };
  // Every settings page kind with the device models it is opened for.
  const Kind kinds[] = {{3, {0, 1}},  {4, {0, 1}},  {5, {0, 1}}, {19, {2}}, {20, {2}},
                        {21, {2}},    {31, {2}},    {41, {4}},   {37, {2, 4}},
                        {26, {3}},    {27, {3}},    {43, {3}}};
  Frame().AccessLevel = 1;   // the factory sheets
  int total = 0;
  std::set<int> kindsWithChoices;
  for (const Kind& kind : kinds)
    for (int type : kind.deviceTypes) {
      SCOPED_TRACE("view " + std::to_string(kind.viewType) + " type " + std::to_string(type));
      SetDevice(0, type);
      CDevicePage* page = Open<CDevicePage>(kind.viewType, 0);
      ASSERT_NE(page, nullptr);
      const int cells = CheckEveryChoiceCell(page);
      if (cells > 0) kindsWithChoices.insert(kind.viewType);
      total += cells;
      Close(page);
      FlushDeletes();
    }
  // The relay Setup (protection Frequency, COM SETUP Baudrate), the 7460 and
  // 7472 sheets (485 baudrate, Demand Time, Frequency) and the 7240's.
  for (int viewType : {3, 31, 41, 27}) EXPECT_TRUE(kindsWithChoices.count(viewType)) << viewType;
  EXPECT_GT(total, 40);

  SetDevice(0, 2);
  CDlgSettingORVA7460_Sheet_Dovanet cloud(0);
  cloud.show();
  EXPECT_GT(CheckEveryChoiceCell(&cloud), 0);
}

}  // namespace
