#pragma once
// The rules every page and every dialog with grids keeps at every font and
// size, checked from its widgets' geometry as it shows now:
//  1. the page scrolls sideways only where one block alone (a grid, a
//     chart, a control, a group or row of controls) is wider than its view;
//  2. a page that scrolls down holds no grid that scrolls down, nor one that
//     scrolls sideways in a page that scrolls sideways; a grid's own scroll
//     bars are in view (within the page and every part around them, and
//     within the view along the directions the page does not scroll);
//  3. no grid hides rows while blank room lies below it, nor columns
//     while blank room lies left or right of it (blank: a strip of
//     at least half the grid's side, clear of every other control up to
//     the edge of the part it stands in, deeper than a row of the grid or
//     a small column and the page's margin; below a grid with a control
//     right under it, such as its row of buttons, a strip along all of
//     its bottom);
//  5. every chart lies whole inside the page and every part around it, and
//     the view can show all of it.
// And the Main Setting tab's rule (MainGridRoomFaults):
//  4. where the page is 500 px tall or more, the settings grid shows its
//     headings and four rows unless the small grid beside it already
//     yields (hides rows) and the picture, when it shows, is at its least
//     height; a picture shown never makes the page scroll further down.
//
//   std::vector<std::string> faults = kdw::test::LayoutRuleFaults(scroller);   // a page in its scroller
//   std::vector<std::string> faults = kdw::test::WindowRuleFaults(dialog);     // a dialog
//   EXPECT_THAT(faults, ::testing::IsEmpty());
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/grid/GridCtrl.h"

namespace kdw::test {

namespace layout_rules {

inline std::string Describe(const QRect& r) {
  return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

inline std::string Name(const QWidget* w) {
  std::string name = w->metaObject()->className();
  if (const auto* grid = qobject_cast<const CGridCtrl*>(w)) name += " " + std::to_string(grid->GetDlgCtrlID());
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) name += " \"" + b->text().toStdString() + "\"";
  if (!w->objectName().isEmpty()) name += " " + w->objectName().toStdString();
  return name;
}

inline bool IsChart(const QWidget* w) {
  return w->inherits("ChartControl") || w->inherits("CChart") || w->inherits("CChart2");
}

// A control whose children are its own parts.
inline bool IsWholeControl(const QWidget* w) {
  return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
         qobject_cast<const QTabBar*>(w) || qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w) ||
         IsChart(w);
}

// Every control `content` shows now: the whole controls and the widgets
// with nothing shown inside them (pictures), not the parts that hold them.
inline void CollectControls(const QWidget* content, const QWidget* parent, std::vector<const QWidget*>& out) {
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow() || !w->isVisibleTo(content) || w->size().isEmpty()) continue;
    if (auto* bar = qobject_cast<QTabBar*>(w); bar && bar->count() == 0) continue;
    const size_t before = out.size();
    if (!IsWholeControl(w)) CollectControls(content, w, out);
    if (IsWholeControl(w) || out.size() == before) out.push_back(w);
  }
}

// `w`'s rectangle in `to`'s coordinates.
inline QRect Mapped(const QWidget* w, const QWidget* to) { return QRect(w->mapTo(to, QPoint(0, 0)), w->size()); }

// The part of `w` not cut by a widget around it, up to and with `top`, in
// `top`'s coordinates.
inline QRect UncutPart(const QWidget* w, const QWidget* top) {
  QRect r = Mapped(w, top);
  for (const QWidget* a = w->parentWidget(); a; a = a->parentWidget()) {
    r &= Mapped(a, top);
    if (a == top) break;
  }
  return r;
}

inline bool Encloses(const QWidget* outer, const QWidget* inner) {
  for (const QWidget* a = inner; a; a = a->parentWidget())
    if (a == outer) return true;
  return false;
}

