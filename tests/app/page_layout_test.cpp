// Every page kind inside its child frame: reachable controls at the size a
// page opens with and in a small frame, grids that show their columns, and
// the Window menu's Cascade.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

#include "app/doc_templates.h"
#include "controls/widgets/button_qz.h"
#include "controls/widgets/caption_bitmap.h"
#include "controls/widgets/page_layout.h"
#include "controls/widgets/text_field.h"
#include "tests/support/grid_fit.h"
#include "tests/support/page_fixture.h"

namespace {

// The device type a page kind is opened for: the relay pages (0 to 15) on an
// 8600, the 7240's pages on a 7240, the 7472's on a 7472, the rest on a 7460.
int DeviceTypeOf(int viewType) {
  if (viewType <= 15) return 0;
  if ((viewType >= 24 && viewType <= 29) || viewType == 43) return 3;
  if (viewType == 41 || viewType == 42) return 4;
  return 2;
}

bool IsWholeControl(const QWidget* w) {
  return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
         qobject_cast<const QTabBar*>(w) || qobject_cast<const QLabel*>(w) ||
         qobject_cast<const QLineEdit*>(w);
}

// Every control the page shows now.
void CollectControls(QWidget* page, QWidget* parent, QList<QWidget*>& out) {
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow() || !w->isVisibleTo(page)) continue;
    // The empty bar of a tab control without tabs has no size.
    if (auto* bar = qobject_cast<QTabBar*>(w); bar && bar->count() == 0) continue;
    out << w;
    if (!IsWholeControl(w)) CollectControls(page, w, out);
  }
}

// Shows every tab of every tab control of the page in turn (a tab page is
// laid out when it shows) and hands the controls shown to check.
template <class Check>
void ForEveryTab(QWidget* page, Check check) {
  QList<std::pair<QTabWidget*, int>> tabs;
  for (QTabWidget* t : page->findChildren<QTabWidget*>())
    for (int i = 0; i < t->count(); ++i) tabs.append({t, i});
  if (tabs.isEmpty()) tabs.append({nullptr, 0});
  for (auto [t, i] : tabs) {
    if (t) t->setCurrentIndex(i);
    QCoreApplication::processEvents();
    SCOPED_TRACE(t ? t->tabText(i).toStdString() : std::string("no tabs"));
    QList<QWidget*> controls;
    CollectControls(page, page, controls);
    check(controls);
  }
}

std::string Describe(const QWidget* w) {
  QString text = QString::fromLatin1(w->metaObject()->className());
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) text += " \"" + b->text() + "\"";
  if (auto* l = qobject_cast<const QLabel*>(w)) text += " \"" + l->text() + "\"";
  QRect r = w->geometry();
  return (text + QString(" at %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())).toStdString();
}

class PageLayoutTest : public kdw::test::PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    frame->resize(1400, 1000);
    QCoreApplication::processEvents();
    Frame().AccessLevel = 1;   // the factory sheets
  }

  // Opens every page kind and runs check on each page in its frame.
  template <class Check>
  void ForEveryPageKind(QSize frameSize, Check check) {
    for (int i = 0; i < DocTemplateCount(); ++i) {
      const int viewType = DocTemplateAt(i).viewType;
      SCOPED_TRACE(testing::Message() << "page kind " << viewType << " "
                                      << DocTemplateAt(i).pageClass << " in " << frameSize.width()
                                      << " x " << frameSize.height());
      // The 7240's Status All sheet in the Simple view mode has its seventh tab.
      SetDevice(0, DeviceTypeOf(viewType), viewType == 25 ? 1 : 0);
      CDevicePage* page = Open<CDevicePage>(viewType, 0);
      ASSERT_NE(page, nullptr);
      CChildFrame* child = frame->ActiveChild();
      child->resize(frameSize);
      QCoreApplication::processEvents();
      check(child, page);
      Close(page);
    }
  }
};

