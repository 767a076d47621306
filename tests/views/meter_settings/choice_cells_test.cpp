// Every choice cell of the meter pages: a stored code that no option names
// shows as its number, never as an option it is not; choosing the first
// option (or any other) stores that option.
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "comm/register_image.h"
#include "controls/grid/GridCtrl.h"
#include "tests/support/choice_edit.h"
#include "tests/support/page_fixture.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet_main.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"
#include "views/meter_settings/feeder_settings_7240_model.h"
#include "views/meter_settings/feeder_settings_model.h"
#include "views/meter_settings/main_settings_model.h"
#include "views/meter_settings/reduced_settings_model.h"

namespace {

using namespace kdw::meter_settings;

bool IsNumber(const std::string& text) {
  if (text.empty()) return false;
  const size_t start = text[0] == '-' ? 1 : 0;
  return start < text.size() && std::all_of(text.begin() + long(start), text.end(), ::isdigit);
}
bool IsOption(const std::string& text, const std::vector<std::string>& options) {
  return std::find(options.begin(), options.end(), text) != options.end();
}

TEST(ChoiceCells, MainPagesShowAStrayCodeAsItsNumberAndTakeTheFirstOption) {
  for (MeterModel model : {MeterModel::M7460, MeterModel::M7472, MeterModel::M7240}) {
    int combos = 0;
    for (const MainField& f : Layout(model).fields) {
      if (!IsCombo(f.kind)) continue;
      ++combos;
      SCOPED_TRACE(std::to_string(int(model)) + " row " + std::to_string(f.row) + " col " + std::to_string(f.col));
      std::vector<uint16_t> host(200, 0);
      host[size_t(f.word)] = 0x7FFF;   // no list holds 32767
      const std::vector<std::string>& options = Options(f.options);
      EXPECT_EQ(ChoiceFieldPosition(f, host), -1);
      EXPECT_EQ(FieldText(f, host), "32767");
      const EditOutcome out = StoreEntry(model, f, options[0], host);
      ASSERT_TRUE(out.accepted);
      EXPECT_EQ(FieldText(f, host), options[0]);
      EXPECT_EQ(ChoiceFieldPosition(f, host), 0);
      // Every option is shown as itself once stored.
      for (const std::string& o : options) {
        ASSERT_TRUE(StoreEntry(model, f, o, host).accepted) << o;
        EXPECT_EQ(FieldText(f, host), o);
      }
    }
    EXPECT_GT(combos, 0);
  }
}

TEST(ChoiceCells, FeederRowsShowAStrayCodeAsItsNumberAndTakeTheFirstOption) {
  RegisterImage image;
  for (MeterModel model : {MeterModel::M7460, MeterModel::M7472}) {
    FeederSettingsRecord host;
    host.fill(0x7FFF);
    const FeederRowView stray = ViewFeederRow(model, 1, host, 0);
    for (const FeederComboColumn& combo : FeederComboColumns()) {
      SCOPED_TRACE(combo.col);
      const std::vector<std::string>& options = FeederOptions(combo.list);
      const std::string& shown = stray.choice[size_t(combo.col)];
      EXPECT_TRUE(IsNumber(shown)) << shown;
      EXPECT_FALSE(IsOption(shown, options)) << shown;
      FeederSettingsRecord edited = host;
      ASSERT_TRUE(StoreFeederEntry(model, 1, combo.col, options[0], edited, image, 0).accepted);
      EXPECT_EQ(ViewFeederRow(model, 1, edited, 0).choice[size_t(combo.col)], options[0]);
    }
  }
  Meter7240FeederSettingsRecord host7240;
  host7240.fill(0x7FFF);
  const FeederRowView7240 stray = ViewFeederRow7240(0, host7240, 99);
  for (const FeederComboColumn& combo : FeederComboColumns7240()) {
    SCOPED_TRACE(combo.col);
    const std::vector<std::string>& options = FeederOptions(combo.list);
    const std::string& shown = stray.choice[size_t(combo.col)];
    EXPECT_TRUE(IsNumber(shown)) << shown;
    EXPECT_FALSE(IsOption(shown, options)) << shown;
    Meter7240FeederSettingsRecord edited = host7240;
    ASSERT_TRUE(StoreFeederEntry7240(combo.col, options[0], edited).accepted);
    EXPECT_EQ(ViewFeederRow7240(0, edited, 99).choice[size_t(combo.col)], options[0]);
  }
  Meter7240InputSettingsRecord input;
  input.fill(0x7FFF);
  EXPECT_EQ(ViewInputRow7240(input).choice[kCol7240AlarmUse], "32767");
  ASSERT_TRUE(StoreInputEntry7240(kCol7240AlarmUse, FeederOptions(FeederList::AlarmUse)[0], input).accepted);
  EXPECT_EQ(ViewInputRow7240(input).choice[kCol7240AlarmUse], FeederOptions(FeederList::AlarmUse)[0]);

  FeederSettingsRecord older;
  older.fill(0x7FFF);
  EXPECT_EQ(ViewOlderFeederRow(older).choice[kColWire], "32767");
}

TEST(ChoiceCells, ReducedPagesShowAStrayCodeAsItsNumberAndTakeTheFirstOption) {
  for (const std::vector<ReducedField>* fields : {&CloudFields(), &OlderMainFields()}) {
    for (const ReducedField& f : *fields) {
      if (!f.list || f.readOnly) continue;
      SCOPED_TRACE(std::to_string(f.row) + "," + std::to_string(f.col));
      MainSettingsBlock host{};
      host[size_t(f.word)] = 0x7FFF;
      EXPECT_EQ(ReducedText(f, host), "32767");
      ASSERT_TRUE(StoreReducedEntry(f, (*f.list)[0], host).accepted);
      EXPECT_EQ(host[size_t(f.word)], 0);
      EXPECT_EQ(ReducedText(f, host), (*f.list)[0]);
    }
  }
}

// On the 7460 main page itself: the stray code shows as its number, a Write
// with no edit sends it back, and choosing the first option writes 0.
class ChoiceCellsPage : public kdw::test::PageFixture {
 protected:
  // The settings blocks a Write sends, as a Read leaves them.
  void ReadAllZero(int device) {
    for (int r = kMainSettingsBase; r < kFeederSettingsBase + kFeederSettingsRegisters; ++r) Image(device).Set(r, 0);
    for (int r = kMeter7240MainBase; r < kMeter7240FeederBase + kFeederRegisters7240; ++r) Image(device).Set(r, 0);
  }
};

TEST_F(ChoiceCellsPage, MainPageStrayCodeIsShownAndTheFirstOptionIsWritten) {
  SetDevice(0, 2);
  auto* sheet = Open<CSettingsSheet7460Base>(31, 0);
  ASSERT_NE(sheet, nullptr);
  CMainSettingsPage* page = sheet->MainPage();
  // DO Alarm in use, so that the DO Reset cell is open.
  auto base = [](int word) { return uint16_t(word == 5 ? 1 : 0); };
  ReadAllZero(0);
  Image(0).Set(kMainSettingsBase + 5, base(5));
  for (const MainField& f : Layout(MeterModel::M7460).fields) {
    if (f.kind != FieldKind::Combo) continue;
    SCOPED_TRACE(std::to_string(f.row) + "," + std::to_string(f.col));
    RegisterImage& image = Image(0);
    image.Set(kMainSettingsBase + f.word, 0x7FFF);
    SetReplyFlag(0, 32, 3);
    page->OnTimer(CMainSettingsPage::kReadTimerId);
    ASSERT_EQ(page->MainGrid()->GetItemText(f.row, f.col), "32767");
    TakeRequests(0);
    page->OnMainSettingsWrite();
    std::vector<DeviceRequest> sent = TakeRequests(0);
    ASSERT_FALSE(sent.empty());
    auto wordSent = [&](const std::vector<DeviceRequest>& requests) -> int {
      for (const DeviceRequest& q : requests)
        if (q.address <= kMainSettingsBase + f.word && kMainSettingsBase + f.word < q.address + q.count) {
          const uint16_t wire = q.data[kMainSettingsBase + f.word - q.address];
          return (wire & 0xFF) << 8 | wire >> 8;
        }
      return -1;
    };
    EXPECT_EQ(wordSent(sent), 0x7FFF);
    page->MainGrid()->ApplyCellEdit(f.row, f.col, QString::fromStdString(Options(f.options)[0]));
    page->OnMainSettingsWrite();
    EXPECT_EQ(wordSent(TakeRequests(0)), 0);
    image.Set(kMainSettingsBase + f.word, base(f.word));
  }
}

// Through the grid's own list, on the 7460, 7472 and 7240 main pages: a
// stray code whose number starts an option ("6" and "60 Hz", "5" and
// "57600", "1" and "15"), its list opened with F2 and left without a choice
// in any way, is written back as it was read.
TEST_F(ChoiceCellsPage, AStrayCodeLeftWithoutAChoiceIsWrittenAsRead) {
  struct Page {
    MeterModel model;
    int type, view;
    int imageBase, writeBase;   // where the block lies in the image and on the wire
  };
  const Page pages[] = {{MeterModel::M7460, 2, 31, kMainSettingsBase, kMainSettingsBase},
                        {MeterModel::M7472, 4, 41, kMainSettingsBase, kMainSettingsBase},
                        {MeterModel::M7240, 3, CDlgSettingORVA7240_Sheet::kViewType, kMeter7240MainBase,
                         10000 + kMeter7240MainBase}};
  int device = 0;
  for (const Page& p : pages) {
    SCOPED_TRACE(int(p.model));
    const int d = device++;
    SetDevice(d, p.type);
    ReadAllZero(d);
    CGridCtrl* grid = nullptr;
    std::function<void()> refresh, write;
    QWidget* window = nullptr;
    if (p.model == MeterModel::M7240) {
      auto* sheet = Open<CDlgSettingORVA7240_Sheet>(p.view, d);
      ASSERT_NE(sheet, nullptr);
      CDlgSettingORVA7240_Sheet_Main* page = sheet->MainPage();
      grid = page->MainGrid();
      window = sheet->window();
      refresh = [=] {
        SetReplyFlag(d, kMainReplyTag7240, 3);
        page->OnTimer(CDlgSettingORVA7240_Sheet_Main::kReadTimerId);
      };
      write = [=] { page->OnMainSettingsSet7240(); };
    } else {
      auto* sheet = Open<CSettingsSheet7460Base>(p.view, d);
      ASSERT_NE(sheet, nullptr);
      CMainSettingsPage* page = sheet->MainPage();
      grid = page->MainGrid();
      window = sheet->window();
      refresh = [=] {
        SetReplyFlag(d, 32, 3);
        page->OnTimer(CMainSettingsPage::kReadTimerId);
      };
      write = [=] { page->OnMainSettingsWrite(); };
    }
    QLineEdit elsewhere(window);
    elsewhere.show();
    auto wordSent = [&](int word) -> int {
      const int reg = p.writeBase + word;
      for (const DeviceRequest& q : TakeRequests(d))
        if (q.address <= reg && reg < q.address + q.count) {
          const uint16_t wire = q.data[reg - q.address];
          return (wire & 0xFF) << 8 | wire >> 8;
        }
      return -1;
    };
    int cells = 0;
    for (const MainField& f : Layout(p.model).fields) {
      if (!IsCombo(f.kind)) continue;
      // A number the cell shows as itself that starts an option's text; else
      // any number it shows as itself.
      std::vector<uint16_t> host(200, 0);
      int stray = -1;
      for (int n = 1; n < 1000 && stray < 0; ++n) {
        host[size_t(f.word)] = uint16_t(n);
        const std::string shown = FieldText(f, host);
        if (shown != std::to_string(n)) continue;
        for (const std::string& o : Options(f.options))
          if (o.size() > shown.size() && o.compare(0, shown.size(), shown) == 0) stray = n;
      }
      for (int n = 7777; stray < 0; ++n) {
        host[size_t(f.word)] = uint16_t(n);
        if (FieldText(f, host) == std::to_string(n)) stray = n;
      }
      SCOPED_TRACE(std::to_string(f.row) + "," + std::to_string(f.col) + " code " + std::to_string(stray));
      Image(d).Set(p.imageBase + f.word, uint16_t(stray));
      refresh();
      ASSERT_EQ(grid->GetItemText(f.row, f.col).toStdString(), std::to_string(stray));
      if (!grid->IsCellEditable(f.row, f.col)) {   // closed by a rule of another cell
        Image(d).Set(p.imageBase + f.word, 0);
        continue;
      }
      ++cells;
      for (kdw::test::ChoiceEnding ending : kdw::test::kChoiceEndings) {
        SCOPED_TRACE(int(ending));
        kdw::test::LeaveChoiceWithoutChoosing(grid, f.row, f.col, ending, &elsewhere);
        EXPECT_EQ(grid->GetItemText(f.row, f.col).toStdString(), std::to_string(stray));
        TakeRequests(d);
        write();
        EXPECT_EQ(wordSent(f.word), stray);
      }
      Image(d).Set(p.imageBase + f.word, 0);
      refresh();
    }
    EXPECT_GE(cells, 3);
  }
}

}  // namespace