// The blocks a layout places: every item of every layout in `content`.
inline std::vector<QRect> LayoutBlocks(const QWidget* content) {
  std::vector<QRect> out;
  std::vector<const QWidget*> holders{content};
  for (QWidget* w : content->findChildren<QWidget*>()) holders.push_back(w);
  for (const QWidget* h : holders) {
    QLayout* layout = h->layout();
    if (!layout || (!h->isVisibleTo(content) && h != content)) continue;
    for (int i = 0; i < layout->count(); ++i) {
      QLayoutItem* item = layout->itemAt(i);
      if (QWidget* w = item->widget()) {
        if (w->isVisibleTo(content)) out.push_back(Mapped(w, content));
      } else if (!item->geometry().isEmpty()) {
        out.push_back(QRect(h->mapTo(content, item->geometry().topLeft()), item->geometry().size()));
      }
    }
  }
  return out;
}

// The deepest blank strip along one side of `place` inside `room`, clear of
// `obstacles`, that runs along at least half of that side: its depth.
// side: 0 below, 1 above, 2 right, 3 left.
// With `wholeSide`, the strip must run along all of the side.
inline int BlankDepth(const QRect& place, const QRect& room, const std::vector<QRect>& obstacles, int side,
                      bool wholeSide = false) {
  const bool vertical = side < 2;
  const int from = vertical ? place.left() : place.top();
  const int to = vertical ? place.right() : place.bottom();
  const int step = 2;
  std::vector<int> depth;
  for (int p = from; p <= to; p += step) {
    int edge = side == 0 ? room.bottom() + 1 : side == 1 ? room.top() - 1 : side == 2 ? room.right() + 1 : room.left() - 1;
    if ((vertical && (p < room.left() || p > room.right())) || (!vertical && (p < room.top() || p > room.bottom()))) {
      depth.push_back(0);
      continue;
    }
    for (const QRect& o : obstacles) {
      if (vertical ? (p < o.left() || p > o.right()) : (p < o.top() || p > o.bottom())) continue;
      if (side == 0 && o.bottom() > place.bottom()) edge = std::min(edge, std::max(o.top(), place.bottom() + 1));
      if (side == 1 && o.top() < place.top()) edge = std::max(edge, std::min(o.bottom(), place.top() - 1));
      if (side == 2 && o.right() > place.right()) edge = std::min(edge, std::max(o.left(), place.right() + 1));
      if (side == 3 && o.left() < place.left()) edge = std::max(edge, std::min(o.right(), place.left() - 1));
    }
    const int d = side == 0   ? edge - place.bottom() - 1
                  : side == 1 ? place.top() - edge - 1
                  : side == 2 ? edge - place.right() - 1
                              : place.left() - edge - 1;
    depth.push_back(std::max(0, d));
  }
  // The deepest blank over a run of samples along half the side.
  const size_t run = std::max<size_t>(1, wholeSide ? depth.size() : depth.size() / 2);
  int best = 0;
  for (size_t i = 0; i + run <= depth.size(); ++i)
    best = std::max(best, *std::min_element(depth.begin() + long(i), depth.begin() + long(i + run)));
  return best;
}

inline int FirstRowHeight(const CGridCtrl& grid) {
  for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r)
    if (grid.GetRowHeight(r) > 0) return grid.GetRowHeight(r);
  return 0;
}

inline int NarrowestColumn(const CGridCtrl& grid) {
  int narrowest = 0;
  for (int c = grid.GetFixedColumnCount(); c < grid.GetColumnCount(); ++c)
    if (const int w = grid.GetColumnWidth(c); w > 0 && (narrowest == 0 || w < narrowest)) narrowest = w;
  return narrowest;
}

// The room around blocks that no block may take: a page's margin.
constexpr int kMargin = 8;

}  // namespace layout_rules

