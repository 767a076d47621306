// The meters' Setup pages in a main window as large as each screen (1280 x
// 900 and 800 x 600), at the grid font sizes 8, 16 and 24, opened at the
// size the tree gives them and maximised, on both tabs: the settings and
// feeder grids take the room their page has (the Temp/DI grid keeps its own
// size). Its first name and value columns (every column of the feeder grid)
// are in view as far as the page's width holds them, it shows
// as many rows as the page's height below its top holds, its own scroll bars
// lie in the part of the page that shows, and where it scrolls no blank
// strip wider than one of its rows runs along its side.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QMdiArea>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/grid/GridRoom.h"
#include "controls/widgets/page_layout.h"
#include "tests/screen/screen_app.h"
#include "tests/screen/screen_fixture.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"

namespace {

std::string Describe(const QRect& r) {
  return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Ids of the grids: the main settings grid, the status grid, the feeder grid.
constexpr int kMainGrid = 1221;
constexpr int kStatusGrid = 1222;
constexpr int kFeederGrid = 1137;

// Room left between a grid and the edge of what the page shows that is no
// room for another row.
constexpr int kSlack = 6;
// The margin around a tab's controls.
constexpr int kMargin = 8;

struct SetupCase {
  int viewType, device;
  const char* model;
  int fontSize;
  const char* screen;
  bool maximised;
};

std::vector<SetupCase> Cases() {
  std::vector<SetupCase> cases;
  const struct {
    int viewType, device;
    const char* model;
  } kPages[] = {{31, 2, "7460"}, {27, 3, "7240"}, {41, 4, "7472"}};
  for (const auto& p : kPages)
    for (int font : {8, 16, 24})
      for (const char* screen : {"large", "small"})
        for (bool maximised : {false, true}) cases.push_back({p.viewType, p.device, p.model, font, screen, maximised});
  return cases;
}

// `r` of `w` in the coordinates of `to`.
QRect MapRect(const QWidget* w, const QRect& r, const QWidget* to) {
  return QRect(w->mapTo(to, r.topLeft()), r.size());
}

// The columns of `grid` that must show, from its first to `last`: their
// left and right edges in `view` coordinates at the grid's present scroll
// position.
std::pair<int, int> ColumnsSpan(CGridCtrl* grid, int last, const QWidget* view) {
  QRect first, end;
  const int row = grid->GetFixedRowCount();
  EXPECT_TRUE(grid->GetCellRect(row, 0, &first) && grid->GetCellRect(row, last, &end)) << "columns scrolled away";
  return {MapRect(grid->viewport(), first, view).left(), MapRect(grid->viewport(), end, view).right()};
}

class SetupPagesRoomTest : public kdw::test::ScreenDialogFixture {
 protected:
  // The checks of one grid of the tab shown: `shown` is the part of the
  // tab page in view, in the scroller's viewport coordinates; `controls`
  // every other control shown on the tab, in the same coordinates.
  void ExpectGridTakesTheRoom(CGridCtrl* grid, const QRect& shown, const std::vector<QRect>& controls,
                              const QWidget* view) {
    const QRect place = MapRect(grid, grid->rect(), view);
    const QRect viewport = MapRect(grid->viewport(), grid->viewport()->rect(), view);
    SCOPED_TRACE(testing::Message() << "grid " << grid->GetDlgCtrlID() << " at " << Describe(place) << ", the page shows "
                                    << Describe(shown));
    const int frame = 2 * grid->frameWidth();
    const int bar = grid->GetScrollBarExtent();

    // Columns: the first name and value (the feeder grid: all of them), as
    // far as the part of the page in view holds them beside the grid's frame
    // and its vertical scroll bar.
    const int last = grid->GetDlgCtrlID() == kFeederGrid ? grid->GetColumnCount() - 1 : 1;
    const auto [left, right] = ColumnsSpan(grid, last, view);
    const int columnsShown =
        std::max(0, std::min({right, viewport.right(), shown.right()}) - std::max({left, viewport.left(), shown.left()}) + 1);
    const int columnsWidth = right - left + 1;
    EXPECT_GE(columnsShown, std::min(columnsWidth, shown.width() - frame - bar - kSlack - 2 * kMargin))
        << "columns 0 to " << last << " take " << columnsWidth << " px, " << columnsShown << " px of them in view";

    // Rows: as many as the page shows below the grid's heading.
    int heading = 0;
    for (int r = 0; r < grid->GetFixedRowCount(); ++r) heading += grid->GetRowHeight(r);
    const int firstRowTop = viewport.top() + heading;
    const bool columnsHidden = grid->GetVirtualWidth() > grid->viewport()->width();
    const int room = shown.bottom() + 1 - firstRowTop - grid->frameWidth() - (columnsHidden ? bar : 0) - kSlack;
    const int rowsBottom = std::min(viewport.bottom(), shown.bottom()) + 1;
    int allowed = 0, rowsShown = 0, used = 0;
    for (int r = grid->GetFixedRowCount(); r < grid->GetRowCount(); ++r) {
      used += grid->GetRowHeight(r);
      if (used <= room) ++allowed;
      if (firstRowTop + used <= rowsBottom) ++rowsShown;
    }
    EXPECT_GE(rowsShown, allowed) << "the page has room for " << allowed << " rows below the heading";

    // The grid's own scroll bars, where it hides rows or columns: shown, and
    // in the part of the page in view.
    const struct {
      QScrollBar* bar;
      bool hides;
      const char* what;
    } bars[] = {{grid->horizontalScrollBar(), grid->GetVirtualWidth() > grid->viewport()->width(), "columns"},
                {grid->verticalScrollBar(), grid->GetVirtualHeight() > grid->viewport()->height(), "rows"}};
    for (const auto& b : bars) {
      if (!b.hides) continue;
      EXPECT_TRUE(b.bar->isVisible()) << "hides " << b.what << " without a scroll bar";
      const QRect at = MapRect(b.bar, b.bar->rect(), view);
      EXPECT_TRUE(shown.contains(at)) << "its scroll bar for its " << b.what << " at " << Describe(at) << " is out of view";
    }

    // No blank strip along a side of a grid that scrolls that way: the
    // grid could take it. A strip ends at the edge of what the page shows
    // or at the first control across it.
    const int row = grid->GetRowCount() > grid->GetFixedRowCount() ? grid->GetRowHeight(grid->GetFixedRowCount()) : 0;
    auto across = [&](const QRect& strip) {
      for (const QRect& c : controls)
        if (c.intersects(strip)) return true;
      return false;
    };
    // The blank from the grid's edge outwards, one pixel at a time, along
    // the part of the side in view.
    auto blank = [&](int dx, int dy) {
      int n = 0;
      for (;; ++n) {
        const QRect strip = dx > 0   ? QRect(place.right() + 1 + n, place.top(), 1, place.height())
                            : dx < 0 ? QRect(place.left() - 1 - n, place.top(), 1, place.height())
                            : dy > 0 ? QRect(place.left(), place.bottom() + 1 + n, place.width(), 1)
                                     : QRect(place.left(), place.top() - 1 - n, place.width(), 1);
        const QRect inView = strip & shown;
        if (inView.isEmpty() || across(inView)) return n;
      }
    };
    if (bars[0].hides) {
      EXPECT_LE(blank(1, 0), row) << "blank right of a grid that hides columns";
      EXPECT_LE(blank(-1, 0), row) << "blank left of a grid that hides columns";
    }
    if (bars[1].hides) {
      EXPECT_LE(blank(0, 1), row) << "blank below a grid that hides rows";
      EXPECT_LE(blank(0, -1), row) << "blank above a grid that hides rows";
    }
  }
};

TEST_F(SetupPagesRoomTest, EveryGridOfTheSetupPagesTakesTheRoomItsPageHas) {
  for (const SetupCase& c : Cases()) {
    QScreen* screen = kdw::test::ScreenNamed(c.screen);
    ASSERT_NE(screen, nullptr);
    SCOPED_TRACE(testing::Message() << "the " << c.model << "'s Setup page at font size " << c.fontSize << " in a main window of "
                                    << screen->size().width() << " x " << screen->size().height()
                                    << (c.maximised ? ", maximised" : ", opened"));
    Devices().FontSize = c.fontSize;
    frame->hide();
    frame->setScreen(screen);
    frame->setGeometry(QRect(screen->geometry().topLeft(), screen->size()));
    frame->show();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();

    RegisterImage& image = Image(c.device);
    for (int r = 0; r < kRegisterCount; ++r) image.Set(r, 0xFFFF);
    for (int tag = 0; tag < kReplyFlagCount; ++tag) SetReplyFlag(c.device, tag, 3);
    auto* page = Open<CDevicePage>(c.viewType, c.device);
    ASSERT_NE(page, nullptr);
    for (QTimer* t : page->findChildren<QTimer*>()) QMetaObject::invokeMethod(t, "timeout");
    CChildFrame* child = frame->ActiveChild();
    if (c.maximised) child->showMaximized();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    auto* scroller = qobject_cast<QScrollArea*>(child->widget());
    ASSERT_NE(scroller, nullptr);
    QWidget* view = scroller->viewport();
    auto* tabs = page->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);

    // Each tab, then the main tab again with the PF sign picture shown,
    // where the page has one.
    auto* mainPage = page->findChild<CMainSettingsPage*>();
    const int pfRow = c.viewType == 41 ? 4 : 7;
    std::vector<std::pair<int, bool>> steps = {{0, false}, {1, false}};
    if (mainPage) steps.push_back({0, true});
    std::vector<QRect> withoutPicture;
    for (auto [tab, picture] : steps) {
      tabs->setCurrentIndex(tab);
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      QWidget* tabPage = tabs->currentWidget();
      SCOPED_TRACE(tabs->tabText(tab).trimmed().toStdString() + (picture ? " with the PF sign picture" : ""));
      auto controlsOf = [&] {
        std::vector<QWidget*> out;
        for (QWidget* w : tabPage->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
          if (w->isVisibleTo(tabPage)) out.push_back(w);
        return out;
      };
      if (tab == 0 && !picture)
        for (QWidget* w : controlsOf()) withoutPicture.push_back(w->geometry());
      if (picture) {
        mainPage->OnMainGridClick(pfRow, 0);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        ASSERT_TRUE(mainPage->IsPfPictureShown());
        // The picture takes room of its own, on the tab, at least its least
        // size (it gives way before the page scrolls).
        QWidget* shownPicture = nullptr;
        for (QWidget* w : controlsOf())
          if (!qobject_cast<CGridCtrl*>(w) && !qobject_cast<kdw::ControlRows*>(w)) shownPicture = w;
        ASSERT_NE(shownPicture, nullptr);
        EXPECT_TRUE(tabPage->rect().contains(shownPicture->geometry()));
        // It gives way only once the settings grid is down to its heading
        // and a row.
        CGridCtrl* settings = tabPage->findChild<CGridCtrl*>(QString(), Qt::FindDirectChildrenOnly);
        for (CGridCtrl* g : tabPage->findChildren<CGridCtrl*>(QString(), Qt::FindDirectChildrenOnly))
          if (g->GetDlgCtrlID() == kMainGrid) settings = g;
        ASSERT_NE(settings, nullptr);
        const int settingsLeast = kdw::HeightForFirstRow(*settings, settings->width());
        if (settings->height() > settingsLeast)
          EXPECT_GE(shownPicture->height(), shownPicture->minimumSizeHint().height())
              << "beside the settings grid of " << settings->height() << " px, its least " << settingsLeast;
        for (QWidget* w : controlsOf())
          if (w != shownPicture) {
            EXPECT_FALSE(w->geometry().intersects(shownPicture->geometry()))
                << "the picture at " << Describe(shownPicture->geometry()) << " over a control at " << Describe(w->geometry());
          }
      }
      // The page never scrolls sideways: its grids scroll their columns.
      EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0)
          << "the page is " << page->width() << " px wide in a view of " << view->width();
      std::vector<CGridCtrl*> grids;
      for (QWidget* w : controlsOf())
        if (auto* grid = qobject_cast<CGridCtrl*>(w)) grids.push_back(grid);
      std::vector<int> ids;
      for (CGridCtrl* g : grids) ids.push_back(g->GetDlgCtrlID());
      std::sort(ids.begin(), ids.end());
      const std::vector<int> expected = tab == 0 ? std::vector<int>{kMainGrid, kStatusGrid} : std::vector<int>{kFeederGrid};
      EXPECT_EQ(ids, expected);
      for (CGridCtrl* grid : grids) {
        // The status grid keeps its size, giving way only to the settings
        // grid's headings and four rows (the layout rules' test checks it).
        if (grid->GetDlgCtrlID() == kStatusGrid) continue;
        // A page taller than its window (what cannot fit at all) is scrolled
        // down to the grid, its top kept in view.
        QScrollBar* down = scroller->verticalScrollBar();
        const QRect inPage = MapRect(grid, grid->rect(), page);
        down->setValue(std::min(inPage.top(), std::max(0, inPage.bottom() + 1 - view->height())));
        QCoreApplication::processEvents();
        const QRect shown = MapRect(tabPage, tabPage->rect(), view) & view->rect();
        std::vector<QRect> others;
        for (QWidget* w : controlsOf())
          if (w != grid) others.push_back(MapRect(w, w->rect(), view));
        ExpectGridTakesTheRoom(grid, shown, others, view);
        down->setValue(0);
      }
      if (picture) {
        // Hidden again, the picture gives its room back.
        mainPage->OnMainGridClick(pfRow, 2);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        EXPECT_FALSE(mainPage->IsPfPictureShown());
        std::vector<QRect> now;
        for (QWidget* w : controlsOf()) now.push_back(w->geometry());
        EXPECT_EQ(now, withoutPicture);
      }
    }
    Close(page);
  }
}

}  // namespace