// At the size a page opens with and in a small frame every control lies
// inside its parent and so inside the page, and the page is the scroller's
// content: what the frame does not show is reached by scrolling.
TEST_F(PageLayoutTest, EveryControlOfEveryPageIsReachable) {
  for (QSize size : {QSize(700, 550), QSize(400, 300)}) {
    ForEveryPageKind(size, [&](CChildFrame* child, CDevicePage* page) {
      auto* scroller = qobject_cast<QScrollArea*>(child->widget());
      ASSERT_NE(scroller, nullptr);
      ASSERT_EQ(scroller->widget(), page);
      const QSize viewport = scroller->viewport()->size();
      // Every page's layout places its blocks: the page fills the view,
      // and is larger only where its blocks need more than it shows.
      ASSERT_NE(page->Layout(), nullptr);
      EXPECT_GE(page->width(), viewport.width());
      EXPECT_GE(page->height(), viewport.height());
      if (page->width() > viewport.width()) {
        EXPECT_GT(page->Layout()->LeastWidth(), viewport.width());
      }
      if (page->height() > viewport.height()) {
        EXPECT_GT(page->Layout()->LeastHeightForWidth(page->width()), viewport.height());
      }
      // The scroll range covers the whole page.
      EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), std::max(0, page->width() - viewport.width()));
      EXPECT_EQ(scroller->verticalScrollBar()->maximum(), std::max(0, page->height() - viewport.height()));

      ForEveryTab(page, [&](const QList<QWidget*>& controls) {
        for (QWidget* w : controls) {
          // Every tab shows in the row where the view holds the row; in a
          // narrower view the tabs scroll behind the row's arrows, which
          // stand in view, and the page does not scroll sideways for them.
          if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            const int row = tabs->tabBar()->sizeHint().width() + (tabs->width() - tabs->tabBar()->width());
            if (row <= viewport.width() - 2 * 8) {
              EXPECT_LE(tabs->tabBar()->sizeHint().width(), tabs->tabBar()->width()) << Describe(tabs);
            } else if (tabs->tabBar()->sizeHint().width() > tabs->tabBar()->width()) {
              const QRect bar(tabs->tabBar()->mapTo(scroller->viewport(), QPoint(0, 0)), tabs->tabBar()->size());
              EXPECT_LE(bar.right(), viewport.width() + scroller->horizontalScrollBar()->maximum())
                  << Describe(tabs) << ": its row's arrows beyond the page";
              EXPECT_TRUE(tabs->tabBar()->usesScrollButtons()) << Describe(tabs);
            }
            // Every tab as wide as it asks to be, behind the arrows or not:
            // none squeezed, no caption cut.
            const QTabBar* bar = tabs->tabBar();
            int tabsWidth = 0;
            for (int i = 0; i < bar->count(); ++i) tabsWidth += bar->tabRect(i).width();
            EXPECT_GE(tabsWidth, bar->sizeHint().width()) << Describe(tabs) << ": its tabs squeezed";
          }
          const QRect inParent(QPoint(0, 0), w->parentWidget()->size());
          EXPECT_TRUE(inParent.contains(w->geometry()))
              << Describe(w) << " outside its parent " << Describe(w->parentWidget());
        }
      });
    });
  }
}

// At the default size no grid is squeezed to a strip (it shows its heading
// row and a row of values, or all of its rows), and no grid whose columns
// fit its width has its last column under its own vertical scroll bar.
TEST_F(PageLayoutTest, GridsShowTheirRowsAndColumnsAtTheDefaultSize) {
  ForEveryPageKind(QSize(700, 550), [&](CChildFrame*, CDevicePage* page) {
    ForEveryTab(page, [&](const QList<QWidget*>& controls) {
      for (QWidget* w : controls) {
        auto* grid = qobject_cast<CGridCtrl*>(w);
        if (!grid || grid->GetRowCount() == 0 || grid->GetColumnCount() == 0) continue;
        const int rows = std::min(grid->GetRowCount(), 2);
        int needed = 0;
        for (int r = 0; r < rows; ++r) needed += grid->GetRowHeight(r);
        EXPECT_GE(grid->viewport()->height(), std::min(needed, grid->GetVirtualHeight()))
            << Describe(grid) << " squeezed";
        const int columns = grid->GetVirtualWidth();
        if (columns <= grid->width() - 2 * grid->frameWidth()) {
          EXPECT_LE(columns, grid->viewport()->width())
              << Describe(grid) << ": columns of " << columns << " px under the scroll bar";
        }
      }
    });
  });
}

// Every picture button's caption is drawn at a readable size, and at the
// same size as the other picture buttons of its row.
TEST_F(PageLayoutTest, PictureButtonCaptionsAreReadableAndAlikeAlongARow) {
  const int dialog = QFontInfo(QApplication::font()).pixelSize();
  ForEveryPageKind(QSize(700, 550), [&](CChildFrame*, CDevicePage* page) {
    ForEveryTab(page, [&](const QList<QWidget*>& controls) {
      std::map<std::pair<QWidget*, int>, std::vector<std::pair<QString, int>>> rows;
      for (QWidget* w : controls) {
        auto* b = qobject_cast<CButtonQZ*>(w);
        if (!b || b->accessibleName().isEmpty()) continue;
        const QVariant drawn = b->property(kdw::kCaptionPixelsProperty);
        const int px = drawn.isValid() ? drawn.toInt() : kdw::CaptionPixelSize(b->accessibleName(), b->size());
        EXPECT_GE(px, std::min(dialog, 9)) << Describe(b) << " " << b->accessibleName().toStdString();
        rows[{b->parentWidget(), b->y()}].push_back({b->accessibleName(), px});
      }
      for (const auto& [row, captions] : rows)
        for (const auto& [caption, px] : captions)
          EXPECT_EQ(px, captions.front().second)
              << caption.toStdString() << " beside " << captions.front().first.toStdString();
    });
  });
}

