// The relay's PROTECTION SETUP page (8600 and 8620), the 7240's Status All
// page and Device Add/Remove in a main window that fills a screen of
// 1280 x 900 or 800 x 600 (framed, as under a window manager), at the grid
// font sizes 8, 16 and 24: every grid shows the columns it must show whole
// (up to the width the page has), as many rows as the room allows (a grid
// that hides rows leaves no room below the page's controls or below the
// page), its own scroll bars in the part of the page that shows, and no
// blank of the page wider than a row's height beside it while it scrolls.
//
// This binary's application runs on two offscreen screens (see
// tests/screen/screen_app.h).
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/device_list_editor.h"
#include "controls/grid/GridCtrl.h"
#include "controls/grid/GridFontFit.h"
#include "controls/widgets/screen_fit.h"
#include "tests/screen/screen_app.h"
#include "tests/screen/screen_fixture.h"

namespace {

std::string Describe(const QRect& r) {
  return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

bool IsWholeControl(const QWidget* w) {
  return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
         qobject_cast<const QTabBar*>(w) || qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w);
}

// Every control `root` shows now (a tab control's pages not shown left out),
// with where it lies in `root`.
void CollectControls(QWidget* root, QWidget* parent, std::vector<std::pair<QWidget*, QRect>>& out) {
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow() || !w->isVisibleTo(root)) continue;
    if (IsWholeControl(w)) {
      out.push_back({w, QRect(w->mapTo(root, QPoint(0, 0)), w->size())});
    } else {
      CollectControls(root, w, out);
    }
  }
}

// What must show whole of a page's grids: their first `wholeColumns`
// columns (-1: every column); with `tipsWhileAllShow`, a text longer than
// its column may go to the cell's title tip while the grid shows every
// column (never while it scrolls sideways all the same).
struct Case {
  const char* name;
  int viewType;   // -1: Device Add/Remove
  int device;
  int wholeColumns;
  bool tipsWhileAllShow = false;
};

class GridsTakeTheRoomTest : public kdw::test::ScreenDialogFixture {};

