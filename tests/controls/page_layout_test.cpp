// The page layout on plain widgets and grids of known sizes: where blocks
// stand, who takes the room and who yields it, the least and whole sizes a
// page reads from it, and the rows of a ControlRows.
#include "controls/widgets/page_layout.h"

#include <QBoxLayout>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "controls/grid/GridCtrl.h"
#include "controls/grid/GridRoom.h"
#include "tests/support/qt_app.h"

namespace {

using kdw::BlockRole;
using kdw::ControlRows;
using kdw::PageLayout;

// A widget of a given whole and least size.
class Box : public QWidget {
 public:
  Box(QSize whole, QSize least = {}) : whole_(whole), least_(least.isValid() ? least : whole) {}
  QSize sizeHint() const override { return whole_; }
  QSize minimumSizeHint() const override { return least_; }

 private:
  QSize whole_, least_;
};

// A grid without a frame: `rows` rows of `rowHeight` under one heading row
// of the same height, a fixed caption column of `fixedWidth` and `cols`
// value columns of `colWidth`.
CGridCtrl* MakeGrid(int rows, int cols, int rowHeight = 20, int colWidth = 100, int fixedWidth = 60) {
  auto* grid = new CGridCtrl;
  grid->setFrameShape(QFrame::NoFrame);
  grid->SetRowCount(rows + 1);
  grid->SetColumnCount(cols + 1);
  grid->SetFixedRowCount(1);
  grid->SetFixedColumnCount(1);
  grid->SetColumnWidth(0, fixedWidth);
  for (int c = 1; c <= cols; ++c) grid->SetColumnWidth(c, colWidth);
  for (int r = 0; r <= rows; ++r) grid->SetRowHeight(r, rowHeight);
  return grid;
}

class PageLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kdw::test::EnsureQApplication();
    page = std::make_unique<QWidget>();
    layout = new PageLayout(page.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  // Lays the page out at `size` as its window would.
  void LayOut(int w, int h) {
    page->resize(w, h);
    layout->setGeometry(QRect(0, 0, w, h));
  }
  std::unique_ptr<QWidget> page;
  PageLayout* layout = nullptr;
};

TEST_F(PageLayoutTest, BlocksStandBesideWhereTheWidthHoldsThemWholeElseBelow) {
  auto* a = new Box({100, 50});
  auto* b = new Box({150, 40});
  auto* c = new Box({200, 30});
  for (QWidget* w : {a, b, c}) layout->AddBlock(w, BlockRole::Fixed);
  struct Case {
    int width;
    QPoint b, c;
  };
  for (const Case& k : {Case{450, {100, 0}, {250, 0}}, Case{449, {100, 0}, {0, 50}}, Case{250, {100, 0}, {0, 50}},
                        Case{249, {0, 50}, {0, 90}}, Case{120, {0, 50}, {0, 90}}}) {
    LayOut(k.width, 300);
    EXPECT_EQ(a->geometry(), QRect(0, 0, 100, 50)) << k.width;
    EXPECT_EQ(b->geometry(), QRect(k.b, QSize(150, 40))) << k.width;
    // A block wider than the page keeps its whole width: the page scrolls.
    EXPECT_EQ(c->geometry(), QRect(k.c, QSize(200, 30))) << k.width;
  }
  EXPECT_EQ(layout->LeastWidth(), 200);
  EXPECT_EQ(layout->WideWidth(), 200);
  EXPECT_EQ(layout->sizeHint(), QSize(450, 50));
}

TEST_F(PageLayoutTest, ABreakStartsBelowEvenWhereTheWidthHoldsBeside) {
  auto* a = new Box({100, 50});
  auto* b = new Box({100, 50});
  auto* hidden = new Box({100, 80});
  auto* c = new Box({100, 50});
  layout->AddBlock(a, BlockRole::Fixed);
  layout->AddBlock(b, BlockRole::Fixed);
  layout->AddBreak();
  layout->AddBlock(hidden, BlockRole::Minor);
  layout->AddBlock(c, BlockRole::Fixed);
  hidden->hide();
  LayOut(1000, 400);
  EXPECT_EQ(b->pos(), QPoint(100, 0));
  // The break holds for the next block that shows.
  EXPECT_EQ(c->pos(), QPoint(0, 50));
  EXPECT_EQ(layout->sizeHint(), QSize(200, 100));
}

// Controls in a layout of their own stand together as one block, and go
// with the page (the layout's blocks leave it as they are deleted).
TEST_F(PageLayoutTest, ALayoutIsOneBlockAndGoesWithThePage) {
  auto* top = new Box({80, 30});
  auto* under = new Box({120, 40});
  auto* beside = new Box({100, 50});
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(top);
  column->addWidget(under);
  layout->AddBlock(column, BlockRole::Fixed);
  layout->AddBlock(beside, BlockRole::Fixed);
  LayOut(400, 300);
  EXPECT_EQ(top->pos(), QPoint(0, 0));
  EXPECT_EQ(under->pos(), QPoint(0, 30));
  EXPECT_EQ(beside->pos(), QPoint(120, 0));
  LayOut(200, 300);
  EXPECT_EQ(beside->pos(), QPoint(0, 70));
  page.reset();
}

TEST_F(PageLayoutTest, TheMainGridTakesTheRoomAndSmallBlocksKeepTheirSize) {
  CGridCtrl* minor = MakeGrid(4, 1);   // 160 x 100
  CGridCtrl* main = MakeGrid(8, 2);    // 260 x 180
  layout->AddBlock(minor, BlockRole::Minor);
  layout->AddBlock(main, BlockRole::Main);
  LayOut(800, 600);
  EXPECT_EQ(minor->geometry(), QRect(0, 0, 160, 100));
  // The main grid takes the width; it is never taller than its rows.
  EXPECT_EQ(main->geometry(), QRect(160, 0, 640, 180));
  // At its least width the page stands them one under the other; wide, it
  // needs the taller of their headings and a row.
  const int bar = main->GetScrollBarExtent();
  EXPECT_EQ(layout->minimumSize(), QSize(60 + bar, 2 * (40 + bar)));
  EXPECT_EQ(layout->LeastHeightForWidth(800), 40);
}

TEST_F(PageLayoutTest, SmallBlocksYieldOnlyBeforeTheMainGridFallsBelowFourRows) {
  // One under the other: buttons 30 high, a small grid of a heading and
  // nine rows, the main grid of a heading and 30 rows.
  auto* buttons = new Box({500, 30});
  const int row = 40;
  CGridCtrl* minor = MakeGrid(9, 4, row);   // 460 wide, 400 high
  CGridCtrl* main = MakeGrid(30, 4, row);   // 460 wide, 1240 high
  layout->AddBlock(buttons, BlockRole::Fixed);
  layout->AddBlock(minor, BlockRole::Minor);
  layout->AddBlock(main, BlockRole::Main);
  struct Case {
    int height, minor, main;
  };
  // 630 = buttons, the whole small grid and the main grid's heading and
  // four rows; below that the small grid scrolls itself, down to its
  // heading and a row; then the main grid goes below four rows.
  for (const Case& k : {Case{900, 400, 470}, Case{630, 400, 200}, Case{600, 370, 200}, Case{500, 270, 200}}) {
    LayOut(500, k.height);
    EXPECT_EQ(minor->height(), k.minor) << k.height;
    EXPECT_EQ(main->height(), k.main) << k.height;
    EXPECT_EQ(main->y(), 30 + k.minor) << k.height;
  }
  // In a page lower than 500 px the main grid shrinks to its heading and a
  // row first.
  LayOut(500, 450);
  EXPECT_EQ(minor->height(), 340);
  EXPECT_EQ(main->height(), 80);
  EXPECT_EQ(layout->LeastHeightForWidth(500), 30 + 80 + 80);
  EXPECT_EQ(layout->WholeHeightForWidth(500), 30 + 400 + 1240);
}

TEST_F(PageLayoutTest, AHiddenPictureGivesItsRoomBackToTheMainGrid) {
  auto* picture = new Box({200, 150}, {100, 75});
  CGridCtrl* main = MakeGrid(40, 6);   // 660 wide
  layout->AddBlock(picture, BlockRole::Minor);
  layout->AddBlock(main, BlockRole::Main);
  LayOut(700, 600);
  EXPECT_EQ(picture->geometry(), QRect(0, 0, 200, 150));
  EXPECT_EQ(main->geometry(), QRect(0, 150, 700, 450));
  picture->hide();
  LayOut(700, 600);
  EXPECT_EQ(main->geometry(), QRect(0, 0, 700, 600));
}

// The Setup tab's blocks: buttons, a status grid and the settings grid.
struct SideCase {
  const char* name;
  int rows, cols;
  bool beside;   // the settings grid beside the column of the others
};

class SideColumnTest : public PageLayoutTest, public ::testing::WithParamInterface<SideCase> {};

TEST_P(SideColumnTest, TheArrangementThatShowsMoreOfTheMainGridWins) {
  auto* buttons = new ControlRows;
  for (int i = 0; i < 3; ++i) buttons->Add(new Box({80, 30}));
  CGridCtrl* status = MakeGrid(7, 1);   // 160 x 160
  CGridCtrl* settings = MakeGrid(GetParam().rows, GetParam().cols);
  layout->AddBlock(buttons, BlockRole::Fixed);
  layout->AddBlock(status, BlockRole::Minor);
  layout->AddBlock(settings, BlockRole::Main);
  LayOut(800, 600);
  if (GetParam().beside) {
    EXPECT_EQ(settings->geometry(), QRect(160, 0, 640, 600));
    // The buttons one under another in the column, as wide as they are.
    EXPECT_EQ(buttons->geometry(), QRect(0, 0, 80, buttons->heightForWidth(160)));
    EXPECT_EQ(status->geometry(), QRect(0, buttons->height(), 160, 160));
  } else {
    EXPECT_EQ(settings->geometry(), QRect(0, 160, 800, std::min(440, kdw::HeightForAllRows(*settings, 800))));
    EXPECT_EQ(buttons->geometry(), QRect(0, 0, 252, 30));
    EXPECT_EQ(status->geometry(), QRect(252, 0, 160, 160));
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, SideColumnTest,
                         ::testing::Values(SideCase{"many_rows", 60, 6, true},
                                           SideCase{"many_columns", 12, 9, false},
                                           SideCase{"all_shown_either_way", 5, 5, false}),
                         [](const ::testing::TestParamInfo<SideCase>& param) { return std::string(param.param.name); });

TEST_F(PageLayoutTest, ASmallGridThatScrollsKeepsItsBarBesideItsColumns) {
  CGridCtrl* minor = MakeGrid(20, 1);   // 160 x 420
  CGridCtrl* main = MakeGrid(30, 2);
  layout->AddBlock(minor, BlockRole::Minor);
  layout->AddBlock(main, BlockRole::Main);
  LayOut(800, 300);
  EXPECT_EQ(minor->geometry(), QRect(0, 0, 160 + minor->GetScrollBarExtent(), 300));
  EXPECT_EQ(main->x(), minor->width());
}

TEST_F(PageLayoutTest, ATabWidgetIsMeasuredThroughItsPages) {
  auto* tabs = new QTabWidget;
  auto* inner = new QWidget;
  auto* innerLayout = new PageLayout(inner);
  CGridCtrl* grid = MakeGrid(30, 3);
  innerLayout->AddBlock(grid, BlockRole::Main);
  tabs->addTab(inner, "One");
  tabs->addTab(new QWidget, "Two");
  layout->AddBlock(tabs, BlockRole::Main);
  const int w = 600;
  const int least = layout->LeastHeightForWidth(w);
  const int whole = layout->WholeHeightForWidth(w);
  // The tab bar and the inner page's margins come on top of the grid's
  // heading and row; the grid's rows make the difference to the whole.
  EXPECT_GT(least, 40 + 16);
  EXPECT_EQ(whole - least, 31 * 20 - 40);
  // Every tab shows in the row.
  EXPECT_GE(layout->LeastWidth(), tabs->tabBar()->sizeHint().width());
  EXPECT_GE(layout->LeastWidth(), PageLayout::LeastWidthOf(inner));
}

TEST_F(PageLayoutTest, TheOpeningSizeIsWhatTheBlocksNeedUpToTheArea) {
  CGridCtrl* minor = MakeGrid(4, 1);   // 160 x 100
  CGridCtrl* main = MakeGrid(30, 5);   // 560 x 620
  layout->AddBlock(minor, BlockRole::Minor);
  layout->AddBlock(main, BlockRole::Main);
  EXPECT_EQ(layout->OpeningSize({2000, 2000}), QSize(720, 620));
  EXPECT_EQ(layout->OpeningSize({2000, 500}), QSize(720, 500));
  // Too narrow for both: one under the other, as wide as the wider.
  EXPECT_EQ(layout->OpeningSize({600, 2000}), QSize(560, 720));
}

TEST(ControlRowsTest, ControlsWrapIntoAsManyRowsAsTheWidthNeeds) {
  kdw::test::EnsureQApplication();
  ControlRows rows;
  std::vector<Box*> boxes;
  for (int i = 0; i < 3; ++i) {
    boxes.push_back(new Box({80, 30}));
    rows.Add(boxes.back());
  }
  EXPECT_EQ(rows.sizeHint(), QSize(252, 30));
  EXPECT_EQ(rows.minimumSizeHint(), QSize(80, 102));
  for (auto [width, height] : {std::pair{252, 30}, {251, 66}, {166, 66}, {165, 102}})
    EXPECT_EQ(rows.heightForWidth(width), height) << width;
  rows.resize(200, 66);
  rows.show();
  EXPECT_EQ(boxes[1]->pos(), QPoint(86, 0));
  EXPECT_EQ(boxes[2]->pos(), QPoint(0, 36));
  boxes[1]->hide();
  EXPECT_EQ(rows.heightForWidth(200), 30);
}

TEST(GridSizeHintsTest, WholeIsEveryRowAndColumnLeastIsHeadingsARowAndTheFixedColumns) {
  kdw::test::EnsureQApplication();
  std::unique_ptr<CGridCtrl> grid(MakeGrid(10, 5, 20, 50, 60));
  const int bar = grid->GetScrollBarExtent();
  EXPECT_EQ(grid->sizeHint(), QSize(60 + 250, 220));
  EXPECT_EQ(grid->minimumSizeHint(), QSize(60 + bar, 40 + bar));
  // A grid of one row and its fixed column only needs no bar.
  std::unique_ptr<CGridCtrl> small(MakeGrid(1, 0, 20, 50, 60));
  EXPECT_EQ(small->minimumSizeHint(), QSize(60, 40));
  EXPECT_EQ(small->sizeHint(), QSize(60, 40));
}

}  // namespace