// At the default size no grid cuts a cell's text: every text fits its
// column with the cell's margins, a text that wraps at blanks fits its row.
TEST_F(PageLayoutTest, GridTextsFitTheirCellsAtTheDefaultSize) {
  ForEveryPageKind(QSize(700, 550), [&](CChildFrame*, CDevicePage* page) {
    ForEveryTab(page, [&](const QList<QWidget*>& controls) {
      for (QWidget* w : controls) {
        auto* grid = qobject_cast<CGridCtrl*>(w);
        if (!grid) continue;
        for (int r = 0; r < grid->GetRowCount(); ++r)
          for (int c = 0; c < grid->GetColumnCount(); ++c) {
            const CGridCellBase* cell = grid->GetCell(r, c);
            if (!cell || cell->GetText().isEmpty() || grid->GetColumnWidth(c) == 0) continue;
            const QString text = cell->GetText();
            const std::uint32_t format = cell->GetFormat();
            if ((format & kdw::DT_WORDBREAK) && !(format & kdw::DT_SINGLELINE)) {
              const QFontMetrics fm(cell->GetFontObject() ? *cell->GetFontObject() : grid->font());
              const int inner = grid->GetColumnWidth(c) - 2 * int(cell->GetMargin());
              const QRect wrapped = fm.boundingRect(QRect(0, 0, inner, 0), Qt::TextWordWrap, text);
              EXPECT_LE(wrapped.width(), inner) << Describe(grid) << " " << text.toStdString();
              EXPECT_LE(wrapped.height(), grid->GetRowHeight(r)) << Describe(grid) << " " << text.toStdString();
            } else {
              EXPECT_LE(cell->GetTextExtent(text, nullptr).width(), grid->GetColumnWidth(c))
                  << Describe(grid) << " " << text.toStdString();
            }
          }
      }
    });
  });
}

// A page that scrolls sideways in its frame shows no grid with a sideways
// scroll bar of its own below it: one horizontal bar, never two stacked.
TEST_F(PageLayoutTest, OneHorizontalScrollBarAtTheDefaultSize) {
  ForEveryPageKind(QSize(700, 550), [&](CChildFrame* child, CDevicePage* page) {
    auto* scroller = qobject_cast<QScrollArea*>(child->widget());
    ASSERT_NE(scroller, nullptr);
    ForEveryTab(page, [&](const QList<QWidget*>& controls) {
      QCoreApplication::processEvents();
      if (scroller->horizontalScrollBar()->maximum() == 0) return;
      for (QWidget* w : controls) {
        auto* grid = qobject_cast<CGridCtrl*>(w);
        if (!grid) continue;
        EXPECT_FALSE(grid->horizontalScrollBar()->isVisible())
            << Describe(grid) << " scrolls sideways (columns of " << grid->GetVirtualWidth() << " px in "
            << grid->viewport()->width() << ") in a page that scrolls sideways by "
            << scroller->horizontalScrollBar()->maximum() << " px";
      }
    });
  });
}

// A label's text keeps clear of the controls beside it.
TEST_F(PageLayoutTest, LabelsKeepClearOfTheirNeighbours) {
  ForEveryPageKind(QSize(700, 550), [&](CChildFrame*, CDevicePage* page) {
    ForEveryTab(page, [&](const QList<QWidget*>& controls) {
      for (QWidget* w : controls) {
        auto* label = qobject_cast<QLabel*>(w);
        if (!label || label->text().isEmpty() || label->wordWrap()) continue;
        const QRect text = label->contentsRect().isEmpty()
                               ? QRect()
                               : QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                                     label->fontMetrics().size(Qt::TextSingleLine, label->text()),
                                                     label->contentsRect());
        const QRect inParent = text.translated(label->pos()).adjusted(-2, 0, 2, 0);
        for (QWidget* other : controls) {
          if (other == label || other->parentWidget() != label->parentWidget() ||
              qobject_cast<QGroupBox*>(other) || qobject_cast<QTabWidget*>(other))
            continue;
          EXPECT_FALSE(inParent.intersects(other->geometry()))
              << Describe(label) << " touches " << Describe(other);
        }
      }
    });
  });
}

// Every page kind the device tree opens, with every device model it opens
// it for (the 7240's Status All sheet in both of its view modes).
struct PageKind {
  int viewType;
  int deviceType;
  int viewMode;
};

std::vector<PageKind> EveryPageKindTheTreeOpens() {
  const std::vector<std::pair<int, std::vector<int>>> kinds = {
      {0, {0, 1}},  {3, {0, 1}},  {6, {0, 1}},  {10, {0, 1}}, {13, {0, 1}}, {16, {2, 4}},
      {17, {2}},    {42, {4}},    {31, {2}},    {41, {4}},    {22, {2, 4}}, {37, {2, 4}},
      {24, {3}},    {25, {3}},    {27, {3}},    {29, {3}},    {43, {3}},    {49, {0, 1, 2, 3, 4}}};
  std::vector<PageKind> out;
  for (const auto& [viewType, types] : kinds)
    for (int type : types) {
      out.push_back({viewType, type, 0});
      if (viewType == 25) out.push_back({viewType, type, 1});
    }
  return out;
}

// A grid cell that shows a number (maybe with its unit after it): its text
// starts with a digit, or a sign and a digit.
bool IsNumberText(const QString& text) {
  const QString t = text.trimmed();
  const int first = t.startsWith('-') || t.startsWith('+') ? 1 : 0;
  return t.size() > first && t[first].isDigit();
}

// Runs every timer of the page and of its tab pages once.
void FireEveryTimer(QWidget* page) {
  for (QTimer* t : page->findChildren<QTimer*>()) QMetaObject::invokeMethod(t, "timeout");
  QCoreApplication::processEvents();
}

