// The layout's rules (see tests/support/layout_rules.h) on every page kind,
// each on the models the tree opens it for, and on the dialogs with grids:
// at grid font sizes 8, 16 and 24, in a main window as large as each screen
// (1280 x 900 and 800 x 600), opened, maximised and in a 500 x 400 frame,
// on every tab; and the Main Setting tab's room for its settings grid, with
// and without the PF sign picture. One case is one page kind (or dialog) at
// one font, screen and size; a failing case lists its faults.
#include <QCoreApplication>
#include <QMdiArea>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/device_list_editor.h"
#include "app/shell_dialogs.h"
#include "comm/frame_state.h"
#include "tests/screen/screen_app.h"
#include "tests/screen/screen_fixture.h"
#include "tests/support/finder_answers.h"
#include "tests/support/layout_rules.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"
#include "views/trend/dlg_wave_form_zhv_history_select.h"

namespace {

// Ids of the Main Setting tab's grids: the settings grid and the Temp/DI grid.
constexpr int kMainGrid = 1221;
constexpr int kStatusGrid = 1222;

struct PageKind {
  const char* family;
  int viewType;
  int device;   // the fixture's device of each type: 8600, 8620, 7460, 7240, 7472
  int viewMode = 0;
  int feeder = 0;
};

std::string CaseName(const PageKind& k) {
  std::string name = std::string(k.family) + "_" + std::to_string(k.viewType) + "_on" + std::to_string(k.device);
  if (k.viewMode) name += "_mode" + std::to_string(k.viewMode);
  if (k.feeder) name += "_feeder" + std::to_string(k.feeder);
  return name;
}

// Every page kind of the template table, on the models the tree opens it
// for: the relay pages on both relays (the other relay kinds on the 8600),
// the meters' pages on their meters, the 7240's feeder page for its input
// and a feeder, its Status All in both view modes.
std::vector<PageKind> EveryPageKind() {
  std::vector<PageKind> out;
  for (int device : {0, 1})
    for (int v : {0, 3, 6, 10, 13, 49}) out.push_back({"Relay", v, device});
  for (int v : {1, 2, 4, 5, 7, 8, 9, 11, 12, 14, 15}) out.push_back({"RelayKinds", v, 0});
  for (int v : {16, 18, 19, 20, 21, 31, 37}) out.push_back({"Meter7460", v, 2});
  for (int v : {17, 22, 49}) out.push_back({"Meter7460", v, 2});
  for (int v : {16, 37, 41}) out.push_back({"Meter7472", v, 4});
  for (int v : {22, 42, 49}) out.push_back({"Meter7472", v, 4});
  out.push_back({"Meter7240", 24, 3, 0, 0});
  out.push_back({"Meter7240", 24, 3, 0, 1});
  out.push_back({"Meter7240", 25, 3, 0});
  out.push_back({"Meter7240", 25, 3, 1});
  for (int v : {26, 27, 43}) out.push_back({"Meter7240", v, 3});
  for (int v : {29, 49}) out.push_back({"Meter7240", v, 3});
  return out;
}

// The sizes each page and dialog is checked at.
enum class Size { Opened, Maximised, Small };
const char* SizeName(Size s) { return s == Size::Opened ? "opened" : s == Size::Maximised ? "maximised" : "at 500 x 400"; }

// Counts the cases and their faults, and tells them at the end of a test.
class CaseTally {
 public:
  void Add(const std::string& what, const std::vector<std::string>& faults) {
    ++cases_;
    if (faults.empty()) return;
    ++failed_;
    std::ostringstream out;
    out << what << ":";
    const size_t shown = std::min<size_t>(faults.size(), 6);
    for (size_t i = 0; i < shown; ++i) out << "\n    " << faults[i];
    if (faults.size() > shown) out << "\n    ... and " << faults.size() - shown << " more";
    ADD_FAILURE() << out.str();
  }
  ~CaseTally() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::printf("[ layout   ] %s: %d of %d cases fail\n", test ? test->name() : "", failed_, cases_);
  }

