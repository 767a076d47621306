// The dialogs with grids on a roomy (1280 x 900) framed screen at the grid
// font sizes 16 and 24: each opens as wide as its grids' columns need (up
// to the screen's available area), every heading and value shows whole in
// its column, a choice cell's text beside its drop-down button, and every
// column lies in the grid's view without scrolling; the IP Finder widens as
// its answers come in.
#include <QAbstractButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "app/device_finder.h"
#include "app/device_list_editor.h"
#include "controls/grid/GridCtrl.h"
#include "tests/screen/screen_app.h"
#include "tests/screen/screen_fixture.h"
#include "tests/support/grid_fit.h"
#include "tests/support/page_fixture.h"
#include "views/trend/dlg_wave_form_zhv_history_select.h"

namespace {

std::string Describe(const QRect& r) {
  return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// One answer of a meter on the network, its host name `host`.
DeviceFinderRow Answer(int n, const char* host) {
  uint8_t bytes[44] = {192, 168, 100, uint8_t(200 + n), 0xAB, 0xCD, 0xEF, 0x0D, 0xEE, uint8_t(n)};
  std::strncpy(reinterpret_cast<char*>(bytes + 10), host, 32);
  bytes[42] = 0xF6;
  bytes[43] = 0x01;
  return DecodeDeviceFinderAnswer(bytes, 44);
}

class DialogFitTest : public kdw::test::ScreenDialogFixture {
 protected:
  void SetUp() override {
    ScreenDialogFixture::SetUp();
    screen = kdw::test::ScreenNamed("large");
    ASSERT_NE(screen, nullptr);
  }

  void Show(QWidget* window) {
    window->setScreen(screen);
    window->move(screen->availableGeometry().topLeft() + QPoint(20, 20));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Settle();
  }
  static void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  // Every grid of `window`: no heading or value cut (a value of a column in
  // `tipColumns` may leave the rest to its cell's tip), its heading and a
  // row of values in view, and every column in the grid's view unless the
  // window already takes the whole width of the screen's area.
  void ExpectGridsWhole(QWidget* window, const std::vector<int>& tipColumns = {}) {
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << "frame " << Describe(frame) << " beyond " << Describe(area);
    const bool asWideAsTheArea = frame.width() >= area.width() - 1;
    const QList<CGridCtrl*> grids = window->findChildren<CGridCtrl*>();
    ASSERT_FALSE(grids.isEmpty());
    for (CGridCtrl* grid : grids) {
      SCOPED_TRACE(testing::Message() << "grid " << grid->GetDlgCtrlID() << " at "
                                      << Describe(QRect(grid->mapTo(window, QPoint(0, 0)), grid->size()))
                                      << " in a window of " << Describe(frame));
      for (const std::string& cut : kdw::test::GridCuts(*grid, true)) {
        bool tip = false;
        for (int c : tipColumns)
          tip = tip || (cut.rfind("row 0 ", 0) != 0 && cut.find(" column " + std::to_string(c) + " ") != std::string::npos);
        if (!tip) ADD_FAILURE() << cut;
      }
      int least = 0;
      for (int r = 0; r < std::min(grid->GetRowCount(), grid->GetFixedRowCount() + 1); ++r)
        least += grid->GetRowHeight(r);
      EXPECT_GE(grid->viewport()->height(), least) << "shows too little of its rows";
      EXPECT_TRUE(window->rect().contains(QRect(grid->mapTo(window, QPoint(0, 0)), grid->size())))
          << "the grid runs out of its window";
      if (!asWideAsTheArea) {
        EXPECT_LE(grid->GetVirtualWidth(), grid->viewport()->width())
            << "hides " << grid->GetVirtualWidth() - grid->viewport()->width()
            << " px of its columns while the screen has room";
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
      }
    }
  }

  QScreen* screen = nullptr;
};

TEST_F(DialogFitTest, HistoricalTrendSelectOpensAsWideAsItsGrids) {
  for (int fontSize : {16, 24}) {
    Devices().FontSize = fontSize;
    for (int device : {0, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "device type " << device << " at font size " << fontSize);
      CDlgWaveFormZHV_History_Select select(device, device);
      // A chosen pair of a feeder's point, so the chosen grid holds values.
      select.OnGroupClick(2);
      select.OnPointClick(1);
      select.AddHistoryPoint();
      Show(&select);
      ExpectGridsWhole(&select);
      // Where the screen is too narrow for all three, the chosen pairs give
      // way first: the groups and their points stay whole.
      for (CGridCtrl* grid : {select.GroupGrid(), select.PointGrid()})
        EXPECT_LE(grid->GetVirtualWidth(), grid->viewport()->width());
    }
  }
}

TEST_F(DialogFitTest, IpFinderShowsItsColumnsBeforeAndAfterAnswers) {
  static const char* const kHosts[] = {"KDW7460", "KDW7240-INPUT", "KDW7472-PUMP-ROOM-04", "METER"};
  for (int fontSize : {16, 24}) {
    Devices().FontSize = fontSize;
    SCOPED_TRACE(testing::Message() << "font size " << fontSize);
    CDlgIP_Finder finder;
    Show(&finder);
    {
      SCOPED_TRACE("before a scan");
      ExpectGridsWhole(&finder);
    }
    const int before = finder.frameGeometry().width();
    for (int n = 0; n < 20; ++n) {
      finder.AddAnswerRow(Answer(n, kHosts[n % 4]));
      Settle();
    }
    SCOPED_TRACE("with 20 answers");
    EXPECT_EQ(finder.Grid()->GetRowCount(), 21);
    EXPECT_GE(finder.frameGeometry().width(), before);
    ExpectGridsWhole(&finder);

    // A host name of 32 characters: the window grows up to the screen's
    // width and the grid scrolls the rest.
    finder.AddAnswerRow(Answer(21, "KDW7460-METER-ROOM-NORTH-0000001"));
    Settle();
    SCOPED_TRACE("with a long host name");
    ExpectGridsWhole(&finder);
  }
}

TEST_F(DialogFitTest, DeviceAddRemoveShowsEveryColumnWithItsDropDownButtons) {
  for (int fontSize : {16, 24}) {
    Devices().FontSize = fontSize;
    SCOPED_TRACE(testing::Message() << "font size " << fontSize);
    CDlgOrvaComSetting editor(nullptr, Devices());
    Show(&editor);
    // A name or a file's path longer than its column shows whole in its tip.
    ExpectGridsWhole(&editor, {CDlgOrvaComSetting::kColName, CDlgOrvaComSetting::kColCsvFile});
    // Every column in view: where one-line headings would be wider than the
    // screen, they take more lines.
    EXPECT_LE(editor.Grid()->GetVirtualWidth(), editor.Grid()->viewport()->width());
  }
}

}  // namespace