// The faults of `content` (a page, a dialog's contents) shown in `view`
// (the viewport of the scroller around it, or the content itself where
// nothing scrolls it), the scroller scrolled by (hRange, vRange) at most.
inline std::vector<std::string> ContentRuleFaults(QWidget* content, const QWidget* view, int hRange, int vRange) {
  using namespace layout_rules;
  std::vector<std::string> faults;
  std::vector<const QWidget*> controls;
  CollectControls(content, content, controls);
  const QSize shown = view->size();

  // 1. Sideways only for a block wider than the view.
  if (hRange > 0) {
    std::vector<QRect> blocks = LayoutBlocks(content);
    for (const QWidget* w : controls) blocks.push_back(Mapped(w, content));
    for (QGroupBox* g : content->findChildren<QGroupBox*>())
      if (g->isVisibleTo(content)) blocks.push_back(Mapped(g, content));
    const bool wide = std::any_of(blocks.begin(), blocks.end(), [&](const QRect& r) { return r.width() > shown.width(); });
    if (!wide)
      faults.push_back("the page scrolls sideways by " + std::to_string(hRange) + " px, yet no block is wider than its view of " +
                       std::to_string(shown.width()) + " px");
  }

  for (const QWidget* w : controls) {
    const auto* grid = qobject_cast<const CGridCtrl*>(w);
    if (!grid) continue;
    const QRect place = Mapped(grid, content);
    const std::string name = Name(grid) + " at " + Describe(place);
    const bool rowsHidden = grid->verticalScrollBar()->isVisible() || grid->GetVirtualHeight() > grid->viewport()->height();
    const bool colsHidden =
        grid->horizontalScrollBar()->isVisible() || grid->GetVirtualWidth() > grid->viewport()->width();
    // 2. No grid scrolls the way its page scrolls; its bars are in view.
    if (vRange > 0 && rowsHidden)
      faults.push_back(name + " scrolls down in a page that scrolls down by " + std::to_string(vRange) + " px");
    if (hRange > 0 && colsHidden)
      faults.push_back(name + " scrolls sideways in a page that scrolls sideways by " + std::to_string(hRange) + " px");
    for (const QScrollBar* bar : {grid->horizontalScrollBar(), grid->verticalScrollBar()}) {
      const bool needed = bar->orientation() == Qt::Horizontal ? colsHidden : rowsHidden;
      if (!needed) continue;
      const char* what = bar->orientation() == Qt::Horizontal ? "columns" : "rows";
      if (!bar->isVisibleTo(content)) {
        faults.push_back(name + " hides " + what + " without a scroll bar");
        continue;
      }
      const QRect at = Mapped(bar, content);
      bool cut = UncutPart(bar, content) != at;
      // Along a direction the page does not scroll, the view shows the bar.
      if (hRange == 0 && (at.left() < 0 || at.right() >= shown.width())) cut = true;
      if (vRange == 0 && (at.top() < 0 || at.bottom() >= shown.height())) cut = true;
      if (cut) faults.push_back(name + ": its scroll bar for its " + what + " at " + Describe(at) + " is out of view");
    }
    // 3. Nothing hidden beside blank room it could take.
    if (!rowsHidden && !colsHidden) continue;
    const QWidget* holder = grid->parentWidget();
    QRect room = Mapped(holder, content) & content->rect();
    if (hRange == 0) room &= QRect(0, 0, shown.width(), content->height());
    if (vRange == 0) room &= QRect(0, 0, content->width(), shown.height());
    std::vector<QRect> obstacles;
    for (const QWidget* o : controls)
      if (o != grid && !Encloses(grid, o)) obstacles.push_back(Mapped(o, content));
    struct Side {
      bool hidden;
      int index;
      int allowed;
      const char* where;
    };
    const int row = std::max(FirstRowHeight(*grid), 1) + kMargin;
    const int column = std::max(std::min(NarrowestColumn(*grid), 60), 1) + kMargin;
    for (const Side& s : {Side{rowsHidden, 0, row, "below"}, Side{colsHidden, 2, column, "right of"},
                          Side{colsHidden, 3, column, "left of"}}) {
      if (!s.hidden) continue;
      // A control standing right under the grid (its row of buttons) keeps
      // it from growing down: only blank along all of its bottom counts.
      bool underIt = false;
      if (s.index == 0)
        for (const QRect& o : obstacles)
          underIt = underIt || (o.top() > place.bottom() && o.top() - place.bottom() <= row && o.left() <= place.right() &&
                                o.right() >= place.left());
      const int blank = BlankDepth(place, room, obstacles, s.index, underIt);
      if (blank > s.allowed)
        faults.push_back(name + " hides " + (s.index < 2 ? "rows" : "columns") + " with " + std::to_string(blank) +
                         " px blank " + s.where + " it");
    }
  }

  // 5. Charts whole and within the view's reach.
  for (const QWidget* w : controls) {
    if (!IsChart(w)) continue;
    const QRect place = Mapped(w, content);
    if (UncutPart(w, content) != place || !content->rect().contains(place))
      faults.push_back(Name(w) + " at " + Describe(place) + " is cut");
    if (place.width() > shown.width() || place.height() > shown.height())
      faults.push_back(Name(w) + " at " + Describe(place) + " is larger than the view of " + std::to_string(shown.width()) +
                       " x " + std::to_string(shown.height()));
  }
  return faults;
}

