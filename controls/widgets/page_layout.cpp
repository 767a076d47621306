#include "controls/widgets/page_layout.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <array>
#include <climits>

#include "controls/grid/GridCtrl.h"
#include "controls/grid/GridRoom.h"

namespace kdw {

namespace {

// Room around the blocks and between them.
constexpr int kMargin = 8;
constexpr int kSpacing = 6;
// A width or height with no bound.
constexpr int kUnbounded = 1 << 24;
// The page height from which the main grid keeps its headings and four rows
// before the small blocks yield.
constexpr int kTallPage = 500;
constexpr int kMainFloorRows = 4;

const CGridCtrl* GridOf(const QWidget* w) { return qobject_cast<const CGridCtrl*>(w); }

const PageLayout* PageLayoutOf(const QWidget* w) { return w ? qobject_cast<const PageLayout*>(w->layout()) : nullptr; }

// What a widget needs at least by its hints and policy (as Qt's layouts
// read it): its minimum size where set, else its minimum size hint, or
// its size hint in a direction its policy does not let it shrink.
QSize SmartMinimum(const QWidget* w) {
  QSize s = w->minimumSizeHint();
  const QSize hint = w->sizeHint();
  const QSizePolicy policy = w->sizePolicy();
  if (!(policy.horizontalPolicy() & QSizePolicy::ShrinkFlag)) s.setWidth(hint.width());
  if (!(policy.verticalPolicy() & QSizePolicy::ShrinkFlag)) s.setHeight(hint.height());
  if (policy.horizontalPolicy() == QSizePolicy::Ignored) s.setWidth(0);
  if (policy.verticalPolicy() == QSizePolicy::Ignored) s.setHeight(0);
  if (w->minimumWidth() > 0) s.setWidth(w->minimumWidth());
  if (w->minimumHeight() > 0) s.setHeight(w->minimumHeight());
  return s.expandedTo(QSize(0, 0)).boundedTo(w->maximumSize());
}

QSize BoundedHint(const QWidget* w) {
  return w->sizeHint().expandedTo(w->minimumSize()).expandedTo(QSize(0, 0)).boundedTo(w->maximumSize());
}

// The room a tab widget takes around its pages (tab bar and frame).
QSize TabOverhead(const QTabWidget* tabs) {
  QStyleOptionTabWidgetFrame option;
  option.initFrom(tabs);
  option.lineWidth = tabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tabs);
  option.shape = tabs->tabBar()->shape();
  constexpr int kProbe = 4000;
  option.tabBarSize = tabs->tabBar()->sizeHint().boundedTo(QSize(kProbe, kProbe));
  option.rect = QRect(0, 0, kProbe, kProbe);
  option.tabBarRect = tabs->style()->subElementRect(QStyle::SE_TabWidgetTabBar, &option, tabs);
  const QRect inside = tabs->style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, tabs);
  return QSize(kProbe - inside.width(), kProbe - inside.height());
}

// A grid's rows that show in `height` (its frame and a horizontal bar
// `barBelow` taken off), counted from the first row under the headings.
int RowsShown(const CGridCtrl& grid, int height) {
  int room = height - 2 * grid.frameWidth();
  int shown = 0;
  for (int r = 0; r < grid.GetRowCount(); ++r) {
    const int h = grid.GetRowHeight(r);
    if (h <= 0) continue;
    if (room < h) break;
    room -= h;
    if (r >= grid.GetFixedRowCount()) ++shown;
  }
  return shown;
}

int ColumnsShown(const CGridCtrl& grid, int width) {
  int room = width - 2 * grid.frameWidth();
  int shown = 0;
  for (int c = 0; c < grid.GetColumnCount(); ++c) {
    const int w = grid.GetColumnWidth(c);
    if (w <= 0) continue;
    if (room < w) break;
    room -= w;
    if (c >= grid.GetFixedColumnCount()) ++shown;
  }
  return shown;
}

int VisibleCount(const CGridCtrl& grid, bool rows) {
  int n = 0;
  const int first = rows ? grid.GetFixedRowCount() : grid.GetFixedColumnCount();
  const int last = rows ? grid.GetRowCount() : grid.GetColumnCount();
  for (int i = first; i < last; ++i) n += (rows ? grid.GetRowHeight(i) : grid.GetColumnWidth(i)) > 0;
  return n;
}

// The height of a grid that shows its headings and `rows` rows of values
// (all it has where it has fewer) at `width`, frame and bar included.
int GridHeightForRows(const CGridCtrl& grid, int width, int rows) {
  const int frame = 2 * grid.frameWidth();
  int h = 0, values = 0;
  for (int r = 0; r < grid.GetRowCount(); ++r) {
    const int rh = grid.GetRowHeight(r);
    if (rh <= 0) continue;
    if (r >= grid.GetFixedRowCount()) {
      if (values == rows) break;
      ++values;
    }
    h += rh;
  }
  const bool columnsHidden = grid.GetVirtualWidth() > width - frame;
  return h + frame + (columnsHidden ? grid.GetScrollBarExtent() : 0);
}

