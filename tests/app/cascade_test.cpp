// Window > Cascade: every page's title stays readable, every page keeps its
// size (or what the area allows), and a maximised page is restored first.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/child_frame.h"
#include "app/window_manager_dialog.h"
#include "tests/support/page_fixture.h"
#include "tests/support/qt_app.h"

namespace {

// The frames of `area` from the bottom of the stack to the top.
QList<QMdiSubWindow*> Stack(QMdiArea* area) { return area->subWindowList(QMdiArea::StackingOrder); }

// Each frame's title text, in the area's coordinates, is covered by no frame
// above it; and the whole title shows (the frame is wide enough for it).
void ExpectEveryTitleReadable(QMdiArea* area) {
  const QList<QMdiSubWindow*> stack = Stack(area);
  const QFontMetricsF fm(QApplication::font("QMdiSubWindowTitleBar"));
  for (int i = 0; i < stack.size(); ++i) {
    const QMdiSubWindow* f = stack[i];
    const QRect text = ChildFrameTitleTextRect(f).translated(f->pos());
    EXPECT_EQ(text.width(), int(std::ceil(fm.horizontalAdvance(f->windowTitle())))) << f->windowTitle().toStdString();
    for (int j = i + 1; j < stack.size(); ++j)
      EXPECT_FALSE(stack[j]->geometry().intersects(text))
          << f->windowTitle().toStdString() << " under " << stack[j]->windowTitle().toStdString();
  }
}

struct Area {
  std::unique_ptr<QMdiArea> area;
  QList<CChildFrame*> frames;
};

// An MDI area whose visible part is `size`, with `count` frames of the
// opener's size and titles of a few lengths.
Area MakeArea(QSize size, int count) {
  Area a;
  a.area = std::make_unique<QMdiArea>();
  a.area->setFrameShape(QFrame::NoFrame);
  a.area->resize(size);
  a.area->show();
  ChildFrameWidth = 700;
  ChildFrameHeight = 550;
  for (int i = 0; i < count; ++i) {
    ChildFrameTitle = i % 3 == 0 ? QString("Meter %1_Historical Trend").arg(i + 1)
                                 : i % 3 == 1 ? QString("Relay %1_Setup").arg(i + 1)
                                              : QString("7460 Feeders %1_Status All").arg(i + 1);
    auto* f = new CChildFrame;
    f->setWidget(new QLabel("page"));
    a.area->addSubWindow(f);
    f->show();
    f->ApplyFrameSize();
    a.frames << f;
  }
  QCoreApplication::processEvents();
  return a;
}

class Cascade : public ::testing::Test {
 protected:
  void SetUp() override { kdw::test::EnsureQApplication(); }
  void TearDown() override {
    ChildFrameWidth = ChildFrameHeight = 0;
    ChildFrameTitle.clear();
  }
};

// For 1 to 20 pages in areas from small to large: every title readable,
// every frame inside the area. The frames keep the size they open with
// (three quarters of an area too small for it) while their title bars fit
// one below the other at that size, and never get below half the area.
TEST_F(Cascade, EveryTitleStaysReadableAndEveryPageKeepsItsSize) {
  const QList<QSize> sizes{{700, 550}, {850, 600}, {1000, 700}, {1200, 800}, {1600, 1000}};
  for (QSize size : sizes) {
    for (int count = 1; count <= 20; ++count) {
      SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << ", " << count << " pages");
      Area a = MakeArea(size, count);
      ASSERT_EQ(a.area->viewport()->size(), size);
      // A maximised page, or another page than the last one active.
      if (count % 4 == 0) a.frames[count / 2]->showMaximized();
      if (count % 4 == 2) a.area->setActiveSubWindow(a.frames[0]);
      CascadeChildFrames(a.area.get());
      QCoreApplication::processEvents();

      const QRect visible(QPoint(0, 0), size);
      QSize least(700, 550);
      if (least.width() > size.width()) least.setWidth(size.width() * 3 / 4);
      if (least.height() > size.height()) least.setHeight(size.height() * 3 / 4);
      // One title bar and the frame's edge from one frame to the next.
      const QStyle* style = a.frames[0]->style();
      const int step = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, a.frames[0]) +
                       style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, a.frames[0]);
      const bool oneColumnHoldsThem = (count - 1) * step + least.height() <= size.height();
      for (CChildFrame* f : a.frames) {
        EXPECT_FALSE(f->isMaximized());
        EXPECT_TRUE(visible.contains(f->geometry())) << f->windowTitle().toStdString();
        EXPECT_GE(f->width(), std::min(least.width(), size.width() / 2));
        EXPECT_GE(f->height(), std::min(least.height(), size.height() / 2));
        if (oneColumnHoldsThem) {
          EXPECT_GE(f->width(), least.width());
          EXPECT_GE(f->height(), least.height());
        }
      }
      ExpectEveryTitleReadable(a.area.get());
      EXPECT_EQ(a.area->activeSubWindow(), a.frames.last());
      EXPECT_EQ(Stack(a.area.get()).last(), a.frames.last());
    }
  }
}