// The text a line edit (or the edit of a spin box) shows.
const QLineEdit* EditOf(const QWidget* w) {
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e;
  if (auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) return spin->findChild<QLineEdit*>();
  return nullptr;
}

// Every value field shows the widest value it can get whole, on every page
// kind the tree opens, for every device model, on every tab: the register
// image holds the ends of every register's range (all bits set, then only
// the sign bit, which give the longest unsigned, signed and 32-bit numbers),
// every reply flag is up so that the settings pages render what they read,
// and every timer has run. Then every line edit and spin box shows its text
// within its room (a line edit scrolls a longer text so that its first
// characters go without a sign), every label's text fits the label, and
// every grid cell showing a number fits its column.
TEST_F(PageLayoutTest, EveryValueFieldShowsItsWidestValueWhole) {
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(dir.path().string()));   // the trend views' files
  for (const PageKind& kind : EveryPageKindTheTreeOpens()) {
    for (uint16_t fill : {uint16_t(0xFFFF), uint16_t(0x8000)}) {
      SCOPED_TRACE(testing::Message() << "page kind " << kind.viewType << " on device type " << kind.deviceType
                                      << " view mode " << kind.viewMode << ", registers 0x" << std::hex << fill);
      SetDevice(0, kind.deviceType, kind.viewMode);
      RegisterImage& image = Image(0);
      for (int r = 0; r < kRegisterCount; ++r) image.Set(r, fill);
      CDevicePage* page = Open<CDevicePage>(kind.viewType, 0);
      ASSERT_NE(page, nullptr);
      frame->ActiveChild()->resize(700, 550);
      for (int tag = 0; tag < kReplyFlagCount; ++tag) SetReplyFlag(0, tag, 3);
      FireEveryTimer(page);
      ForEveryTab(page, [&](const QList<QWidget*>& controls) {
        for (QWidget* w : controls) {
          if (auto* dates = qobject_cast<QDateTimeEdit*>(w); dates && dates->displayedSections() & QDateTimeEdit::DateSections_Mask) {
            // A date picker shows every day of a year whole, the longest
            // weekday and month names included.
            const QLineEdit* edit = EditOf(w);
            ASSERT_NE(edit, nullptr);
            for (QDate d(2026, 1, 1); d.year() == 2026; d = d.addDays(1)) {
              const QString text = dates->locale().toString(QDateTime(d, dates->time()), dates->displayFormat());
              EXPECT_TRUE(kdw::LineEditShowsWhole(*edit, text)) << Describe(w) << " cuts \"" << text.toStdString() << "\"";
            }
          } else if (const QLineEdit* edit = EditOf(w)) {
            EXPECT_TRUE(kdw::LineEditShowsWhole(*edit, edit->text()))
                << Describe(w) << " cuts \"" << edit->text().toStdString() << "\" ("
                << edit->fontMetrics().horizontalAdvance(edit->text()) << " px in "
                << kdw::LineEditTextRoom(*edit) << ")";
          } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText) continue;
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                << Describe(label) << " cuts its text";
          } else if (auto* grid = qobject_cast<CGridCtrl*>(w)) {
            for (int r = 0; r < grid->GetRowCount(); ++r)
              for (int c = 0; c < grid->GetColumnCount(); ++c) {
                const CGridCellBase* cell = grid->GetCell(r, c);
                if (!cell || !IsNumberText(cell->GetText()) || grid->GetColumnWidth(c) == 0) continue;
                EXPECT_LE(cell->GetTextExtent(cell->GetText(), nullptr).width(), grid->GetColumnWidth(c))
                    << Describe(grid) << " row " << r << " column " << c << " cuts \""
                    << cell->GetText().toStdString() << "\"";
              }
          }
        }
      });
      Close(page);
    }
  }
  QDir::setCurrent(cwd);
}

// Window > Cascade keeps every page usable: at least the size a page opens
// with (or the whole area when that is smaller), all inside the area, each
// one title bar from the one before unless the cascade starts again.
TEST_F(PageLayoutTest, CascadeKeepsEveryPageAtItsSizeInsideTheArea) {
  for (int count : {3, 10}) {
    SCOPED_TRACE(count);
    SetDevice(0, 0);
    QList<CChildFrame*> frames;
    for (int i = 0; i < count; ++i) {
      SetDevice(i, 0);
      ASSERT_NE(Open<CDevicePage>(i % 2 ? 0 : 13, i), nullptr);
      frames << frame->ActiveChild();
    }
    frames.first()->resize(300, 200);   // a page the operator made small
    QAction* cascade = kdw::test::WindowMenuItem(frame.get(), "&Cascade");
    ASSERT_NE(cascade, nullptr);
    cascade->trigger();
    QCoreApplication::processEvents();
    const QRect area = frame->MdiArea()->viewport()->rect();
    const QSize least = QSize(700, 550).boundedTo(area.size());
    for (int i = 0; i < count; ++i) {
      EXPECT_GE(frames[i]->width(), least.width()) << i;
      EXPECT_GE(frames[i]->height(), least.height()) << i;
      EXPECT_TRUE(area.contains(frames[i]->geometry())) << i;
      if (i > 0 && frames[i]->pos() != QPoint(0, 0)) {
        const QPoint step = frames[i]->pos() - frames[i - 1]->pos();
        EXPECT_GT(step.x(), 0) << i;
        EXPECT_EQ(step.x(), step.y()) << i;
      }
    }
    EXPECT_EQ(frame->ActiveChild(), frames.last());

    // A small main window: the pages share the area, each at least three
    // quarters of it, their title bars still stepping.
    frame->resize(600, 450);
    QCoreApplication::processEvents();
    cascade->trigger();
    const QRect small = frame->MdiArea()->viewport()->rect();
    ASSERT_LT(small.height(), 550);
    for (CChildFrame* f : frames) {
      EXPECT_TRUE(small.contains(f->geometry()));
      EXPECT_GE(f->width(), small.width() * 3 / 4);
      EXPECT_GE(f->height(), small.height() * 3 / 4);
    }
    EXPECT_NE(frames[0]->pos(), frames[1]->pos());
    for (CChildFrame* f : frames) Close(f->Page());
    frame->resize(1400, 1000);
    QCoreApplication::processEvents();
  }
}