// A block that shows: one hidden on purpose gives its room back (a widget
// not shown yet, before its page shows, counts).
bool Shows(QLayoutItem* item) {
  if (const QWidget* w = item->widget()) {
    if ((w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) || w->isWindow()) return false;
    // A stack of blocks shows where one of its blocks does.
    if (const PageLayout* blocks = PageLayoutOf(w)) {
      for (int i = 0; i < blocks->count(); ++i)
        if (Shows(blocks->itemAt(i))) return true;
      return blocks->count() == 0;
    }
    return true;
  }
  if (const QLayout* l = item->layout()) {
    for (int i = 0; i < l->count(); ++i)
      if (Shows(l->itemAt(i))) return true;
    return false;
  }
  return !item->isEmpty();
}

bool Grows(BlockRole role) { return role == BlockRole::Main || role == BlockRole::Chart; }

// How a block is measured.
struct Measures {
  const PageLayout::Block* block;
  int wholeWidth;
  int leastWidth;
  bool followsWidth;   // its height follows its width (it may stand narrower)
  bool breakBefore;    // it starts below everything before it
  // The least width in which a main grid beside other blocks is of use:
  // its first name and value (its fixed columns and the first after them,
  // or its first two columns) beside its vertical bar.
  int besideWidth;
};

int WholeHeight(const PageLayout::Block& b, int width) {
  if (const QWidget* w = b.item->widget()) return PageLayout::WholeHeightOf(w, width);
  if (b.item->hasHeightForWidth()) return b.item->heightForWidth(width);
  return b.item->sizeHint().height();
}

int LeastHeight(const PageLayout::Block& b, int width) {
  if (b.role == BlockRole::Fixed) return WholeHeight(b, width);
  if (const QWidget* w = b.item->widget()) return PageLayout::LeastHeightOf(w, width);
  if (b.item->hasHeightForWidth()) return b.item->minimumHeightForWidth(width);
  return b.item->minimumSize().height();
}

Measures Measure(const PageLayout::Block& b) {
  Measures m{&b, 0, 0, false, b.breakBefore, 0};
  if (const QWidget* w = b.item->widget()) {
    m.wholeWidth = PageLayout::WholeWidthOf(w);
    m.leastWidth = PageLayout::LeastWidthOf(w);
    m.followsWidth = w->hasHeightForWidth();
  } else {
    m.wholeWidth = b.item->sizeHint().width();
    m.leastWidth = b.item->minimumSize().width();
    m.followsWidth = b.item->hasHeightForWidth();
  }
  // A fixed block keeps its size, unless its height follows its width
  // (a row of buttons wraps).
  if (b.role == BlockRole::Fixed && !m.followsWidth) m.leastWidth = m.wholeWidth;
  m.leastWidth = std::min(m.leastWidth, m.wholeWidth);
  m.besideWidth = m.leastWidth;
  if (const CGridCtrl* grid = GridOf(b.item->widget()); grid && b.role == BlockRole::Main) {
    int width = 2 * grid->frameWidth() + grid->GetScrollBarExtent();
    for (int c = 0, values = 0; c < grid->GetColumnCount() && values < (grid->GetFixedColumnCount() > 0 ? 1 : 2); ++c) {
      width += grid->GetColumnWidth(c);
      if (c >= grid->GetFixedColumnCount() && grid->GetColumnWidth(c) > 0) ++values;
    }
    m.besideWidth = std::max(m.leastWidth, width);
  }
  return m;
}

// A block's heights as the room shrinks: whole; the main block and charts
// at their floor; the small blocks at their least; the main block and
// charts at their least; last, pictures give up their room (a page never
// scrolls for a picture).
constexpr size_t kStages = 5;
using Stages = std::array<int, kStages>;

Stages BlockStages(const Measures& m, int width, bool tall) {
  const PageLayout::Block& b = *m.block;
  const int whole = WholeHeight(b, width);
  const int least = std::min(whole, LeastHeight(b, width));
  int floor = least;
  if (b.role == BlockRole::Main && tall)
    if (const CGridCtrl* grid = GridOf(b.item->widget()))
      floor = std::clamp(GridHeightForRows(*grid, width, kMainFloorRows), least, whole);
  Stages s{whole, whole, whole, whole, whole};
  if (Grows(b.role)) s[1] = floor;
  s[2] = b.role == BlockRole::Minor ? least : s[1];
  s[3] = Grows(b.role) ? least : s[2];
  // (A picture: a small block that is neither a grid nor a stack of blocks.)
  const QWidget* w = b.item->widget();
  s[4] = b.role == BlockRole::Minor && w && !GridOf(w) && !PageLayoutOf(w) ? 0 : s[3];
  return s;
}

