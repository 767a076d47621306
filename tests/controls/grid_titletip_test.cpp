// The title tip: shown over a cell whose text does not fit, at the cell with
// the padded text's width, in its colours; clicks and moves pass through.
#include "tests/controls/grid_test_util.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFontMetrics>
#include <QTimer>
#include <QWindow>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

using namespace kdw;
using gridtest::MakeGrid;

namespace {

// Records the mouse events a widget receives.
class MouseRecorder : public QObject {
 public:
  struct Event {
    QEvent::Type type;
    QPoint pos;
  };
  std::vector<Event> events;
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove:
        events.push_back({e->type(), static_cast<QMouseEvent*>(e)->position().toPoint()});
        break;
      default:
        break;
    }
    return false;
  }
  int Count(QEvent::Type t) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [t](const Event& e) { return e.type == t; }));
  }
};

const char* kLong = "This text is far too long for its cell";

class TitleTip : public ::testing::Test {
 protected:
  void SetUp() override {
    g = MakeGrid(300, 200, 4, 4, 1, 1);
    g->SetItemText(1, 1, kLong);
    g->SetItemText(2, 1, "ok");
    QApplication::setActiveWindow(g.get());
    g->setFocus();
    QApplication::processEvents();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
  }
  void Move(QPoint p) {
    QMouseEvent e(QEvent::MouseMove, p, g->viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(g->viewport(), &e);
  }
  CTitleTip& tip() { return g->GetTitleTip(); }
  std::unique_ptr<CGridCtrl> g;
};

TEST_F(TitleTip, ShownAtTheCellWithThePaddedTextWidth) {
  Move(QPoint(75, 30));
  ASSERT_TRUE(tip().IsVisible());
  QWidget* w = tip().Window();
  EXPECT_TRUE(w->windowFlags() & Qt::ToolTip);
  EXPECT_EQ(w->geometry().topLeft(), g->viewport()->mapToGlobal(QPoint(50, 20)));
  EXPECT_EQ(w->height(), 20);
  const QFontMetrics fm(g->GetFont());
  EXPECT_EQ(w->width(), fm.horizontalAdvance(QString(" ") + kLong + " "));
  EXPECT_EQ(tip().ShownText(), QString(" ") + kLong + " ");
  // The tip does not take the keyboard focus from the grid.
  EXPECT_EQ(QApplication::focusWidget(), g.get());

  // Moving within the cell keeps it; a move into a cell whose text fits
  // hides it and shows none.
  Move(QPoint(95, 35));
  EXPECT_TRUE(tip().IsVisible());
  Move(QPoint(75, 50));
  EXPECT_FALSE(tip().IsVisible());
}

TEST_F(TitleTip, NoTipWhenThePaddedTextFits) {
  Move(QPoint(75, 50));
  EXPECT_FALSE(tip().IsVisible());
  // Exactly at the limit: the padded text as wide as right - left fits.
  const QFontMetrics fm(g->GetFont());
  g->SetColumnWidth(1, fm.horizontalAdvance(QString(" ") + kLong + " ") + 1);
  Move(QPoint(75, 30));
  EXPECT_FALSE(tip().IsVisible());
  g->SetColumnWidth(1, fm.horizontalAdvance(QString(" ") + kLong + " "));
  Move(QPoint(75, 30));
  EXPECT_TRUE(tip().IsVisible());
}

TEST_F(TitleTip, ColoursDefaultToTheTipsOwnAndFollowTheGridsSetting) {
  auto backOf = [this] {
    QWidget* w = tip().Window();
    const QImage img = w->grab().toImage();
    return img.pixel(img.width() - 3, img.height() / 2);
  };
  Move(QPoint(75, 30));
  ASSERT_TRUE(tip().IsVisible());
  EXPECT_EQ(backOf(), QApplication::palette().color(QPalette::ToolTipBase).rgb());
  tip().Hide();

  g->SetTitleTipColours(RGB(255, 0, 0), RGB(0, 255, 0));
  Move(QPoint(75, 30));
  ASSERT_TRUE(tip().IsVisible());
  EXPECT_EQ(backOf(), qRgb(0, 255, 0));
  const QImage img = tip().Window()->grab().toImage();
  int red = 0;
  for (int y = 1; y < img.height() - 1; ++y)
    for (int x = 1; x < img.width() - 1; ++x) red += gridtest::Near(img.pixel(x, y), qRgb(255, 0, 0), 60);
  EXPECT_GT(red, 5);
}

TEST_F(TitleTip, ClicksPassThroughToTheGrid) {
  MouseRecorder rec;
  g->viewport()->installEventFilter(&rec);
  Move(QPoint(75, 30));
  ASSERT_TRUE(tip().IsVisible());
  QWidget* w = tip().Window();
  QMouseEvent press(QEvent::MouseButtonPress, QPoint(5, 6), w->mapToGlobal(QPoint(5, 6)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPoint(5, 6), w->mapToGlobal(QPoint(5, 6)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
  EXPECT_FALSE(tip().IsVisible());
  QApplication::processEvents();
  ASSERT_EQ(rec.Count(QEvent::MouseButtonPress), 1);
  EXPECT_EQ(rec.Count(QEvent::MouseButtonRelease), 1);
  const auto it = std::find_if(rec.events.begin(), rec.events.end(),
                               [](auto& e) { return e.type == QEvent::MouseButtonPress; });
  EXPECT_EQ(it->pos, QPoint(55, 26));

  // A quick second click through the tip arrives as a double click.
  Move(QPoint(60, 60));
  Move(QPoint(75, 30));
  ASSERT_TRUE(tip().IsVisible());
  QApplication::sendEvent(w, &press);
  QApplication::processEvents();
  EXPECT_EQ(rec.Count(QEvent::MouseButtonDblClick), 1);
}

namespace {

// A line edit above a 4 x 4 grid (one fixed row and column, cells 50 x 20)
// whose cell (row, 1) holds a text too long for it, so the tip shows there.
CGridCtrl* GridBelowLineEdit(QWidget& host, QLineEdit& other, int row) {
  other.setGeometry(0, 0, 100, 20);
  auto* grid = new CGridCtrl(&host);
  grid->setFrameShape(QFrame::NoFrame);
  grid->setGeometry(0, 30, 300, 200);
  grid->SetRowCount(4);
  grid->SetColumnCount(4);
  grid->SetFixedRowCount(1);
  grid->SetFixedColumnCount(1);
  for (int c = 0; c < 4; ++c) grid->SetColumnWidth(c, 50);
  for (int r = 0; r < 4; ++r) grid->SetRowHeight(r, 20);
  grid->SetItemText(row, 1, kLong);
  return grid;
}

}  // namespace

// A click on the tip acts as a click on the cell, also when the release
// reaches the grid straight (the tip hid at the press): the grid takes the
// keyboard focus and ends its selecting, so typing then edits the cell.
TEST(TitleTipClick, AClickThroughTheTipLetsTypingEditTheCell) {
  test::EnsureQApplication();
  QWidget host;
  auto* other = new QLineEdit(&host);
  CGridCtrl* grid = GridBelowLineEdit(host, *other, 1);
  host.show();
  QApplication::setActiveWindow(&host);
  other->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(other->hasFocus());

  QMouseEvent move(QEvent::MouseMove, QPoint(75, 30), grid->viewport()->mapToGlobal(QPoint(75, 30)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(grid->viewport(), &move);
  CTitleTip& tip = grid->GetTitleTip();
  ASSERT_TRUE(tip.IsVisible());
  QWidget* w = tip.Window();
  // As the window system delivers it: the press to the tip, which hides at
  // once; the release then comes to the window under the pointer.
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
  EXPECT_FALSE(tip.IsVisible());
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(55, 26));
  QApplication::processEvents();
  EXPECT_TRUE(grid->hasFocus());
  EXPECT_EQ(grid->GetFocusCell(), CellId(1, 1));

  QTest::keyClicks(QApplication::focusWidget(), "ab");
  ASSERT_TRUE(grid->GetCell(1, 1)->IsEditing());
  auto* editor = qobject_cast<QLineEdit*>(grid->GetCell(1, 1)->GetEditWnd());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "ab");
  EXPECT_EQ(other->text(), "");
}

// One click on the tip as the window system delivers it: press and release
// both to the window that took the press (the tip, hidden by then), or the
// release to the window under the pointer. The grid's click ends either way:
// typing "7" then opens the editor with "7".
TEST(TitleTipClick, OneClickThroughTheTipFromTheWindowSystemThenTypingEdits) {
  test::EnsureQApplication();
  for (bool releaseOnTip : {true, false}) {
    SCOPED_TRACE(releaseOnTip ? "release to the tip's window" : "release to the window underneath");
    QWidget host;
    host.setGeometry(100, 100, 320, 260);
    auto* other = new QLineEdit(&host);
    CGridCtrl* grid = GridBelowLineEdit(host, *other, 2);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QApplication::setActiveWindow(&host);
    other->setFocus();
    QApplication::processEvents();

    const QPoint at(75, 50);  // cell (2, 1)
    QTest::mouseMove(host.windowHandle(), grid->viewport()->mapTo(&host, at));
    QMouseEvent move(QEvent::MouseMove, at, grid->viewport()->mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &move);
    CTitleTip& tip = grid->GetTitleTip();
    ASSERT_TRUE(tip.IsVisible());
    QWindow* tipWindow = tip.Window()->windowHandle();
    ASSERT_NE(tipWindow, nullptr);
    const QPoint onTip = tip.Window()->mapFromGlobal(grid->viewport()->mapToGlobal(at));
    QTest::mousePress(tipWindow, Qt::LeftButton, Qt::NoModifier, onTip);
    EXPECT_FALSE(tip.IsVisible());
    if (releaseOnTip)
      QTest::mouseRelease(tipWindow, Qt::LeftButton, Qt::NoModifier, onTip);
    else
      QTest::mouseRelease(host.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          grid->viewport()->mapTo(&host, at));
    QApplication::processEvents();
    EXPECT_EQ(grid->GetMouseMode(), 0) << "the click has ended";
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(grid->GetFocusCell(), CellId(2, 1));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
    ASSERT_TRUE(grid->GetCell(2, 1)->IsEditing());
    auto* editor = qobject_cast<QLineEdit*>(grid->GetCell(2, 1)->GetEditWnd());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "7");
    EXPECT_EQ(other->text(), "");
  }
}

// A grid in an application-modal dialog, as exec() runs one: a click on the
// title tip, as the window system delivers it, is a click on the cell under
// it with every notice a direct click sends (focus cell, selection, the
// owner's click and the clicked signal). Also for a grid moved into the
// dialog after its tip first showed in another window.
TEST(TitleTipClick, InAModalDialogAClickOnTheTipIsTheCellsClick) {
  for (bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "grid moved into the dialog" : "grid made in the dialog");
    std::unique_ptr<CGridCtrl> made = MakeGrid(300, 200, 4, 4, 1, 1);
    CGridCtrl* grid = made.get();
    grid->SetItemText(2, 1, kLong);
    CTitleTip& tip = grid->GetTitleTip();
    const QPoint at(75, 50);  // cell (2, 1)
    if (moved) {
      QApplication::setActiveWindow(grid);
      grid->setFocus();
      QMouseEvent move(QEvent::MouseMove, at, grid->viewport()->mapToGlobal(at), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(grid->viewport(), &move);
      ASSERT_TRUE(tip.IsVisible());
      tip.Hide();
    }
    QDialog dialog;
    dialog.setGeometry(100, 100, 320, 220);
    grid->setParent(&dialog);
    made.release();
    grid->setGeometry(0, 0, 300, 200);
    grid->show();

    std::vector<GridNotify> notes;
    grid->SetNotifyHandler([&notes](const GridNotify& n) {
      notes.push_back(n);
      return 0L;
    });
    int clicked = 0;
    QObject::connect(grid, &CGridCtrl::clicked, [&clicked] { ++clicked; });
    auto drive = [&] {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
      QApplication::setActiveWindow(&dialog);
      grid->setFocus();
      QTest::mouseMove(dialog.windowHandle(), grid->viewport()->mapTo(&dialog, QPoint(75, 70)));
      QTest::mouseMove(dialog.windowHandle(), grid->viewport()->mapTo(&dialog, at));
      ASSERT_TRUE(tip.IsVisible());
      QWindow* tipWindow = tip.Window()->windowHandle();
      ASSERT_NE(tipWindow, nullptr);
      const QPoint onTip = tip.Window()->mapFromGlobal(grid->viewport()->mapToGlobal(at));
      QTest::mousePress(tipWindow, Qt::LeftButton, Qt::NoModifier, onTip);
      QTest::mouseRelease(tipWindow, Qt::LeftButton, Qt::NoModifier, onTip);
      QApplication::processEvents();
      EXPECT_FALSE(tip.IsVisible());
      EXPECT_EQ(grid->GetMouseMode(), 0) << "the click has ended";
      EXPECT_EQ(grid->GetFocusCell(), CellId(2, 1));
      EXPECT_TRUE(grid->IsCellSelected(2, 1));
      const auto click = std::find_if(notes.begin(), notes.end(),
                                      [](const GridNotify& n) { return n.hdr.code == GVN_CLICK; });
      ASSERT_NE(click, notes.end());
      EXPECT_EQ(CellId(click->iRow, click->iColumn), CellId(2, 1));
      EXPECT_EQ(clicked, 1);
    };
    QTimer::singleShot(0, &dialog, [&] {
      drive();
      dialog.accept();
    });
    dialog.exec();
  }
}

TEST_F(TitleTip, AMoveOutOfTheHoverAreaHidesTheTipAndReachesTheGrid) {
  MouseRecorder rec;
  g->viewport()->installEventFilter(&rec);
  Move(QPoint(75, 30));
  ASSERT_TRUE(tip().IsVisible());
  QWidget* w = tip().Window();
  // Within the cell's rectangle (the hover area): the tip stays.
  QMouseEvent inside(QEvent::MouseMove, QPoint(40, 10), w->mapToGlobal(QPoint(40, 10)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &inside);
  EXPECT_TRUE(tip().IsVisible());
  // Over the tip but right of the cell (x 100 of the grid).
  const int moves = rec.Count(QEvent::MouseMove);
  QMouseEvent outside(QEvent::MouseMove, QPoint(70, 10), w->mapToGlobal(QPoint(70, 10)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &outside);
  EXPECT_FALSE(tip().IsVisible());
  QApplication::processEvents();
  ASSERT_EQ(rec.Count(QEvent::MouseMove), moves + 1);
  EXPECT_EQ(rec.events.back().pos, QPoint(120, 30));
}

TEST_F(TitleTip, WheelOnTheTipScrollsTheGridAndLeavingHidesIt) {
  g->SetRowCount(40);
  for (int r = 0; r < 40; ++r) g->SetRowHeight(r, 20);
  g->SetItemText(1, 1, kLong);
  Move(QPoint(75, 30));
  ASSERT_TRUE(tip().IsVisible());
  QWidget* w = tip().Window();
  QWheelEvent wheel(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &wheel);
  EXPECT_FALSE(tip().IsVisible());
  EXPECT_GT(g->GetScrollPos(CGridCtrl::SB_VERT), 0);

  g->OnVScroll(CGridCtrl::SB_TOP);
  Move(QPoint(60, 60));
  Move(QPoint(75, 30));
  ASSERT_TRUE(tip().IsVisible());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(w, &leave);
  EXPECT_FALSE(tip().IsVisible());
}

TEST_F(TitleTip, ScrollingHidesTheTip) {
  g->SetRowCount(40);
  for (int r = 0; r < 40; ++r) g->SetRowHeight(r, 20);
  Move(QPoint(75, 30));
  ASSERT_TRUE(tip().IsVisible());
  g->OnVScroll(CGridCtrl::SB_LINEDOWN);
  EXPECT_FALSE(tip().IsVisible());
}

TEST(MemDC, APaintOfAClipBoxLandsAtItsOwnPlace) {
  test::EnsureQApplication();
  QImage target(100, 80, QImage::Format_RGB32);
  target.fill(Qt::white);
  {
    QPainter p(&target);
    CMemDCA mem(&p, QRect(30, 20, 40, 30), Qt::blue);
    // Drawn in the target's own coordinates.
    mem.Painter()->fillRect(QRect(35, 25, 5, 5), Qt::red);
    EXPECT_EQ(target.pixel(36, 26), qRgb(255, 255, 255));  // not yet copied
  }
  EXPECT_EQ(target.pixel(36, 26), qRgb(255, 0, 0));
  EXPECT_EQ(target.pixel(30, 20), qRgb(0, 0, 255));
  EXPECT_EQ(target.pixel(69, 49), qRgb(0, 0, 255));
  EXPECT_EQ(target.pixel(70, 50), qRgb(255, 255, 255));
  EXPECT_EQ(target.pixel(29, 20), qRgb(255, 255, 255));
}

}  // namespace

namespace {

TEST_F(TitleTip, LosingTheProgramsFocusHidesTheTip) {
  Move(QPoint(75, 30));
  ASSERT_TRUE(tip().IsVisible());
  g->clearFocus();
  QApplication::setActiveWindow(nullptr);
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  QEvent any(QEvent::User);
  QApplication::sendEvent(tip().Window(), &any);
  EXPECT_FALSE(tip().IsVisible());
  // And no tip comes while the program has no focus.
  Move(QPoint(60, 60));
  Move(QPoint(75, 30));
  EXPECT_FALSE(tip().IsVisible());
}

}  // namespace