 private:
  int cases_ = 0, failed_ = 0;
};

class PageRulesTest : public kdw::test::ScreenDialogFixture {
 protected:
  // The main window on `screen` at the grid font `fontSize`.
  void ShowFrameOn(QScreen* screen, int fontSize) {
    Devices().FontSize = fontSize;
    frame->hide();
    frame->setScreen(screen);
    frame->setGeometry(QRect(screen->geometry().topLeft(), screen->size()));
    frame->show();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  static void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
};

class PageKindRulesTest : public PageRulesTest, public ::testing::WithParamInterface<PageKind> {
 protected:
  // The faults of the page on every tab, and on the Main Setting tab those
  // of its settings grid's room, without and with the PF sign picture.
  std::vector<std::string> Faults(CDevicePage* page, QScrollArea* scroller) {
    std::vector<std::string> faults;
    kdw::test::ForEveryTab(page, [&](const std::string& tab) {
      const std::string at = tab.empty() ? std::string() : "on " + tab + ": ";
      for (const std::string& f : kdw::test::LayoutRuleFaults(scroller)) faults.push_back(at + f);
      auto* settings = FindGrid(page, kMainGrid);
      auto* status = FindGrid(page, kStatusGrid);
      if (!settings || !status) return;
      const int view = scroller->viewport()->height();
      for (const std::string& f : kdw::test::MainGridRoomFaults(*settings, *status, nullptr, view))
        faults.push_back(at + f);
      auto* main = page->findChild<CMainSettingsPage*>();
      if (!main || !main->isVisible()) return;
      const int pfRow = GetParam().viewType == 41 ? 4 : 7;
      const int before = scroller->verticalScrollBar()->maximum();
      main->OnMainGridClick(pfRow, 0);
      Settle();
      if (!main->IsPfPictureShown()) {
        faults.push_back(at + "the PF sign picture does not show");
        return;
      }
      const std::string with = at + "with the PF sign picture: ";
      for (const std::string& f : kdw::test::LayoutRuleFaults(scroller)) faults.push_back(with + f);
      QWidget* picture = nullptr;
      for (QWidget* w : main->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible() && !qobject_cast<CGridCtrl*>(w) && !qobject_cast<QAbstractButton*>(w) &&
            !w->inherits("kdw::ControlRows"))
          picture = w;
      for (const std::string& f : kdw::test::MainGridRoomFaults(*settings, *status, picture, view))
        faults.push_back(with + f);
      if (scroller->verticalScrollBar()->maximum() > before)
        faults.push_back(with + "the page scrolls down by " + std::to_string(scroller->verticalScrollBar()->maximum()) +
                         " px, " + std::to_string(before) + " px without it");
      main->OnMainGridClick(pfRow, 2);
      Settle();
    });
    return faults;
  }