// Shares `room` out among items of the given stage heights: all whole
// where the room holds them (the rest to the growing ones), else shrunk
// stage by stage, the items of a stage in proportion to what they give.
std::vector<int> Distribute(const std::vector<Stages>& items, const std::vector<bool>& grows, int room) {
  const size_t n = items.size();
  std::vector<int> out(n);
  Stages total{};
  for (const Stages& s : items)
    for (size_t k = 0; k < kStages; ++k) total[k] += s[k];
  if (total[0] <= room) {
    for (size_t i = 0; i < n; ++i) out[i] = items[i][0];
    int growing = 0;
    for (size_t i = 0; i < n; ++i) growing += grows[i];
    int extra = room - total[0];
    for (size_t i = 0; i < n && growing > 0; ++i)
      if (grows[i]) {
        const int share = extra / growing--;
        out[i] += share;
        extra -= share;
      }
    return out;
  }
  size_t stage = 1;
  while (stage < kStages && total[stage] > room) ++stage;
  if (stage == kStages) {
    for (size_t i = 0; i < n; ++i) out[i] = items[i][kStages - 1];
    return out;
  }
  int cut = total[stage - 1] - room;
  int gives = total[stage - 1] - total[stage];
  for (size_t i = 0; i < n; ++i) {
    const int give = items[i][stage - 1] - items[i][stage];
    const int share = gives > 0 ? int(static_cast<long long>(cut) * give / gives) : 0;
    out[i] = items[i][stage - 1] - share;
    cut -= share;
    gives -= give;
  }
  return out;
}

// One arrangement of the shown blocks: rows from top to bottom, each of
// columns from left to right, each column a stack of blocks (mostly one).
struct Column {
  std::vector<size_t> blocks;   // indices into the measures
  int width = 0;
};
struct Row {
  std::vector<Column> columns;
};

struct Arrangement {
  std::vector<Row> rows;
  bool side = false;   // the blocks before the main one stand in a column beside it
};

class Arranger {
 public:
  Arranger(const std::vector<PageLayout::Block>& blocks, int spacing) : spacing_(spacing) {
    bool pendingBreak = false;
    for (const PageLayout::Block& b : blocks) {
      pendingBreak = pendingBreak || b.breakBefore;
      if (!Shows(b.item)) continue;
      measures_.push_back(Measure(b));
      measures_.back().breakBefore = pendingBreak && measures_.size() > 1;
      pendingBreak = false;
    }
    for (size_t i = 0; i < measures_.size(); ++i)
      if (measures_[i].block->role == BlockRole::Main) {
        main_ = i;
        break;
      }
  }

  bool Empty() const { return measures_.empty(); }
  const std::vector<Measures>& All() const { return measures_; }

  // The arrangements worth trying at this width.
  std::vector<Arrangement> Candidates(int width) const {
    std::vector<Arrangement> out{RowsOf(0, measures_.size(), width)};
    if (main_ == SIZE_MAX) return out;
    size_t first = main_;
    while (first > 0 && !measures_[first].breakBefore) --first;
    if (first == main_) return out;
    Arrangement side = RowsOf(0, first, width);
    side.side = true;
    Row row;
    Column stack;
    for (size_t i = first; i < main_; ++i) stack.blocks.push_back(i);
    row.columns.push_back(stack);
    row.columns.push_back(Column{{main_}, 0});
    side.rows.push_back(row);
    Arrangement rest = RowsOf(main_ + 1, measures_.size(), width);
    for (Row& r : rest.rows) side.rows.push_back(std::move(r));
    out.push_back(std::move(side));
    return out;
  }

  // Sets the columns' widths at `width`; `barred` (per block) adds a
  // vertical bar's room to a small grid that hides rows. False where the
  // arrangement needs more width than it has.
  bool SetWidths(Arrangement& a, int width, const std::vector<bool>& barred) const {
    bool fits = true;
    for (Row& row : a.rows) {
      int used = 0;
      int need = 0;
      for (Column& c : row.columns) {
        c.width = 0;
        int least = 0;
        for (size_t i : c.blocks) {
          const Measures& m = measures_[i];
          int w = (c.blocks.size() > 1 && m.followsWidth) ? m.leastWidth : m.wholeWidth;
          if (barred[i]) w += BarOf(m);
          c.width = std::max(c.width, w);
          least = std::max(least, row.columns.size() > 1 ? m.besideWidth : m.leastWidth);
        }
        used += c.width;
        // A column of several blocks keeps its width; a block alone may
        // shrink to its least.
        need += c.blocks.size() > 1 ? c.width : least;
      }
      const int gaps = spacing_ * int(row.columns.size() - 1);
      used += gaps;
      need += gaps;
      if (need > width) fits = false;
      if (row.columns.size() == 1) {
        // A block alone in its row: as wide as the row where it grows or
        // is wider, never below its least width.
        Column& c = row.columns[0];
        const Measures& m = measures_[c.blocks[0]];
        if (c.width > width || (c.blocks.size() == 1 && Grows(m.block->role)))
          c.width = std::max(width, m.leastWidth);
        continue;
      }
      int extra = width - used;
      // The room left goes to the growing blocks; a main block beside a
      // column takes what it needs from the row's width, down to its least.
      std::vector<Column*> growing;
      for (Column& c : row.columns)
        if (c.blocks.size() == 1 && Grows(measures_[c.blocks[0]].block->role)) growing.push_back(&c);
      if (extra < 0) {
        for (Column* c : growing) {
          const int give = std::min(-extra, c->width - measures_[c->blocks[0]].besideWidth);
          c->width -= std::max(0, give);
          extra += std::max(0, give);
        }
        if (extra < 0) fits = false;
        continue;
      }
      for (size_t k = 0; k < growing.size(); ++k) {
        const int share = extra / int(growing.size() - k);
        growing[k]->width += share;
        extra -= share;
      }
    }
    return fits;
  }