// Ctrl+F4 closes the active page, like Ctrl+W.
TEST_F(PageLayoutTest, CtrlF4AndCtrlWCloseTheActivePage) {
  SetDevice(0, 0);
  SetDevice(1, 0);
  ASSERT_NE(Open<CDevicePage>(0, 0), nullptr);
  ASSERT_NE(Open<CDevicePage>(0, 1), nullptr);
  QApplication::setActiveWindow(frame.get());
  const QList<QKeyCombination> keys{Qt::CTRL | Qt::Key_F4, Qt::CTRL | Qt::Key_W};
  for (QKeyCombination key : keys) {
    const int before = OpenChildren();
    CChildFrame* active = frame->ActiveChild();
    ASSERT_NE(active, nullptr);
    active->widget()->setFocus();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : active,
                    key.key(), key.keyboardModifiers());
    FlushDeletes();
    EXPECT_EQ(OpenChildren(), before - 1) << QKeySequence(key).toString().toStdString();
  }
}

}  // namespace

namespace {

// Every tab of every tab control of the page shown once more.
void ShowEveryTab(QWidget* page) {
  for (QTabWidget* t : page->findChildren<QTabWidget*>())
    for (int i = 0; i < t->count(); ++i) {
      t->setCurrentIndex(i);
      QCoreApplication::processEvents();
    }
  QCoreApplication::processEvents();
}

}  // namespace

// The size a page needs comes from its controls at their own size: tab
// changes while the page is maximised, maximising and restoring in any order
// never raise it, a maximised page that fits shows no scroll bar, and back at
// its own size it scrolls no further than before.
TEST_F(PageLayoutTest, TabChangesWhileMaximisedKeepThePageWhole) {
  ForEveryPageKind(QSize(700, 550), [&](CChildFrame* child, CDevicePage* page) {
    auto* scroller = qobject_cast<QScrollArea*>(child->widget());
    ASSERT_NE(scroller, nullptr);
    ShowEveryTab(page);   // a tab page may add controls when it first shows
    const QSize content = page->ContentSize();
    const int hRange = scroller->horizontalScrollBar()->maximum();
    const int vRange = scroller->verticalScrollBar()->maximum();
    auto fitsWhenMaximised = [&](const char* when) {
      SCOPED_TRACE(when);
      EXPECT_EQ(page->ContentSize(), content);
      if (content.width() <= scroller->viewport()->width() && content.height() <= scroller->viewport()->height()) {
        EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(scroller->verticalScrollBar()->maximum(), 0);
      }
    };
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      child->showMaximized();
      QCoreApplication::processEvents();
      fitsWhenMaximised("maximised");
      ShowEveryTab(page);
      ShowEveryTab(page);
      fitsWhenMaximised("maximised, after tab changes");
      child->showNormal();
      QCoreApplication::processEvents();
      EXPECT_EQ(page->ContentSize(), content);
      EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), hRange);
      EXPECT_EQ(scroller->verticalScrollBar()->maximum(), vRange);
      ShowEveryTab(page);
      EXPECT_EQ(page->ContentSize(), content);
    }
  });
}

// After File > Font Size Change every grid row of every page kind opened
// afterwards is tall enough for its text in the grid's font: no descender
// cut, no text clipped away.
TEST_F(PageLayoutTest, EveryGridRowFitsItsFontAtLargerFontSizes) {
  for (int fontSize : {16, 24}) {
    Devices().FontSize = fontSize;
    ForEveryPageKind(QSize(700, 550), [&](CChildFrame*, CDevicePage* page) {
      SCOPED_TRACE(testing::Message() << "font size " << fontSize);
      ForEveryTab(page, [&](const QList<QWidget*>& controls) {
        for (QWidget* w : controls) {
          auto* grid = qobject_cast<CGridCtrl*>(w);
          if (!grid) continue;
          for (int r = 0; r < grid->GetRowCount(); ++r) {
            if (grid->GetRowHeight(r) == 0) continue;   // a hidden row
            for (int c = 0; c < grid->GetColumnCount(); ++c) {
              const CGridCellBase* cell = grid->GetCell(r, c);
              if (!cell || grid->GetColumnWidth(c) == 0 || cell->GetText().isEmpty()) continue;
              // The text's box with the cell's margins around it; the row's
              // last pixel, under the grid line, is the box's own.
              const QString text = cell->GetText();
              EXPECT_LE(cell->GetTextExtent(text, nullptr).height(), grid->GetRowHeight(r) + 1)
                  << Describe(grid) << " row " << r << " column " << c << " \"" << text.toStdString() << "\"";
            }
          }
        }
      });
    });
  }
}

