#pragma once
// The layout of every page: a page states its blocks (a grid, a chart, a
// row of buttons, a picture, a tab widget) in their order, and the layout
// places them by the room the page has, at every font and size:
//  - blocks stand side by side where the width holds them whole, in their
//    order; where it does not, they go one under the other;
//  - the page's main grid or chart gets the room first and grows both ways;
//    small grids and pictures (Minor) keep their whole size and yield only
//    where the main block would fall below its headings and four rows (in
//    a page 500 px tall or more), scrolling themselves then;
//  - a block's least size (a grid's headings and a row) is what the page
//    needs before it scrolls; a page that scrolls in a direction gives its
//    grids their whole size in that direction (see the page's scroller), so
//    that a grid never scrolls inside a page scrolling the same way;
//  - where the blocks before the main block would stand above it, they may
//    stand in a column beside it instead: the arrangement that shows more
//    of the main block wins.
// A block's whole size is its sizeHint() (a grid: every row and column), its
// least size its minimumSizeHint(); a block whose height follows its width
// (ControlRows, a page of its own) answers heightForWidth. A tab widget's
// pages with a PageLayout of their own are measured through it.
#include <QLayout>
#include <QWidget>

#include <initializer_list>
#include <utility>
#include <vector>

class QTabWidget;

namespace kdw {

// What a block is to the room of its page.
enum class BlockRole {
  Main,   // the page's main grid, chart or tab widget: gets the room first and grows both ways
  Minor,  // a small grid or a picture: as large as its contents need; yields to Main (scrolls
          // itself) before Main falls below its headings and four rows (where the page is >= 500 px tall)
  Chart,  // a chart beside others: grows and shrinks with its room, never cut
  Fixed,  // a row of buttons, a caption, a group of edit controls: its own size hint, never squeezed
};

class PageLayout : public QLayout {
  Q_OBJECT

 public:
  explicit PageLayout(QWidget* parent = nullptr);
  ~PageLayout() override;

  // The next block in the page's order (left to right, top to bottom).
  void AddBlock(QWidget* block, BlockRole role);
  // Several controls that stand together as one block.
  void AddBlock(QLayout* block, BlockRole role);
  // The next block starts below everything before it, even where the width
  // would hold it beside.
  void AddBreak();

  // The least width the blocks need (the widest block's least width),
  // margins included: a page narrower than this scrolls sideways.
  int LeastWidth() const;
  // The widest block's whole width, margins included: the width a page
  // that scrolls sideways takes, so that no block scrolls sideways in it.
  int WideWidth() const;
  // The least height the blocks need at `width` (margins included): a
  // page lower than this scrolls down.
  int LeastHeightForWidth(int width) const;
  // The height at `width` in which every block shows whole (heightForWidth).
  int WholeHeightForWidth(int width) const;
  // The size the page opens with in `area`: as large as its blocks need,
  // up to the area (never below the least size).
  QSize OpeningSize(QSize area) const;

  // The least and whole sizes of any widget as a block of a page sees them
  // (a widget with a PageLayout, a tab widget whose pages have one, a grid,
  // or any widget by its size hints).
  static int LeastHeightOf(const QWidget* widget, int width);
  static int WholeHeightOf(const QWidget* widget, int width);
  static int LeastWidthOf(const QWidget* widget);
  static int WholeWidthOf(const QWidget* widget);
  // The widest whole width of a block in `widget`'s page layout (or of the
  // widget itself), what a sideways scrolling page gives it.
  static int WideWidthOf(const QWidget* widget);

  // QLayout
  void addItem(QLayoutItem* item) override;   // a Fixed block
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  QSize maximumSize() const override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  int minimumHeightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;

  struct Block {
    QLayoutItem* item = nullptr;
    BlockRole role = BlockRole::Fixed;
    bool breakBefore = false;
  };

 private:
  std::vector<Block> blocks_;
  bool pendingBreak_ = false;
};

// A block of blocks one below the other (a column of a page), each with
// its role, `spacing` pixels apart: the page measures the blocks in it as
// its own.
QWidget* StackedBlocks(QWidget* parent, std::initializer_list<std::pair<QWidget*, BlockRole>> blocks, int spacing = 0);

// A block of controls (buttons) that stand in rows in their order, as many
// to a row as the width holds.
class ControlRows : public QWidget {
  Q_OBJECT

 public:
  explicit ControlRows(QWidget* parent = nullptr);
  void Add(QWidget* control);
  const std::vector<QWidget*>& Controls() const { return controls_; }
  // The width its widest row of controls takes at `width`.
  int UsedWidth(int width) const;

  QSize sizeHint() const override;          // every control in one row
  QSize minimumSizeHint() const override;   // the widest control, the rows it then takes
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Places the controls in rows at `width` (when `place`), returns the height.
  int Flow(int width, bool place, int* used = nullptr) const;

  std::vector<QWidget*> controls_;
};

}  // namespace kdw