  // The stage heights of a column at its width.
  Stages ColumnStages(const Column& c, bool tall) const {
    Stages s{};
    for (size_t k = 0; k < c.blocks.size(); ++k) {
      const Stages b = BlockStages(measures_[c.blocks[k]], c.width, tall);
      for (size_t j = 0; j < kStages; ++j) s[j] += b[j] + (k > 0 ? spacing_ : 0);
    }
    return s;
  }

  Stages RowStages(const Row& row, bool tall) const {
    Stages s{};
    for (const Column& c : row.columns) {
      const Stages cs = ColumnStages(c, tall);
      for (size_t j = 0; j < kStages; ++j) s[j] = std::max(s[j], cs[j]);
    }
    return s;
  }

  // A row takes height beyond its blocks' whole heights where a block in
  // it grows down: a chart, a tab widget, a stack; never a grid, which
  // is at most as tall as its rows.
  bool RowGrows(const Row& row) const {
    for (const Column& c : row.columns)
      for (size_t i : c.blocks)
        if (GrowsDown(measures_[i])) return true;
    return false;
  }

  static bool GrowsDown(const Measures& m) { return Grows(m.block->role) && !GridOf(m.block->item->widget()); }

  // The stage totals of the whole arrangement (its heights with the
  // spacing between rows).
  Stages Totals(const Arrangement& a, bool tall) const {
    Stages t{};
    for (size_t r = 0; r < a.rows.size(); ++r) {
      const Stages s = RowStages(a.rows[r], tall);
      for (size_t j = 0; j < kStages; ++j) t[j] += s[j] + (r > 0 ? spacing_ : 0);
    }
    return t;
  }

  // Places every block of `a` in `area`: a rectangle per measure.
  std::vector<QRect> Place(const Arrangement& a, const QRect& area, bool tall) const {
    std::vector<QRect> rects(measures_.size());
    std::vector<Stages> rowStages;
    std::vector<bool> rowGrows;
    for (const Row& row : a.rows) {
      rowStages.push_back(RowStages(row, tall));
      rowGrows.push_back(RowGrows(row));
    }
    const int gaps = spacing_ * int(a.rows.size() > 0 ? a.rows.size() - 1 : 0);
    const std::vector<int> heights = Distribute(rowStages, rowGrows, area.height() - gaps);
    int y = area.top();
    for (size_t r = 0; r < a.rows.size(); ++r) {
      const int rh = heights[r];
      int x = area.left();
      for (const Column& c : a.rows[r].columns) {
        if (c.blocks.size() == 1) {
          const Measures& m = measures_[c.blocks[0]];
          const int h = GrowsDown(m) ? rh : std::min(rh, WholeHeight(*m.block, c.width));
          const int w = Grows(m.block->role) || m.followsWidth ? c.width : std::min(c.width, BlockWidth(m, h));
          rects[c.blocks[0]] = QRect(x, y, w, h);
        } else {
          std::vector<Stages> stages;
          std::vector<bool> none;
          for (size_t i : c.blocks) {
            stages.push_back(BlockStages(measures_[i], c.width, tall));
            none.push_back(false);
          }
          const int inner = rh - spacing_ * int(c.blocks.size() - 1);
          const std::vector<int> hs = Distribute(stages, none, inner);
          int by = y;
          // Every block of the column takes its width: no blank beside the
          // narrower ones.
          for (size_t k = 0; k < c.blocks.size(); ++k) {
            rects[c.blocks[k]] = QRect(x, by, c.width, hs[k]);
            by += hs[k] + spacing_;
          }
        }
        x += c.width + spacing_;
      }
      y += rh + spacing_;
    }
    // A row of buttons takes only the width its rows of buttons use.
    for (size_t i = 0; i < measures_.size(); ++i)
      if (const auto* rows = qobject_cast<const ControlRows*>(measures_[i].block->item->widget()))
        rects[i].setWidth(std::min(rects[i].width(), rows->UsedWidth(rects[i].width())));
    // A row of buttons under a grid that hides rows stands under the
    // blocks left of that grid instead, in more rows where it must, where
    // those blocks keep their whole height above it: the grid then reaches
    // down beside it.
    for (size_t k = 0; k < measures_.size(); ++k) {
      const auto* buttons = qobject_cast<const ControlRows*>(measures_[k].block->item->widget());
      QRect& b = rects[k];
      if (!buttons || b.isEmpty()) continue;
      int right = b.right() + 1;
      for (size_t i = 0; i < measures_.size(); ++i) {
        const QRect& r = rects[i];
        if (i == k || r.bottom() >= b.top() || r.left() >= b.right() || r.right() <= b.left()) continue;
        if (GridOf(measures_[i].block->item->widget()) && r.height() < WholeHeight(*measures_[i].block, r.width()))
          right = std::min(right, r.left() - spacing_);
      }
      if (right > b.right() || right - b.left() < buttons->minimumSizeHint().width()) continue;
      const int height = buttons->heightForWidth(right - b.left());
      const int top = b.bottom() + 1 - height;
      bool room = true;
      for (size_t i = 0; i < measures_.size() && room; ++i) {
        const QRect& r = rects[i];
        if (i == k || r.bottom() >= b.top() || r.left() >= right || r.right() < b.left()) continue;
        room = r.top() + WholeHeight(*measures_[i].block, r.width()) <= top - spacing_;
      }
      if (!room) continue;
      for (size_t i = 0; i < measures_.size(); ++i) {
        QRect& r = rects[i];
        if (i != k && r.bottom() < b.top() && r.left() < right && r.right() >= b.left())
          r.setBottom(std::min(r.bottom(), top - spacing_ - 1));
      }
      b = QRect(b.left(), top, right - b.left(), height);
    }
    // A grid that hides rows reaches down into the blank room below it, to
    // the next block under it or the bottom of the area.
    for (size_t i = 0; i < measures_.size(); ++i) {
      const Measures& m = measures_[i];
      if (m.block->role == BlockRole::Fixed || !GridOf(m.block->item->widget())) continue;
      QRect& r = rects[i];
      const int whole = WholeHeight(*m.block, r.width());
      if (r.height() >= whole) continue;
      int limit = area.bottom() + 1;
      for (size_t j = 0; j < measures_.size(); ++j) {
        const QRect& o = rects[j];
        if (j == i || o.isEmpty() || o.top() <= r.top()) continue;
        if (o.left() <= r.right() && o.right() >= r.left()) limit = std::min(limit, o.top() - spacing_);
      }
      r.setHeight(std::clamp(limit - r.top(), r.height(), whole));
    }
    return rects;
  }