namespace {

// Every page kind once for each device model the tree opens it for, and the
// factory pages the tree does not open on their own.
std::vector<PageKind> EveryPageKindAndModel() {
  std::vector<PageKind> kinds = EveryPageKindTheTreeOpens();
  for (int i = 0; i < DocTemplateCount(); ++i) {
    const int viewType = DocTemplateAt(i).viewType;
    if (std::none_of(kinds.begin(), kinds.end(), [&](const PageKind& k) { return k.viewType == viewType; }))
      kinds.push_back({viewType, DeviceTypeOf(viewType), 0});
  }
  return kinds;
}

}  // namespace

// At font sizes 16 and 24 no grid of any page kind, on any tab, cuts a
// heading or a value: the register image holds the ends of every register's
// range (the longest numbers, times and texts the pages decode from them),
// every reply flag is up and every timer has run; every option of a choice
// cell fits its column too, and a heading row is as tall as its lines. Where
// the columns no longer fit the page, the page scrolls to them.
TEST_F(PageLayoutTest, EveryColumnShowsItsHeadingAndWidestValueAtLargerFontSizes) {
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(dir.path().string()));   // the trend views' files
  for (int fontSize : {16, 24}) {
    Devices().FontSize = fontSize;
    for (const PageKind& kind : EveryPageKindAndModel()) {
      for (uint16_t fill : {uint16_t(0xFFFF), uint16_t(0x8000)}) {
        SCOPED_TRACE(testing::Message() << "font size " << fontSize << ", page kind " << kind.viewType
                                        << " on device type " << kind.deviceType << " view mode " << kind.viewMode
                                        << ", registers 0x" << std::hex << fill);
        SetDevice(0, kind.deviceType, kind.viewMode);
        RegisterImage& image = Image(0);
        for (int r = 0; r < kRegisterCount; ++r) image.Set(r, fill);
        CDevicePage* page = Open<CDevicePage>(kind.viewType, 0);
        ASSERT_NE(page, nullptr);
        CChildFrame* child = frame->ActiveChild();
        child->resize(700, 550);
        for (int tag = 0; tag < kReplyFlagCount; ++tag) SetReplyFlag(0, tag, 3);
        FireEveryTimer(page);
        ForEveryTab(page, [&](const QList<QWidget*>& controls) {
          for (QWidget* w : controls) {
            auto* grid = qobject_cast<CGridCtrl*>(w);
            if (!grid) continue;
            for (const std::string& cut : kdw::test::GridCuts(*grid)) ADD_FAILURE() << Describe(grid) << " " << cut;
            // The grid shows its columns, or the page scrolls to them: a grid
            // cut by its page's edge is as wide as its columns.
            const int columns = grid->GetVirtualWidth();
            if (columns > grid->viewport()->width() && !grid->horizontalScrollBar()->isVisible())
              ADD_FAILURE() << Describe(grid) << " hides " << columns - grid->viewport()->width()
                            << " px of its columns";
          }
        });
        Close(page);
      }
    }
  }
  QDir::setCurrent(cwd);
}