// A page (or any content) in its scroller.
inline std::vector<std::string> LayoutRuleFaults(QScrollArea* scroller) {
  QCoreApplication::processEvents();
  return ContentRuleFaults(scroller->widget(), scroller->viewport(), scroller->horizontalScrollBar()->maximum(),
                           scroller->verticalScrollBar()->maximum());
}

// A window: its contents, scrolled where the window put them into a
// scrolled area (its direct child).
inline std::vector<std::string> WindowRuleFaults(QWidget* window) {
  if (auto* scroller = window->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly); scroller && scroller->widget())
    return LayoutRuleFaults(scroller);
  QCoreApplication::processEvents();
  return ContentRuleFaults(window, window, 0, 0);
}

// Runs `check` on every tab of every tab widget of `content` in turn (a tab
// page is laid out when it shows), with the tab's name; once where it has
// none.
template <class Check>
void ForEveryTab(QWidget* content, Check check) {
  std::vector<std::pair<QTabWidget*, int>> tabs;
  for (QTabWidget* t : content->findChildren<QTabWidget*>())
    for (int i = 0; i < t->count(); ++i) tabs.push_back({t, i});
  if (tabs.empty()) {
    check(std::string());
    return;
  }
  for (auto [t, i] : tabs) {
    if (!t->isVisibleTo(content)) continue;
    t->setCurrentIndex(i);
    for (int k = 0; k < 3; ++k) QCoreApplication::processEvents();
    check(t->tabText(i).trimmed().toStdString());
  }
}

// 4. The Main Setting tab: `settings` the settings grid, `minor` the small
// grid beside it, `picture` the PF sign picture (null where it hides or
// the page has none), in a view `viewHeight` px tall.
inline std::vector<std::string> MainGridRoomFaults(const CGridCtrl& settings, const CGridCtrl& minor, const QWidget* picture,
                                                   int viewHeight) {
  std::vector<std::string> faults;
  if (viewHeight < 500) return faults;
  int heading = 0, rows = 0, values = 0;
  for (int r = 0; r < settings.GetRowCount(); ++r) {
    if (settings.GetRowHeight(r) <= 0) continue;
    if (r < settings.GetFixedRowCount()) {
      heading += settings.GetRowHeight(r);
    } else if (values < 4) {
      rows += settings.GetRowHeight(r);
      ++values;
    }
  }
  const int need = heading + rows;
  if (settings.viewport()->height() >= need) return faults;
  const bool minorYields = minor.GetVirtualHeight() > minor.viewport()->height();
  const bool pictureLeast = !picture || picture->height() <= picture->minimumSizeHint().height() + 1;
  if (!minorYields || !pictureLeast)
    faults.push_back("the settings grid shows " + std::to_string(settings.viewport()->height()) + " px of the " +
                     std::to_string(need) + " its headings and four rows need, while " +
                     (!minorYields ? std::string("the small grid shows all its rows") : std::string("the picture is larger than its least")));
  return faults;
}

}  // namespace kdw::test