  // How much of the main block shows in `rect` (1: all of it).
  double MainShown(const std::vector<QRect>& rects) const {
    if (main_ == SIZE_MAX) return 1.0;
    const Measures& m = measures_[main_];
    const QRect& r = rects[main_];
    if (const CGridCtrl* grid = GridOf(m.block->item->widget())) {
      const int rows = VisibleCount(*grid, true), cols = VisibleCount(*grid, false);
      if (rows == 0 || cols == 0) return 1.0;
      const bool rowsHidden = HeightForAllRows(*grid, r.width()) > r.height();
      const bool colsHidden = WidthForAllColumns(*grid, r.height()) > r.width();
      const int bar = grid->GetScrollBarExtent();
      const int shownRows = std::min(rows, RowsShown(*grid, r.height() - (colsHidden ? bar : 0)));
      const int shownCols = std::min(cols, ColumnsShown(*grid, r.width() - (rowsHidden ? bar : 0)));
      return double(shownRows) * shownCols / (double(rows) * cols);
    }
    const int w = std::max(1, m.wholeWidth), h = std::max(1, WholeHeight(*m.block, r.width()));
    return std::min(1.0, double(r.width()) / w) * std::min(1.0, double(r.height()) / h);
  }

  // Blocks that are small grids hiding rows in `rects`.
  std::vector<bool> HidingRows(const std::vector<QRect>& rects) const {
    std::vector<bool> out(measures_.size(), false);
    for (size_t i = 0; i < measures_.size(); ++i) {
      if (measures_[i].block->role != BlockRole::Minor) continue;
      const QWidget* w = measures_[i].block->item->widget();
      if (const CGridCtrl* grid = GridOf(w))
        out[i] = HeightForAllRows(*grid, rects[i].width()) > rects[i].height();
      // A stack of blocks lower than its whole height has a small grid in
      // it hiding rows.
      else if (PageLayoutOf(w) && BarOf(measures_[i]) > 0)
        out[i] = WholeHeight(*measures_[i].block, rects[i].width()) > rects[i].height();
    }
    return out;
  }

 private:
  Arrangement RowsOf(size_t from, size_t to, int width) const {
    Arrangement a;
    int used = 0;
    for (size_t i = from; i < to; ++i) {
      const Measures& m = measures_[i];
      const bool fitsBeside = !a.rows.empty() && !m.breakBefore && used + spacing_ + m.wholeWidth <= width;
      if (fitsBeside) {
        a.rows.back().columns.push_back(Column{{i}, 0});
        used += spacing_ + m.wholeWidth;
      } else {
        a.rows.push_back(Row{{Column{{i}, 0}}});
        used = m.wholeWidth;
      }
    }
    return a;
  }

  // The room a vertical bar takes beside a grid's columns (or beside those
  // of a grid in a stack of blocks).
  static int BarOf(const Measures& m) {
    const QWidget* w = m.block->item->widget();
    const CGridCtrl* grid = GridOf(w);
    if (!grid && PageLayoutOf(w)) grid = w->findChild<const CGridCtrl*>();
    return grid ? grid->GetScrollBarExtent() : 0;
  }

  // The width a block takes at height `height`: a grid its columns (and a
  // vertical bar where its rows do not fit); anything else its whole width.
  static int BlockWidth(const Measures& m, int height) {
    if (const CGridCtrl* grid = GridOf(m.block->item->widget()))
      return std::max(m.leastWidth, WidthForAllColumns(*grid, height));
    return m.wholeWidth;
  }

  std::vector<Measures> measures_;
  size_t main_ = SIZE_MAX;
  int spacing_;
};

// The arrangement chosen for `area` and where it puts each block.
struct Chosen {
  Arrangement arrangement;
  std::vector<QRect> rects;
  int leastHeight = 0;
  int wholeHeight = 0;
};