namespace {

// Where `w` lies in the scroller's viewport, cut to what the viewport shows.
QRect ShownInScroller(const QScrollArea* scroller, const QWidget* w) {
  const QRect at(w->mapTo(scroller->viewport(), QPoint(0, 0)), w->size());
  return at & scroller->viewport()->rect();
}

// The caption of every column group of a grid, with its first and last column.
struct GroupCaption {
  int first, last;
  QString caption;
};
std::vector<GroupCaption> GroupCaptions(const CGridCtrl& grid) {
  std::vector<GroupCaption> out;
  for (int c = 0; c < grid.GetColumnCount(); ++c) {
    int position = 0, first = -1, last = -1;
    QString caption;
    if (grid.FindColumnGroup(c, &position, &first, &last, &caption) && c == first && !caption.isEmpty())
      out.push_back({first, last, caption});
  }
  return out;
}

// The columns of `strip` in `image` that hold ink: pixels far from the
// colour most of the strip has (the cell's background).
std::pair<int, int> InkColumns(const QImage& image, const QRect& strip) {
  std::map<QRgb, int> counts;
  for (int y = strip.top(); y <= strip.bottom(); ++y)
    for (int x = strip.left(); x <= strip.right(); ++x) ++counts[image.pixel(x, y)];
  QRgb background = 0;
  int most = -1;
  for (const auto& [colour, n] : counts)
    if (n > most) most = n, background = colour;
  int first = -1, last = -1;
  for (int x = strip.left(); x <= strip.right(); ++x)
    for (int y = strip.top(); y <= strip.bottom(); ++y) {
      const QRgb p = image.pixel(x, y);
      if (std::abs(qGray(p) - qGray(background)) > 80) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  return {first, last};
}

// What the operator cannot see or reach of the grids of a page at the font
// size in force: a grid in a smaller font than the operator's, a grid that
// shows less than its heading rows and one row of values, a grid that
// another control covers, a scroll bar of a grid that hides rows or columns
// out of view when the page is scrolled to the grid, and a column group's
// caption not drawn whole over the part of its columns in view. Beside the
// grids, a control inside a group box that its frame or title crosses.
void CheckGridsInView(QScrollArea* scroller, const QList<QWidget*>& controls, int fontSize) {
  for (QWidget* w : controls) {
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
      QStyleOptionGroupBox option;
      option.initFrom(group);
      option.text = group->title();
      option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
      option.lineWidth = 1;
      const QRect inside = group->style()
                               ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, group)
                               .translated(group->pos());
      for (QWidget* other : controls) {
        if (other == group || other->parentWidget() != group->parentWidget() || qobject_cast<QGroupBox*>(other) ||
            !group->geometry().contains(other->geometry().center()))
          continue;
        EXPECT_TRUE(inside.contains(other->geometry()))
            << Describe(other) << " crosses the frame of " << Describe(group) << " (inside: " << inside.y() << ")";
      }
    }
    auto* grid = qobject_cast<CGridCtrl*>(w);
    if (!grid || grid->GetRowCount() == 0 || grid->GetColumnCount() == 0) continue;
    EXPECT_GE(QFontInfo(grid->GetFont()).pointSizeF(), fontSize - 0.5)
        << Describe(grid) << " keeps a font of " << QFontInfo(grid->GetFont()).pointSizeF() << " pt";
    // The heading rows and a row of values, or every row there is.
    int least = 0;
    for (int r = 0; r < std::min(grid->GetRowCount(), grid->GetFixedRowCount() + 1); ++r)
      least += grid->GetRowHeight(r);
    EXPECT_GE(grid->viewport()->height(), std::min(least, grid->GetVirtualHeight()))
        << Describe(grid) << " shows " << grid->viewport()->height() << " px of its rows";
    for (QWidget* other : controls) {
      if (other != grid && other->parentWidget() == grid->parentWidget() && !qobject_cast<QGroupBox*>(other) &&
          !qobject_cast<QTabWidget*>(other)) {
        EXPECT_FALSE(grid->geometry().intersects(other->geometry())) << Describe(grid) << " under " << Describe(other);
      }
    }

    scroller->ensureWidgetVisible(grid, 0, 0);
    QCoreApplication::processEvents();
    const bool hidesRows = grid->GetVirtualHeight() > grid->viewport()->height();
    const bool hidesColumns = grid->GetVirtualWidth() > grid->viewport()->width();
    for (auto [hides, bar] : {std::pair<bool, QScrollBar*>{hidesRows, grid->verticalScrollBar()},
                              std::pair<bool, QScrollBar*>{hidesColumns, grid->horizontalScrollBar()}}) {
      if (!hides) continue;
      const char* which = bar->orientation() == Qt::Vertical ? "vertical" : "horizontal";
      if (!bar->isVisible()) {
        // Hidden columns of a grid that its page scrolls to are no fault
        // of the grid's (see the test of every column above).
        if (bar->orientation() == Qt::Vertical)
          ADD_FAILURE() << Describe(grid) << " hides rows without a scroll bar";
        continue;
      }
      // Its whole thickness, and enough of its length to take hold of.
      const QRect shown = ShownInScroller(scroller, bar);
      const bool vertical = bar->orientation() == Qt::Vertical;
      const int thickness = vertical ? shown.width() : shown.height();
      const int length = vertical ? shown.height() : shown.width();
      EXPECT_TRUE(thickness == (vertical ? bar->width() : bar->height()) &&
                  length >= std::min(vertical ? bar->height() : bar->width(), 48))
          << Describe(grid) << ": its " << which << " scroll bar shows " << shown.width() << " x "
          << shown.height() << " of " << bar->width() << " x " << bar->height();
    }

    // Each caption drawn whole over the part of its columns in view.
    const auto captions = GroupCaptions(*grid);
    if (captions.empty()) continue;
    const QImage image = grid->viewport()->grab().toImage();
    const QRect inView = ShownInScroller(scroller, grid->viewport())
                             .translated(-grid->viewport()->mapTo(scroller->viewport(), QPoint(0, 0)));
    const QFontMetrics fm(grid->GetFont());
    for (const GroupCaption& g : captions) {
      QRect strip;
      for (int c = g.first; c <= g.last; ++c)
        if (QRect r; grid->GetCellRect(0, c, &r)) strip |= QRect(r.x(), r.y(), r.width(), r.height() / 2);
      strip &= inView;
      // The caption's box has a raised edge; the text lies inside it.
      strip.adjust(3, 3, -3, -2);
      if (strip.width() < fm.horizontalAdvance(g.caption) + 8 || strip.height() < fm.height() / 2) continue;
      const auto [first, last] = InkColumns(image, strip);
      EXPECT_GE(first, 0) << Describe(grid) << ": no caption \"" << g.caption.toStdString() << "\" over columns "
                          << g.first << " to " << g.last;
      if (first < 0) continue;
      // Blanks around a caption ("  R") draw no ink.
      EXPECT_GE(last - first + 1, fm.horizontalAdvance(g.caption.trimmed()) * 7 / 10)
          << Describe(grid) << ": caption \"" << g.caption.toStdString() << "\" cut";
      EXPECT_TRUE(first > strip.left() && last < strip.right())
          << Describe(grid) << ": caption \"" << g.caption.toStdString() << "\" runs out of its columns in view";
    }
  }
}

}  // namespace