// The title bar shows its text from the left, where the cascade keeps it in
// view: the text's pixels lie in ChildFrameTitleTextRect.
TEST_F(Cascade, TheTitleTextStandsAtTheLeftOfTheTitleBar) {
  Area a = MakeArea({1000, 700}, 1);
  CChildFrame* f = a.frames[0];
  f->resize(600, 300);
  a.area->setActiveSubWindow(f);
  QCoreApplication::processEvents();
  const QImage img = f->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect text = ChildFrameTitleTextRect(f);
  ASSERT_GT(text.width(), 20);
  EXPECT_LT(text.left(), 40);
  const QColor ink = f->palette().color(QPalette::Active, QPalette::HighlightedText);
  // The label part of the title bar: between the icon and the buttons.
  const int labelRight = f->width() - 3 * text.height();
  int inside = 0, outside = 0;
  for (int y = text.top(); y <= text.bottom(); ++y)
    for (int x = text.left() - 2; x < labelRight; ++x) {
      const QColor c = img.pixelColor(x, y);
      if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) > 60)
        continue;
      (text.adjusted(-1, 0, 1, 0).contains(x, y) ? inside : outside) += 1;
    }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
}

class CascadePages : public kdw::test::PageFixture {};

// 8 pages in a main window of 1200 x 800, one of them
// maximised. Cascade restores it and shows every title, each page at the
// size it opened with.
TEST_F(CascadePages, EightPagesWithOneMaximisedInASmallMainWindow) {
  frame->resize(1200, 800);
  QCoreApplication::processEvents();
  QList<CChildFrame*> frames;
  for (int i = 0; i < 8; ++i) {
    SetDevice(i, i % 2 ? 0 : 2);
    ASSERT_NE(Open<CDevicePage>(i % 2 ? 3 : 31, i), nullptr);
    frames << frame->ActiveChild();
  }
  frames[3]->showMaximized();
  frame->MdiArea()->setActiveSubWindow(frames[5]);
  QCoreApplication::processEvents();
  ASSERT_TRUE(frames[5]->isMaximized());  // the area stays in its maximised mode

  QAction* cascade = kdw::test::WindowMenuItem(frame.get(), "&Cascade");
  ASSERT_NE(cascade, nullptr);
  cascade->trigger();
  QCoreApplication::processEvents();
  const QRect area = frame->MdiArea()->viewport()->rect();
  for (CChildFrame* f : frames) {
    EXPECT_FALSE(f->isMaximized());
    EXPECT_TRUE(area.contains(f->geometry()));
    EXPECT_GE(f->width(), 700);
    EXPECT_GE(f->height(), 550);
  }
  EXPECT_EQ(frame->ActiveChild(), frames.last());
  ExpectEveryTitleReadable(frame->MdiArea());
  // A second Cascade changes nothing.
  QList<QRect> before;
  for (CChildFrame* f : frames) before << f->geometry();
  cascade->trigger();
  QCoreApplication::processEvents();
  for (int i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i]->geometry(), before[i]) << i;
}

}  // namespace

namespace {

// The Windows dialog opens as wide as its longest page title and shows every
// button whole, whatever the titles.
TEST(WindowsDialogTest, OpensAsWideAsTheLongestTitle) {
  kdw::test::EnsureQApplication();
  QMdiArea area;
  area.resize(1000, 700);
  const QString longTitle = QStringLiteral("A device with a rather long name_Historical Trend of every feeder");
  for (const QString& title : {QStringLiteral("KDW7460_Status All"), longTitle}) {
    auto* page = new QWidget;
    page->setWindowTitle(title);
    area.addSubWindow(page)->show();
  }
  CWindowsManagerDialog dialog(&area);
  dialog.show();
  QCoreApplication::processEvents();
  QListWidget* list = dialog.List();
  ASSERT_EQ(list->count(), 2);
  EXPECT_GE(list->viewport()->width(), list->fontMetrics().horizontalAdvance(longTitle));
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
  for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
    EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    EXPECT_TRUE(dialog.rect().contains(b->geometry())) << b->text().toStdString();
  }
}

}  // namespace