Chosen Choose(const Arranger& arranger, const QRect& area, bool tall) {
  Chosen best;
  bool haveBest = false;
  std::tuple<bool, bool, double, bool> bestScore{};
  for (Arrangement& a : arranger.Candidates(area.width())) {
    std::vector<bool> barred(arranger.All().size(), false);
    bool fitsWidth = arranger.SetWidths(a, area.width(), barred);
    std::vector<QRect> rects = arranger.Place(a, area, tall);
    // A small grid that hides rows takes its vertical bar's room beside
    // its columns where the row has it.
    const std::vector<bool> hiding = arranger.HidingRows(rects);
    if (hiding != barred) {
      fitsWidth = arranger.SetWidths(a, area.width(), hiding);
      rects = arranger.Place(a, area, tall);
    }
    const Stages totals = arranger.Totals(a, tall);
    const bool fitsHeight = totals[kStages - 1] <= area.height();
    const std::tuple<bool, bool, double, bool> score{fitsWidth, fitsHeight, arranger.MainShown(rects), !a.side};
    if (!haveBest || score > bestScore) {
      haveBest = true;
      bestScore = score;
      best.arrangement = a;
      best.rects = std::move(rects);
      best.leastHeight = totals[kStages - 1];
      best.wholeHeight = totals[0];
    }
  }
  return best;
}

int Horizontal(const QMargins& m) { return m.left() + m.right(); }
int Vertical(const QMargins& m) { return m.top() + m.bottom(); }

// The room the view of the page holding `w` shows at once (its scroller's
// viewport less `margins`), or no bound where no scroller holds it.
QSize ViewRoom(const QWidget* w, const QMargins& margins) {
  for (const QWidget* page = w; page; page = page->parentWidget()) {
    if (page->isWindow()) break;
    const QWidget* viewport = page->parentWidget();
    const auto* scroller = viewport ? qobject_cast<const QScrollArea*>(viewport->parentWidget()) : nullptr;
    if (scroller && scroller->widget() == page)
      return (scroller->viewport()->size() - QSize(Horizontal(margins), Vertical(margins))).expandedTo(QSize(1, 1));
  }
  return QSize(kUnbounded, kUnbounded);
}

}  // namespace

PageLayout::PageLayout(QWidget* parent) : QLayout(parent) {
  setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  setSpacing(kSpacing);
}

PageLayout::~PageLayout() {
  // A block that is a layout of its own takes itself out of its parent as
  // it goes: each block leaves the list before it is deleted.
  while (!blocks_.empty()) {
    QLayoutItem* item = blocks_.back().item;
    blocks_.pop_back();
    delete item;
  }
}

void PageLayout::AddBlock(QWidget* block, BlockRole role) {
  // A tab row narrower than its tabs scrolls them behind its arrows, every
  // caption whole.
  if (auto* tabs = qobject_cast<QTabWidget*>(block)) {
    tabs->setElideMode(Qt::ElideNone);
    tabs->setUsesScrollButtons(true);
  }
  addChildWidget(block);
  blocks_.push_back(Block{new QWidgetItem(block), role, pendingBreak_});
  pendingBreak_ = false;
  invalidate();
}

void PageLayout::AddBlock(QLayout* block, BlockRole role) {
  addChildLayout(block);
  blocks_.push_back(Block{block, role, pendingBreak_});
  pendingBreak_ = false;
  invalidate();
}

void PageLayout::AddBreak() { pendingBreak_ = !blocks_.empty(); }

void PageLayout::addItem(QLayoutItem* item) {
  blocks_.push_back(Block{item, BlockRole::Fixed, pendingBreak_});
  pendingBreak_ = false;
  invalidate();
}

int PageLayout::count() const { return int(blocks_.size()); }

QLayoutItem* PageLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? blocks_[static_cast<size_t>(index)].item : nullptr;
}

QLayoutItem* PageLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = blocks_[static_cast<size_t>(index)].item;
  const bool wasBreak = blocks_[static_cast<size_t>(index)].breakBefore;
  blocks_.erase(blocks_.begin() + index);
  if (wasBreak && index < count()) blocks_[static_cast<size_t>(index)].breakBefore = true;
  invalidate();
  return item;
}


int PageLayout::LeastWidth() const {
  int w = 0;
  for (const Block& b : blocks_)
    if (Shows(b.item)) w = std::max(w, Measure(b).leastWidth);
  return w + Horizontal(contentsMargins());
}

int PageLayout::WideWidth() const {
  int w = 0;
  for (const Block& b : blocks_)
    if (Shows(b.item)) w = std::max(w, b.item->widget() ? WideWidthOf(b.item->widget()) : Measure(b).wholeWidth);
  return w + Horizontal(contentsMargins());
}

int PageLayout::LeastHeightForWidth(int width) const {
  const Arranger arranger(blocks_, spacing());
  if (arranger.Empty()) return Vertical(contentsMargins());
  const int inner = std::max(0, width - Horizontal(contentsMargins()));
  int least = INT_MAX;
  bool anyFits = false;
  for (Arrangement& a : arranger.Candidates(inner)) {
    const std::vector<bool> barred(arranger.All().size(), false);
    const bool fits = arranger.SetWidths(a, inner, barred);
    const int h = arranger.Totals(a, false)[kStages - 1];
    if (fits && !anyFits) least = h;
    else if (fits == anyFits) least = std::min(least, h);
    anyFits = anyFits || fits;
  }
  return least + Vertical(contentsMargins());
}