// At font sizes 16 and 24, at the size a page opens with and maximised,
// every grid of every page kind, on every tab, follows the operator's font,
// shows its heading and a row of values, lies under no other control, keeps
// its scroll bars in view where it hides rows or columns, and shows its
// group captions; a group box's frame crosses none of its controls.
TEST_F(PageLayoutTest, PageGridsFollowTheFontAndKeepTheirScrollBarsInView) {
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(dir.path().string()));   // the trend views' files
  for (int fontSize : {16, 24}) {
    Devices().FontSize = fontSize;
    for (const PageKind& kind : EveryPageKindAndModel()) {
      for (bool maximised : {false, true}) {
        SCOPED_TRACE(testing::Message() << "font size " << fontSize << ", page kind " << kind.viewType
                                        << " on device type " << kind.deviceType << " view mode " << kind.viewMode
                                        << (maximised ? ", maximised" : ", at its opening size"));
        SetDevice(0, kind.deviceType, kind.viewMode);
        RegisterImage& image = Image(0);
        for (int r = 0; r < kRegisterCount; ++r) image.Set(r, 0xFFFF);
        CDevicePage* page = Open<CDevicePage>(kind.viewType, 0);
        ASSERT_NE(page, nullptr);
        CChildFrame* child = frame->ActiveChild();
        if (maximised) child->showMaximized();
        for (int tag = 0; tag < kReplyFlagCount; ++tag) SetReplyFlag(0, tag, 3);
        FireEveryTimer(page);
        auto* scroller = qobject_cast<QScrollArea*>(child->widget());
        ASSERT_NE(scroller, nullptr);
        ForEveryTab(page, [&](const QList<QWidget*>& controls) { CheckGridsInView(scroller, controls, fontSize); });
        Close(page);
      }
    }
  }
  QDir::setCurrent(cwd);
}

// A page closed and opened again after the grid font changed takes the new
// font, and opens at the size its blocks need at that font where the area
// has room: every grid of its first tab shows its headings and its first
// two columns in view without scrolling.
TEST_F(PageLayoutTest, APageReopenedAfterAFontChangeOpensForTheNewFont) {
  const QSize area = frame->MdiArea()->viewport()->size();
  for (const PageKind& kind : EveryPageKindTheTreeOpens()) {
    SCOPED_TRACE(testing::Message() << "page kind " << kind.viewType << " on device type " << kind.deviceType);
    SetDevice(0, kind.deviceType, kind.viewMode);
    int before = 0;
    for (int fontSize : {8, 24}) {
      SCOPED_TRACE(testing::Message() << "font size " << fontSize);
      Devices().FontSize = fontSize;
      CDevicePage* page = Open<CDevicePage>(kind.viewType, 0);
      ASSERT_NE(page, nullptr);
      QCoreApplication::processEvents();
      CChildFrame* child = frame->ActiveChild();
      auto* scroller = qobject_cast<QScrollArea*>(child->widget());
      ASSERT_NE(scroller, nullptr);
      const QRect view(page->mapFrom(scroller->viewport(), QPoint(0, 0)), scroller->viewport()->size());
      int largest = 0;
      for (CGridCtrl* grid : page->findChildren<CGridCtrl*>()) {
        if (!grid->isVisibleTo(page) || grid->GetRowCount() == 0 || grid->GetColumnCount() == 0) continue;
        largest = std::max(largest, grid->font().pixelSize() > 0 ? grid->font().pixelSize() : grid->font().pointSize());
        const QRect place(grid->mapTo(page, QPoint(0, 0)), grid->size());
        // Only a page that opened whole within the area must show it all.
        if (child->width() >= area.width() || child->height() >= area.height()) continue;
        int headings = 0, columns = 0;
        for (int r = 0; r < grid->GetFixedRowCount(); ++r) headings += grid->GetRowHeight(r);
        for (int c = 0; c < std::min(2, grid->GetColumnCount()); ++c) columns += grid->GetColumnWidth(c);
        EXPECT_TRUE(view.contains(place)) << Describe(grid) << " out of the view " << view.width() << " x " << view.height();
        EXPECT_GE(grid->viewport()->height(), std::min(headings, grid->GetVirtualHeight())) << Describe(grid);
        EXPECT_GE(grid->viewport()->width(), std::min(columns, grid->GetVirtualWidth())) << Describe(grid);
      }
      if (fontSize == 24 && before > 0) EXPECT_GT(largest, before) << "the grids kept the earlier font";
      before = largest;
      Close(page);
    }
  }
  Devices().FontSize = 8;
}