// Checks the grids `root` shows, of which `visible` (in `root`) is in view;
// `roomBelow` is the height the page or window leaves free in its area.
void ExpectGridsTakeTheRoom(QWidget* root, const QRect& visible, int roomBelow, const Case& c) {
  std::vector<std::pair<QWidget*, QRect>> controls;
  CollectControls(root, root, controls);
  int grids = 0;
  for (const auto& [w, place] : controls) {
    auto* grid = qobject_cast<CGridCtrl*>(w);
    if (!grid) continue;
    ++grids;
    SCOPED_TRACE(testing::Message() << "grid " << grid->GetDlgCtrlID() << " at " << Describe(place) << " in view "
                                    << Describe(visible));
    const int row = grid->GetRowHeight(std::min(grid->GetFixedRowCount(), grid->GetRowCount() - 1));
    const QSize view = grid->viewport()->size();
    const bool hidesRows = grid->GetVirtualHeight() > view.height();
    const bool hidesColumns = grid->GetVirtualWidth() > view.width();

    // The columns it must show, whole, side by side, up to the page's width:
    // each as wide as its texts need, and all of them in the grid's view, or
    // the grid as wide as the part of the page in view.
    int fixed = 0;
    for (int col = 0; col < grid->GetFixedColumnCount(); ++col) fixed += grid->GetColumnWidth(col);
    const int whole = c.wholeColumns < 0 ? grid->GetColumnCount() : c.wholeColumns;
    int across = 0;
    for (int col = 0; col < std::min(whole, grid->GetColumnCount()); ++col) {
      const int need = std::min(kdw::ColumnNeed(*grid, col), view.width() - (col < grid->GetFixedColumnCount() ? 0 : fixed));
      if (!c.tipsWhileAllShow || hidesColumns) {
        EXPECT_GE(grid->GetColumnWidth(col), need)
            << "column " << col << " \"" << grid->GetItemText(0, col).toStdString() << "\" cut";
      }
      across += grid->GetColumnWidth(col);
    }
    if (across > view.width()) {
      EXPECT_LE(place.left() - visible.left(), row) << "the columns it must show take " << across << " px, it shows "
                                                    << view.width();
      EXPECT_LE(visible.right() - place.right(), row) << "the columns it must show take " << across
                                                      << " px, it shows " << view.width();
    }
    EXPECT_TRUE(visible.left() <= place.left() && place.right() <= visible.right())
        << "the grid reaches beyond the part of the page in view";

    // More rows where there is room for them: none free below the page's
    // controls, none below the page in its area.
    if (hidesRows) {
      int lowest = visible.top();
      for (const auto& [other, at] : controls)
        if (at.intersects(visible)) lowest = std::max(lowest, at.bottom());
      EXPECT_LE(visible.bottom() - lowest, row) << "hides rows with " << visible.bottom() - lowest
                                                << " px free at the page's bottom";
      EXPECT_LE(roomBelow, row) << "hides rows with " << roomBelow << " px free below the page";
    }

    // A scroll bar only where there is something to scroll to: no
    // sideways bar under columns that all show (it takes a row's room and
    // suggests hidden columns), and none for blank that the last column,
    // which takes the width left over, holds beyond what its texts need.
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisibleTo(root) && !hidesColumns)
        << "a sideways scroll bar under columns " << grid->GetVirtualWidth() << " px wide in a view of " << view.width();
    EXPECT_FALSE(grid->verticalScrollBar()->isVisibleTo(root) && !hidesRows)
        << "a scroll bar beside rows " << grid->GetVirtualHeight() << " px high in a view of " << view.height();
    if (hidesColumns) {
      const int last = grid->GetColumnCount() - 1;
      const int blank = grid->GetColumnWidth(last) - kdw::ColumnNeed(*grid, last);
      EXPECT_LT(blank, grid->GetVirtualWidth() - view.width())
          << "scrolls sideways for " << grid->GetVirtualWidth() - view.width() << " px while its last column holds "
          << blank << " px more than its texts need";
    }

    // Its own scroll bars in view wherever it hides rows or columns.
    struct Bar {
      QScrollBar* bar;
      bool needed;
      const char* what;
    } bars[] = {{grid->horizontalScrollBar(), hidesColumns, "columns"}, {grid->verticalScrollBar(), hidesRows, "rows"}};
    for (const Bar& b : bars) {
      if (!b.needed) continue;
      const QRect at(b.bar->mapTo(root, QPoint(0, 0)), b.bar->size());
      EXPECT_TRUE(b.bar->isVisibleTo(root)) << "hides " << b.what << " without a scroll bar";
      EXPECT_TRUE(visible.contains(at)) << "its scroll bar for its " << b.what << " at " << Describe(at)
                                        << " is out of view";
    }

    // No blank of the page beside it or below it while it scrolls: the
    // next control, or the edge of the part in view, within a row's height.
    if (hidesRows || hidesColumns) {
      int right = visible.right() + 1, below = visible.bottom() + 1;
      for (const auto& [other, at] : controls) {
        if (other == grid) continue;
        if (at.left() > place.right() && at.top() <= place.bottom() && at.bottom() >= place.top())
          right = std::min(right, at.left());
        if (at.top() > place.bottom() && at.left() <= place.right() && at.right() >= place.left())
          below = std::min(below, at.top());
      }
      EXPECT_LE(right - place.right() - 1, row) << "blank beside the grid";
      EXPECT_LE(below - place.bottom() - 1, row) << "blank below the grid";
    }
  }
  EXPECT_GE(grids, 1) << "no grid shows";
}