int PageLayout::WholeHeightForWidth(int width) const {
  const Arranger arranger(blocks_, spacing());
  if (arranger.Empty()) return Vertical(contentsMargins());
  const int inner = std::max(0, width - Horizontal(contentsMargins()));
  Arrangement rows = arranger.Candidates(inner).front();
  arranger.SetWidths(rows, inner, std::vector<bool>(arranger.All().size(), false));
  return arranger.Totals(rows, false)[0] + Vertical(contentsMargins());
}

int PageLayout::heightForWidth(int width) const { return WholeHeightForWidth(width); }

int PageLayout::minimumHeightForWidth(int width) const { return LeastHeightForWidth(width); }

QSize PageLayout::sizeHint() const {
  // Every block whole, side by side as far as the breaks let them.
  const Arranger arranger(blocks_, spacing());
  int width = 0;
  const std::vector<Arrangement> candidates = arranger.Candidates(kUnbounded);
  for (const Row& row : candidates.front().rows) {
    int w = 0;
    for (const Column& c : row.columns) w += arranger.All()[c.blocks[0]].wholeWidth + (w > 0 ? spacing() : 0);
    width = std::max(width, w);
  }
  width += Horizontal(contentsMargins());
  return QSize(width, WholeHeightForWidth(width));
}

QSize PageLayout::minimumSize() const {
  const int width = LeastWidth();
  return QSize(width, LeastHeightForWidth(width));
}

QSize PageLayout::maximumSize() const { return QSize(QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX); }

Qt::Orientations PageLayout::expandingDirections() const { return Qt::Horizontal | Qt::Vertical; }

QSize PageLayout::OpeningSize(QSize area) const {
  const QSize whole = sizeHint();
  const int least = LeastWidth();
  int width = std::max(least, std::min(area.width(), whole.width()));
  // Where the blocks go one under the other, the page is as wide as its
  // widest row.
  if (width < whole.width()) {
    const Arranger arranger(blocks_, spacing());
    const int inner = width - Horizontal(contentsMargins());
    Arrangement rows = arranger.Candidates(inner).front();
    int used = 0;
    for (const Row& row : rows.rows) {
      int w = 0;
      for (const Column& c : row.columns)
        for (size_t i : c.blocks) w += arranger.All()[i].wholeWidth + (w > 0 ? spacing() : 0);
      used = std::max(used, std::min(w, inner));
    }
    width = std::max(least, used + Horizontal(contentsMargins()));
  }
  const int height = std::min(area.height(), WholeHeightForWidth(width));
  return QSize(width, height);
}

void PageLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const Arranger arranger(blocks_, spacing());
  if (arranger.Empty()) return;
  const QRect area = rect.marginsRemoved(contentsMargins());
  // The main grid keeps its headings and four rows in a page 500 px tall
  // or more: the page is the outermost widget laid out by such a layout.
  int pageHeight = rect.height();
  for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (PageLayoutOf(w) && w != parentWidget()) pageHeight = w->height();
    if (w->isWindow()) break;
  }
  const Chosen chosen = Choose(arranger, area, pageHeight >= kTallPage);
  const QSize view = ViewRoom(parentWidget(), contentsMargins());
  for (size_t i = 0; i < arranger.All().size(); ++i) {
    QRect place = chosen.rects[i];
    // A chart grows with its room up to what the view shows at once: the
    // operator never scrolls to see the rest of a chart.
    if (arranger.All()[i].block->role == BlockRole::Chart) place.setSize(place.size().boundedTo(view));
    arranger.All()[i].block->item->setGeometry(place);
  }
}

int PageLayout::LeastHeightOf(const QWidget* widget, int width) {
  if (const PageLayout* layout = PageLayoutOf(widget)) return layout->LeastHeightForWidth(width);
  if (const CGridCtrl* grid = GridOf(widget)) return HeightForFirstRow(*grid, width);
  if (const auto* tabs = qobject_cast<const QTabWidget*>(widget)) {
    const QSize overhead = TabOverhead(tabs);
    int h = 0;
    for (int i = 0; i < tabs->count(); ++i) h = std::max(h, LeastHeightOf(tabs->widget(i), width - overhead.width()));
    return h + overhead.height();
  }
  if (widget->hasHeightForWidth()) return std::max(SmartMinimum(widget).height(), widget->heightForWidth(width));
  return SmartMinimum(widget).height();
}

int PageLayout::WholeHeightOf(const QWidget* widget, int width) {
  if (const PageLayout* layout = PageLayoutOf(widget)) return layout->WholeHeightForWidth(width);
  if (const CGridCtrl* grid = GridOf(widget)) return HeightForAllRows(*grid, width);
  if (const auto* tabs = qobject_cast<const QTabWidget*>(widget)) {
    const QSize overhead = TabOverhead(tabs);
    int h = 0;
    for (int i = 0; i < tabs->count(); ++i) h = std::max(h, WholeHeightOf(tabs->widget(i), width - overhead.width()));
    return h + overhead.height();
  }
  if (widget->hasHeightForWidth()) return widget->heightForWidth(width);
  return BoundedHint(widget).height();
}