  static CGridCtrl* FindGrid(QWidget* page, int id) {
    for (CGridCtrl* g : page->findChildren<CGridCtrl*>())
      if (g->GetDlgCtrlID() == id && g->isVisible()) return g;
    return nullptr;
  }
};

TEST_P(PageKindRulesTest, KeepsTheLayoutRules) {
  const PageKind& kind = GetParam();
  CaseTally tally;
  for (int font : {8, 16, 24}) {
    for (const char* screenName : {"large", "small"}) {
      QScreen* screen = kdw::test::ScreenNamed(screenName);
      ASSERT_NE(screen, nullptr);
      ShowFrameOn(screen, font);
      SetDevice(kind.device, kind.device, kind.viewMode);
      Devices().Rows[kind.device].LinkType = 1;
      Devices().Rows[kind.device].IpAddress = "127.0.0.1";
      RegisterImage& image = Image(kind.device);
      for (int r = 0; r < kRegisterCount; ++r) image.Set(r, 0xFFFF);
      for (int tag = 0; tag < kReplyFlagCount; ++tag) SetReplyFlag(kind.device, tag, 3);
      Frame().SelectedFeeder[kind.device] = kind.feeder;
      Frame().AccessLevel = 1;
      auto* page = Open<CDevicePage>(kind.viewType, kind.device);
      ASSERT_NE(page, nullptr) << CaseName(kind);
      for (QTimer* t : page->findChildren<QTimer*>()) QMetaObject::invokeMethod(t, "timeout");
      Settle();
      CChildFrame* child = frame->ActiveChild();
      auto* scroller = qobject_cast<QScrollArea*>(child->widget());
      ASSERT_NE(scroller, nullptr);
      for (Size size : {Size::Opened, Size::Maximised, Size::Small}) {
        if (size == Size::Maximised) child->showMaximized();
        if (size == Size::Small) {
          child->showNormal();
          child->resize(500, 400);
        }
        Settle();
        std::ostringstream what;
        what << CaseName(kind) << " at font " << font << " on " << screen->size().width() << " x "
             << screen->size().height() << ", " << SizeName(size) << " (view " << scroller->viewport()->width() << " x "
             << scroller->viewport()->height() << ")";
        tally.Add(what.str(), Faults(page, scroller));
      }
      Close(page);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageKindRulesTest, ::testing::ValuesIn(EveryPageKind()),
                         [](const ::testing::TestParamInfo<PageKind>& param) { return CaseName(param.param); });

// The dialogs with grids.
struct DialogKind {
  const char* name;
  std::function<std::unique_ptr<QWidget>()> make;
};

std::vector<DialogKind> EveryDialogWithGrids() {
  return {
      {"DeviceStatusView", [] { return std::make_unique<CDlgORVA_Device_Status>(); }},
      {"DeviceAddRemove", [] { return std::make_unique<CDlgOrvaComSetting>(nullptr, Devices()); }},
      {"IpFinder", [] { return kdw::test::IpFinderWithAnswers(); }},
      {"TrendSelect7460", [] { return std::make_unique<CDlgWaveFormZHV_History_Select>(2, 2); }},
      {"TrendSelect7240",
       [] {
         auto select = std::make_unique<CDlgWaveFormZHV_History_Select>(3, 3);
         select->OnGroupClick(2);
         select->OnPointClick(1);
         select->AddHistoryPoint();
         return select;
       }},
  };
}

class DialogRulesTest : public PageRulesTest, public ::testing::WithParamInterface<DialogKind> {};

TEST_P(DialogRulesTest, KeepsTheLayoutRules) {
  CaseTally tally;
  for (int font : {8, 16, 24}) {
    Devices().FontSize = font;
    for (const char* screenName : {"large", "small"}) {
      QScreen* screen = kdw::test::ScreenNamed(screenName);
      ASSERT_NE(screen, nullptr);
      std::unique_ptr<QWidget> dialog = GetParam().make();
      dialog->setScreen(screen);
      dialog->move(screen->availableGeometry().topLeft() + QPoint(20, 20));
      dialog->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
      for (Size size : {Size::Opened, Size::Maximised, Size::Small}) {
        if (size == Size::Maximised) dialog->showMaximized();
        if (size == Size::Small) {
          dialog->showNormal();
          dialog->resize(500, 400);
        }
        Settle();
        std::ostringstream what;
        what << GetParam().name << " at font " << font << " on " << screen->size().width() << " x "
             << screen->size().height() << ", " << SizeName(size) << " (" << dialog->width() << " x " << dialog->height()
             << ")";
        tally.Add(what.str(), kdw::test::WindowRuleFaults(dialog.get()));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogRulesTest, ::testing::ValuesIn(EveryDialogWithGrids()),
                         [](const ::testing::TestParamInfo<DialogKind>& param) { return std::string(param.param.name); });

}  // namespace