TEST_F(GridsTakeTheRoomTest, GridsShowTheirColumnsAndAsManyRowsAsTheRoomAllows) {
  const Case kCases[] = {
      {"the 8600's PROTECTION SETUP", 3, 0, 2},
      {"the 8620's PROTECTION SETUP", 3, 1, 2},
      {"the 7240's Status All", 25, 3, -1},
      {"Device Add/Remove", -1, 0, CDlgOrvaComSetting::kColName + 1, true},
  };
  for (QScreen* screen : {kdw::test::ScreenNamed("large"), kdw::test::ScreenNamed("small")}) {
    ASSERT_NE(screen, nullptr);
    // The main window fills the screen's area, its frame included.
    const QRect area = screen->availableGeometry();
    frame->hide();
    frame->setScreen(screen);
    frame->setGeometry(area);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(area.contains(frame->frameGeometry())) << Describe(frame->frameGeometry());
    ASSERT_GE(frame->frameGeometry().width(), area.width() - 1);
    for (int fontSize : {8, 16, 24}) {
      Devices().FontSize = fontSize;
      for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.name << " at font size " << fontSize << " on the "
                                        << screen->name().toStdString() << " screen");
        if (c.viewType < 0) {
          auto dialog = std::make_unique<CDlgOrvaComSetting>(nullptr, Devices());
          dialog->setScreen(screen);
          dialog->move(area.topLeft() + QPoint(20, 20));
          dialog->show();
          ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
          for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
          QScrollArea* scroller = kdw::ContentScroller(dialog.get());
          QWidget* root = scroller ? scroller->widget() : dialog.get();
          const QRect visible = scroller ? QRect(root->mapFrom(scroller->viewport(), QPoint(0, 0)), scroller->viewport()->size())
                                         : root->rect();
          ExpectGridsTakeTheRoom(root, visible, area.height() - dialog->frameGeometry().height(), c);
          // As tall as its rows: no blank below the last device.
          const CGridCtrl* grid = root->findChild<CGridCtrl*>();
          ASSERT_NE(grid, nullptr);
          EXPECT_LT(grid->viewport()->height() - grid->GetVirtualHeight(), grid->GetRowHeight(0))
              << "blank below the rows of a grid " << grid->viewport()->height() << " px high";
          continue;
        }
        auto* page = Open<CDevicePage>(c.viewType, c.device);
        ASSERT_NE(page, nullptr);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        CChildFrame* child = frame->ActiveChild();
        auto* scroller = qobject_cast<QScrollArea*>(child->widget());
        ASSERT_NE(scroller, nullptr);
        // As it opens, then maximised: the grids take the difference.
        for (bool maximised : {false, true}) {
          SCOPED_TRACE(maximised ? "maximised" : "as it opens");
          if (maximised) child->showMaximized();
          for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
          const QRect visible(page->mapFrom(scroller->viewport(), QPoint(0, 0)), scroller->viewport()->size());
          const QRect pages = frame->MdiArea()->viewport()->rect();
          EXPECT_TRUE(pages.contains(child->geometry())) << Describe(child->geometry()) << " beyond " << Describe(pages);
          ExpectGridsTakeTheRoom(page, visible, pages.bottom() - child->geometry().bottom(), c);
        }
        // In a window too small for it the page scrolls: every control
        // stays within it, each grid with its heading and a row.
        child->showNormal();
        child->resize(250, 180);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        std::vector<std::pair<QWidget*, QRect>> controls;
        CollectControls(page, page, controls);
        for (const auto& [w, place] : controls) {
          EXPECT_TRUE(page->rect().contains(place)) << "in a small window, " << w->metaObject()->className() << " at "
                                                    << Describe(place) << " beyond the page " << Describe(page->rect());
          if (auto* grid = qobject_cast<CGridCtrl*>(w); grid && grid->GetRowCount() > 1) {
            EXPECT_GE(grid->viewport()->height(), grid->GetRowHeight(0) + grid->GetRowHeight(1))
                << "in a small window, grid " << grid->GetDlgCtrlID() << " squeezed";
          }
        }
        Close(page);
      }
    }
  }
}

}  // namespace