int PageLayout::LeastWidthOf(const QWidget* widget) {
  if (const PageLayout* layout = PageLayoutOf(widget)) return layout->LeastWidth();
  if (const auto* tabs = qobject_cast<const QTabWidget*>(widget)) {
    // The tab row shows every tab where the page has the width; in a
    // narrower page its tabs scroll behind its arrows rather than the page
    // scrolling sideways for them.
    int w = tabs->tabBar()->minimumSizeHint().width();
    for (int i = 0; i < tabs->count(); ++i) w = std::max(w, LeastWidthOf(tabs->widget(i)));
    return w + TabOverhead(tabs).width();
  }
  const int least = SmartMinimum(widget).width();
  // A grid without fixed columns scrolls its first column with the rest:
  // it may stand narrower than that column, showing half of it, before
  // its page scrolls sideways for it.
  // (Its least counts that column as the grid's own, not as wide as a
  // larger place may have made it.)
  if (const CGridCtrl* grid = GridOf(widget); grid && grid->GetFixedColumnCount() == 0)
    return least - std::max(0, least - 2 * grid->frameWidth() - grid->GetScrollBarExtent()) / 2;
  return least;
}

int PageLayout::WholeWidthOf(const QWidget* widget) {
  if (const PageLayout* layout = PageLayoutOf(widget)) return layout->sizeHint().width();
  if (const auto* tabs = qobject_cast<const QTabWidget*>(widget)) {
    int w = tabs->tabBar()->sizeHint().width();
    for (int i = 0; i < tabs->count(); ++i) w = std::max(w, WholeWidthOf(tabs->widget(i)));
    return w + TabOverhead(tabs).width();
  }
  return BoundedHint(widget).width();
}

int PageLayout::WideWidthOf(const QWidget* widget) {
  if (const PageLayout* layout = PageLayoutOf(widget)) return layout->WideWidth();
  // A grid as wide as its columns beside its vertical bar, should its rows
  // not all show.
  if (const CGridCtrl* grid = GridOf(widget)) return WholeWidthOf(widget) + grid->GetScrollBarExtent();
  if (const auto* tabs = qobject_cast<const QTabWidget*>(widget)) {
    int w = 0;
    for (int i = 0; i < tabs->count(); ++i) w = std::max(w, WideWidthOf(tabs->widget(i)));
    return w + TabOverhead(tabs).width();
  }
  return WholeWidthOf(widget);
}

QWidget* StackedBlocks(QWidget* parent, std::initializer_list<std::pair<QWidget*, BlockRole>> blocks, int spacing) {
  auto* stack = new QWidget(parent);
  auto* layout = new PageLayout(stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  bool first = true;
  for (auto [block, role] : blocks) {
    if (!first) layout->AddBreak();
    layout->AddBlock(block, role);
    first = false;
  }
  return stack;
}

// --- ControlRows ---

namespace {

// A control's size in the rows: its size hint within its least and most.
QSize ControlSize(const QWidget* c) {
  return c->sizeHint().expandedTo(c->minimumSize()).boundedTo(c->maximumSize());
}

}  // namespace

ControlRows::ControlRows(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ControlRows::Add(QWidget* control) {
  control->setParent(this);
  controls_.push_back(control);
  updateGeometry();
  Flow(width(), true);
}

int ControlRows::UsedWidth(int width) const {
  int used = 0;
  Flow(width, false, &used);
  return used;
}

int ControlRows::Flow(int width, bool place, int* used) const {
  int x = 0, y = 0, rowHeight = 0;
  bool any = false;
  if (used) *used = 0;
  for (QWidget* c : controls_) {
    if (c->isHidden() && c->testAttribute(Qt::WA_WState_ExplicitShowHide)) continue;
    const QSize s = ControlSize(c);
    if (x > 0 && x + s.width() > width) {
      x = 0;
      y += rowHeight + kSpacing;
      rowHeight = 0;
    }
    if (place) c->setGeometry(QRect(QPoint(x, y), s));
    if (used) *used = std::max(*used, x + s.width());
    x += s.width() + kSpacing;
    rowHeight = std::max(rowHeight, s.height());
    any = true;
  }
  return any ? y + rowHeight : 0;
}

QSize ControlRows::sizeHint() const {
  int w = 0, h = 0;
  for (QWidget* c : controls_) {
    if (c->isHidden() && c->testAttribute(Qt::WA_WState_ExplicitShowHide)) continue;
    const QSize s = ControlSize(c);
    w += s.width() + (w > 0 ? kSpacing : 0);
    h = std::max(h, s.height());
  }
  return QSize(w, h);
}

QSize ControlRows::minimumSizeHint() const {
  int w = 0;
  for (QWidget* c : controls_)
    if (!(c->isHidden() && c->testAttribute(Qt::WA_WState_ExplicitShowHide)))
      w = std::max(w, ControlSize(c).width());
  return QSize(w, Flow(w, false));
}

int ControlRows::heightForWidth(int width) const { return Flow(width, false); }

void ControlRows::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Flow(event->size().width(), true);
}

bool ControlRows::event(QEvent* event) {
  // A control shown, hidden or grown: the rows are placed again and the
  // page measures the block again.
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    Flow(width(), true);
  }
  return QWidget::event(event);
}

}  // namespace kdw
