// Page kinds, the shared document's table of open pages and the opener.
#include <algorithm>
#include <functional>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QMdiSubWindow>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionTitleBar>
#include <QWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/child_frame.h"
#include "app/device_dialogs.h"
#include "app/device_page.h"
#include "controls/widgets/page_layout.h"
#include "app/device_tree.h"
#include "app/doc_templates.h"
#include "app/document.h"
#include "app/main_frame.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"

namespace {

void FlushDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

QMenu* WindowMenu(CMainFrame* frame) {
  for (QAction* a : frame->menuBar()->actions())
    if (a->text() == "&Window") return a->menu();
  return nullptr;
}

// The items of a menu as it is about to show, separators left out.
QList<QAction*> MenuItems(QMenu* menu) {
  emit menu->aboutToShow();
  QList<QAction*> items;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) items << a;
  return items;
}

QStringList Texts(const QList<QAction*>& items) {
  QStringList texts;
  for (QAction* a : items) texts << a->text();
  return texts;
}

QAction* FindItem(QMenu* menu, const QString& text) {
  for (QAction* a : MenuItems(menu))
    if (a->text() == text) return a;
  return nullptr;
}

QPushButton* FindButton(QWidget* dialog, const QString& text) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

class PageOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kdw::test::EnsureQApplication();
    CMainFrame::Options options;
    options.programDirectory = dir.path();
    options.startCommunication = false;
    frame = std::make_unique<CMainFrame>(options);
    frame->show();
    // The size it opens with on a desktop's screen (the offscreen screen is
    // smaller, and the window opens within it).
    frame->resize(1200, 800);
  }
  void TearDown() override {
    frame.reset();
    FlushDeletes();
  }
  int Children() const { return int(frame->MdiArea()->subWindowList().size()); }
  CChildFrame* Open(int viewType, int device) {
    Frame().SelectedDevice = device;
    ChildFrameTitle = QStringLiteral("Dev%1_Item").arg(device + 1);
    frame->OpenDeviceView(viewType, device + 1);
    return frame->ActiveChild();
  }

  QTemporaryDir dir;
  std::unique_ptr<CMainFrame> frame;
  kdw::test::MessageRecorder messages;
};

TEST(DocTemplates, EveryListedPageKindHasATemplateAndTheRestAreReserved) {
  const int listed[] = {0, 3, 6, 10, 13, 16, 17, 22, 24, 25, 27, 29, 31, 37, 41, 42, 43, 49};
  for (int v : listed) {
    const DocTemplate* t = GetDocTemplate(v);
    ASSERT_NE(t, nullptr) << v;
    EXPECT_EQ(t->viewType, v);
  }
  EXPECT_STREQ(GetDocTemplate(25)->pageClass, "CDlgStatusAllORVA7240_Sheet");
  EXPECT_STREQ(GetDocTemplate(43)->pageClass, "CDlgSettingORVA7240_BRAL_Sheet");
  for (int v : {23, 28, 30, 32, 36, 38, 40, 44, 48, -1, 50, 69})
    EXPECT_EQ(GetDocTemplate(v), nullptr) << v;
  for (int i = 1; i < DocTemplateCount(); ++i)
    EXPECT_LT(DocTemplateAt(i - 1).viewType, DocTemplateAt(i).viewType);
}

TEST_F(PageOpenerTest, OpeningTwiceActivatesTheFirstAndClosingClearsTheSlot) {
  CChildFrame* first = Open(17, 4);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->windowTitle(), "Dev5_Item");
  // As large as its blocks need, at least 700 x 550, up to the area.
  EXPECT_TRUE(frame->MdiArea()->viewport()->rect().contains(first->geometry()));
  EXPECT_GE(first->width(), 700);
  EXPECT_GE(first->height(), 550);
  CDevicePage* page = first->Page();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->DeviceIndex(), 4);
  EXPECT_EQ(page->Document()->View(4, 17), page);
  EXPECT_TRUE(frame->IsDeviceViewOpen(4, 17));
  EXPECT_FALSE(frame->IsDeviceViewOpen(3, 17));

  // Another page becomes active, then the first item is opened again.
  CChildFrame* other = Open(16, 4);
  ASSERT_NE(other, first);
  EXPECT_EQ(other->Page()->Document(), page->Document());
  EXPECT_EQ(Open(17, 4), first);
  EXPECT_EQ(Children(), 2);

  first->close();
  FlushDeletes();
  EXPECT_EQ(Children(), 1);
  EXPECT_EQ(other->Page()->Document()->View(4, 17), nullptr);
  EXPECT_FALSE(frame->IsDeviceViewOpen(4, 17));
  CChildFrame* again = Open(17, 4);
  EXPECT_NE(again, other);
  EXPECT_EQ(Children(), 2);
}

// Closing the pages activates one after another. A frame destroyed with pages
// still open must be rid of them while it is still a whole CMainFrame, never
// leave them to the base class, where the frame's own activation handler
// would run on a half-destroyed object.
TEST_F(PageOpenerTest, PagesOpenWhenTheFrameIsDestroyedGoWhileItIsWhole) {
  ASSERT_NE(Open(17, 4), nullptr);
  ASSERT_NE(Open(16, 4), nullptr);
  ASSERT_EQ(Children(), 2);
  QMdiArea* area = frame->MdiArea();
  int activations = 0;
  int activationsOnAHalfDestroyedFrame = 0;
  QObject::connect(area, &QMdiArea::subWindowActivated, area, [&, area](QMdiSubWindow*) {
    ++activations;
    if (!qobject_cast<CMainFrame*>(area->window())) ++activationsOnAHalfDestroyedFrame;
  });
  std::shared_ptr<CORVA_DedodudDoc> doc = frame->ActiveChild()->Page()->SharedDocument();
  frame.reset();
  FlushDeletes();
  EXPECT_EQ(activationsOnAHalfDestroyedFrame, 0) << activations << " activations in all";
  // Each page cleared its slot on the way out.
  EXPECT_EQ(doc->View(4, 17), nullptr);
  EXPECT_EQ(doc->View(4, 16), nullptr);
}

TEST_F(PageOpenerTest, FactorySheetsNeedAnAdministratorLogin) {
  for (int v : {37, 43}) {
    Frame().AccessLevel = 0;
    messages.texts.clear();
    messages.titles.clear();
    Open(v, 0);
    EXPECT_EQ(Children(), 0);
    ASSERT_EQ(messages.texts, QStringList{"Please Admin Login"});
    EXPECT_TRUE(messages.titles.first().isEmpty());   // the application's title
  }
  Frame().AccessLevel = 2;
  ASSERT_NE(Open(43, 0), nullptr);
  Frame().AccessLevel = 1;
  ASSERT_NE(Open(37, 1), nullptr);
  EXPECT_EQ(Children(), 2);
  EXPECT_EQ(messages.texts.size(), 1);
}

TEST_F(PageOpenerTest, ReservedPageKindsOpenNothing) {
  Open(23, 0);
  Open(126, 0);
  EXPECT_EQ(Children(), 0);
  EXPECT_TRUE(messages.texts.isEmpty());
}

// Every new page opens inside the visible part of the MDI area, cascaded
// from the one opened before it, at the size its blocks need (the same for
// each page of a kind).
TEST_F(PageOpenerTest, NewPagesOpenCascadedInsideTheVisibleArea) {
  const QRect area = frame->MdiArea()->viewport()->rect();
  ASSERT_GE(area.width(), 700);
  ASSERT_GE(area.height(), 550);
  QList<CChildFrame*> opened;
  for (int device = 0; device < 24; ++device) {
    CChildFrame* f = Open(49, device);
    ASSERT_NE(f, nullptr);
    opened << f;
  }
  const QPoint step = opened[1]->pos() - opened[0]->pos();
  EXPECT_GT(step.x(), 0);
  EXPECT_EQ(step.y(), step.x());
  EXPECT_EQ(opened[0]->pos(), QPoint(0, 0));
  int wraps = 0;
  for (int i = 0; i < opened.size(); ++i) {
    EXPECT_EQ(opened[i]->size(), opened[0]->size()) << i;
    EXPECT_TRUE(area.contains(opened[i]->geometry())) << i;
    if (i == 0) continue;
    const QPoint cascaded = opened[i - 1]->pos() + step;
    if (opened[i]->pos() == cascaded) continue;
    // Starts again at the top left only when the next step would not fit.
    EXPECT_EQ(opened[i]->pos(), QPoint(0, 0)) << i;
    EXPECT_FALSE(area.contains(QRect(cascaded, opened[0]->size()))) << i;
    ++wraps;
  }
  EXPECT_GT(wraps, 0);

  // A small window: the page takes what there is, all of it visible.
  frame->resize(640, 420);
  QCoreApplication::processEvents();
  const QRect small = frame->MdiArea()->viewport()->rect();
  ASSERT_LT(small.height(), 550);
  CChildFrame* f = Open(3, 30);
  EXPECT_TRUE(small.contains(f->geometry()));
  EXPECT_EQ(f->size(), QSize(qMin(700, small.width()), qMin(550, small.height())));
}

// A page whose controls need more than 700 x 550 (the relay status page's
// grids) opens as large as they need as far as the area has the room; in a
// small area it takes the area and scrolls the rest.
TEST_F(PageOpenerTest, APageNeedingMoreRoomOpensLargerWithinTheArea) {
  CChildFrame* f = Open(0, 0);
  ASSERT_NE(f, nullptr);
  auto* scroller = qobject_cast<QScrollArea*>(f->widget());
  ASSERT_NE(scroller, nullptr);
  // What the page needs to show whole: its blocks' opening size.
  const QSize content = f->Page()->OpeningSize();
  ASSERT_GT(content.width(), CDevicePage::DefaultPageSize().width());
  const QRect area = frame->MdiArea()->viewport()->rect();
  EXPECT_TRUE(area.contains(f->geometry()));
  EXPECT_GT(f->width(), 700);
  EXPECT_GE(f->height(), 550);
  // Each way the page shows whole, or the frame takes all the area has.
  const QSize view = scroller->viewport()->size();
  EXPECT_TRUE(view.width() >= content.width() || f->width() == area.width())
      << view.width() << " of " << content.width() << " in a frame " << f->width() << " wide";
  EXPECT_TRUE(view.height() >= content.height() || f->height() == area.height())
      << view.height() << " of " << content.height() << " in a frame " << f->height() << " tall";

  frame->resize(640, 420);
  QCoreApplication::processEvents();
  const QRect small = frame->MdiArea()->viewport()->rect();
  CChildFrame* g = Open(0, 1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->geometry(), small);
  auto* cut = qobject_cast<QScrollArea*>(g->widget());
  ASSERT_NE(cut, nullptr);
  // The page fills the view and scrolls sideways only by what its least
  // width needs beyond it.
  const CDevicePage* page = g->Page();
  ASSERT_NE(page->Layout(), nullptr);
  const int least = page->Layout()->LeastWidth();
  EXPECT_EQ(cut->horizontalScrollBar()->maximum() > 0, least > cut->viewport()->width());
  EXPECT_EQ(cut->horizontalScrollBar()->maximum(), std::max(0, page->width() - cut->viewport()->width()));
}

// Window menu: the open pages (nine at most, the active one always among
// them and checked), then "Windows..." for the list of all of them.
TEST_F(PageOpenerTest, WindowMenuListsTheOpenPagesAndChoosesOne) {
  QMenu* menu = WindowMenu(frame.get());
  ASSERT_NE(menu, nullptr);
  for (int device = 0; device < 3; ++device) Open(0, device);
  EXPECT_EQ(Texts(MenuItems(menu)),
            (QStringList{"&New Window", "&Cascade", "&Tile", "&Arrange Icons", "&1 Dev1_Item",
                         "&2 Dev2_Item", "&3 Dev3_Item", "&Windows..."}));
  for (int device = 3; device < 12; ++device) Open(0, device);
  const QList<QAction*> items = MenuItems(menu);
  QStringList expected{"&New Window", "&Cascade", "&Tile", "&Arrange Icons"};
  for (int i = 1; i <= 8; ++i) expected << QStringLiteral("&%1 Dev%1_Item").arg(i);
  expected << "&9 Dev12_Item" << "&Windows...";
  EXPECT_EQ(Texts(items), expected);
  for (QAction* a : items) EXPECT_EQ(a->isChecked(), a->text() == "&9 Dev12_Item") << a->text().toStdString();

  QAction* third = FindItem(menu, "&3 Dev3_Item");
  ASSERT_NE(third, nullptr);
  third->trigger();
  ASSERT_NE(frame->ActiveChild(), nullptr);
  EXPECT_EQ(frame->ActiveChild()->windowTitle(), "Dev3_Item");
  QAction* checked = nullptr;
  for (QAction* a : MenuItems(menu))
    if (a->isChecked()) checked = a;
  ASSERT_NE(checked, nullptr);
  EXPECT_EQ(checked->text(), "&3 Dev3_Item");
  EXPECT_TRUE(Texts(MenuItems(menu)).contains("&9 Dev9_Item"));
}

// A page title with an "&" and markup in its device name is listed as it is:
// the "&" is no shortcut mark.
TEST_F(PageOpenerTest, WindowMenuListsAPageTitleAsItIs) {
  QMenu* menu = WindowMenu(frame.get());
  ASSERT_NE(menu, nullptr);
  Frame().SelectedDevice = 0;
  ChildFrameTitle = QStringLiteral("R&D <b>Pump</b>_Item");
  frame->OpenDeviceView(0, 1);
  QAction* item = nullptr;
  for (QAction* a : MenuItems(menu))
    if (a->text().startsWith("&1 ")) item = a;
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->iconText(), "1 R&D <b>Pump</b>_Item");
}

// The title text a child frame's title bar is drawn with.
class TitleRecorder : public QProxyStyle {
 public:
  TitleRecorder() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    if (auto* bar = qstyleoption_cast<const QStyleOptionTitleBar*>(option)) text = bar->text;
    QProxyStyle::drawComplexControl(control, option, painter, widget);
  }
  mutable QString text;
};

QString ShownTitle(QMdiSubWindow* frame) {
  TitleRecorder recorder;
  QStyle* own = frame->style();
  frame->setStyle(&recorder);
  frame->grab();
  frame->setStyle(own);
  return recorder.text;
}

// A device name holding "[*]" (the window system's mark of unsaved changes,
// which a title drops) keeps it wherever a window shows it: the title bar of
// a page the tree opens and of one Window > New Window copies, the Window
// menu, the Windows list and a top-level window's title.
TEST_F(PageOpenerTest, ANameHoldingTheModifiedMarkKeepsItInEveryTitle) {
  const QString name = QStringLiteral("Pump [*] 7 [*][*]");
  Devices().DeviceCount = 1;
  Devices().Rows[0].Name = name.toStdString();
  Devices().Rows[0].DeviceType = 0;
  const QString title = kdw::TreePageTitle(0, 0);
  ASSERT_TRUE(title.startsWith(name)) << title.toStdString();
  Frame().SelectedDevice = 0;
  ChildFrameTitle = title;
  frame->OpenDeviceView(0, 1);
  CChildFrame* opened = frame->ActiveChild();
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(ShownTitle(opened).toStdString(), title.toStdString());
  frame->OnWindowNew();
  CChildFrame* copy = frame->ActiveChild();
  ASSERT_NE(copy, opened);
  EXPECT_EQ(ShownTitle(copy).toStdString(), title.toStdString());

  QMenu* menu = WindowMenu(frame.get());
  ASSERT_NE(menu, nullptr);
  const QStringList items = Texts(MenuItems(menu));
  EXPECT_TRUE(items.contains("&1 " + title)) << items.join(" | ").toStdString();
  EXPECT_TRUE(items.contains("&2 " + title)) << items.join(" | ").toStdString();
  bool listed = false;
  QTimer::singleShot(0, frame.get(), [&] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      if (auto* list = dialog->findChild<QListWidget*>(); list && list->count() == 2) {
        listed = true;
        EXPECT_EQ(list->item(0)->text(), title);
        EXPECT_EQ(list->item(1)->text(), title);
      }
      dialog->reject();
    }
  });
  FindItem(menu, "&Windows...")->trigger();
  EXPECT_TRUE(listed);

  // A top-level window captioned with the name: the window system's title.
  CDlgPassword login;
  login.caption = name;
  login.show();
  ASSERT_NE(login.windowHandle(), nullptr);
  EXPECT_EQ(login.windowHandle()->title().toStdString(), name.toStdString());
  Devices().Reset();
}

// With 24 pages open, "Windows..." lists every one: the operator activates
// any of them or closes several at once.
TEST_F(PageOpenerTest, WindowsDialogListsEveryPageToActivateOrClose) {
  for (int device = 0; device < 24; ++device) Open(0, device);
  QMenu* menu = WindowMenu(frame.get());
  ASSERT_NE(menu, nullptr);
  QAction* windows = FindItem(menu, "&Windows...");
  ASSERT_NE(windows, nullptr);

  // Runs `work` on the dialog once it shows; a dialog that is still open
  // afterwards is cancelled, so the test never hangs.
  auto run = [&](const std::function<void(QDialog*, QListWidget*)>& work) {
    bool ran = false;
    QTimer::singleShot(0, frame.get(), [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      QListWidget* list = dialog ? dialog->findChild<QListWidget*>() : nullptr;
      if (dialog && list) {
        ran = true;
        work(dialog, list);
      }
      if (dialog && dialog->isVisible()) dialog->reject();
    });
    windows->trigger();
    return ran;
  };

  ASSERT_TRUE(run([&](QDialog* dialog, QListWidget* list) {
    EXPECT_EQ(dialog->windowTitle(), "Windows");
    ASSERT_EQ(list->count(), 24);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(list->item(i)->text(), QStringLiteral("Dev%1_Item").arg(i + 1));
    // The active page is chosen when the dialog opens.
    EXPECT_EQ(list->currentItem()->text(), "Dev24_Item");
    list->setCurrentRow(16);
    QPushButton* activate = FindButton(dialog, "&Activate");
    ASSERT_NE(activate, nullptr);
    activate->click();
    EXPECT_FALSE(dialog->isVisible());
  }));
  ASSERT_NE(frame->ActiveChild(), nullptr);
  EXPECT_EQ(frame->ActiveChild()->windowTitle(), "Dev17_Item");

  ASSERT_TRUE(run([&](QDialog* dialog, QListWidget* list) {
    list->clearSelection();
    list->item(1)->setSelected(true);
    list->item(4)->setSelected(true);
    QPushButton* close = FindButton(dialog, "&Close Window(s)");
    ASSERT_NE(close, nullptr);
    close->click();
    FlushDeletes();
    EXPECT_EQ(list->count(), 22);
    EXPECT_TRUE(list->findItems("Dev2_Item", Qt::MatchExactly).isEmpty());
    EXPECT_TRUE(list->findItems("Dev5_Item", Qt::MatchExactly).isEmpty());
    EXPECT_TRUE(dialog->isVisible());
  }));
  FlushDeletes();
  EXPECT_EQ(Children(), 22);
  EXPECT_FALSE(frame->IsDeviceViewOpen(1, 0));

  // Minimise all but three, then tile the three side by side.
  ASSERT_TRUE(run([&](QDialog* dialog, QListWidget* list) {
    QPushButton* minimize = FindButton(dialog, "&Minimize");
    QPushButton* tile = FindButton(dialog, "Tile &Vertically");
    ASSERT_TRUE(minimize && tile);
    list->selectAll();
    for (int i = 0; i < 3; ++i) list->item(i)->setSelected(false);
    minimize->click();
    tile->click();
  }));
  // The three share the room above the minimised pages' icons.
  int iconsTop = frame->MdiArea()->viewport()->rect().bottom() + 1;
  for (QMdiSubWindow* page : frame->MdiArea()->subWindowList())
    if (page->isMinimized()) iconsTop = std::min(iconsTop, page->geometry().top());
  QRect area = frame->MdiArea()->viewport()->rect();
  area.setBottom(iconsTop - 1);
  const QList<QMdiSubWindow*> pages = frame->MdiArea()->subWindowList(QMdiArea::CreationOrder);
  int right = area.left();
  for (int i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i]->isMinimized(), i >= 3) << i;
    if (i >= 3) continue;
    EXPECT_EQ(pages[i]->geometry().left(), right) << i;
    EXPECT_EQ(pages[i]->height(), area.height()) << i;
    right = pages[i]->geometry().right() + 1;
  }
  EXPECT_EQ(right, area.right() + 1);
}

TEST_F(PageOpenerTest, WithNoChildOpenANewDocumentStarts) {
  CChildFrame* a = Open(0, 2);
  std::weak_ptr<CORVA_DedodudDoc> firstDoc = a->Page()->SharedDocument();
  a->close();
  FlushDeletes();
  // The first document went with its last page.
  EXPECT_TRUE(firstDoc.expired());

  CChildFrame* b = Open(0, 2);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Page()->Document()->View(2, 0), b->Page());
  ASSERT_EQ(Children(), 1);
}

TEST_F(PageOpenerTest, NewWindowAddsASecondPageOfTheSameKindToTheDocument) {
  CChildFrame* first = Open(13, 7);
  frame->OnWindowNew();
  CChildFrame* second = frame->ActiveChild();
  ASSERT_NE(second, first);
  EXPECT_EQ(second->Page()->Document(), first->Page()->Document());
  EXPECT_EQ(second->Page()->ViewType(), 13);
  EXPECT_EQ(first->Page()->Document()->View(7, 13), second->Page());
  second->close();
  FlushDeletes();
  EXPECT_EQ(first->Page()->Document()->View(7, 13), nullptr);
}

TEST_F(PageOpenerTest, KindsThatShareOrSkipASlot) {
  // The test waveform page keeps a slot of its own; the live waveform's stays.
  CChildFrame* live = Open(6, 0);
  CChildFrame* test = frame->OpenPageFromTemplate(8);
  ASSERT_NE(test, nullptr);
  CORVA_DedodudDoc* doc = live->Page()->Document();
  EXPECT_EQ(doc->View(0, 6), live->Page());
  EXPECT_EQ(doc->View(0, 8), test->Page());
  test->close();
  FlushDeletes();
  EXPECT_EQ(doc->View(0, 6), live->Page());

  // The second template of the 7240 factory sheet enters under 43.
  CChildFrame* sheet = frame->OpenPageFromTemplate(26);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(doc->View(0, 43), sheet->Page());
  EXPECT_EQ(doc->View(0, 26), nullptr);

  // An empty dormant view never enters the table.
  CChildFrame* dormant = frame->OpenPageFromTemplate(14);
  ASSERT_NE(dormant, nullptr);
  EXPECT_FALSE(dormant->Page()->IsRegistered());
  EXPECT_EQ(doc->View(0, 14), nullptr);
}

class FailingPage : public CDevicePage {
 public:
  FailingPage() : CDevicePage(3) {}

 protected:
  bool OnCreatePage() override { return false; }
};

TEST_F(PageOpenerTest, APageWhoseCreationFailedClearsNoSlot) {
  CChildFrame* open = Open(3, 0);
  auto doc = open->Page()->SharedDocument();
  {
    FailingPage failing;
    EXPECT_FALSE(failing.Create(doc, 3));
  }
  EXPECT_EQ(doc->View(0, 3), open->Page());
}

TEST_F(PageOpenerTest, PagesAreWhite) {
  CChildFrame* f = Open(24, 1);
  EXPECT_EQ(f->Page()->palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_TRUE(f->Page()->autoFillBackground());
  // Controls on a page inherit the white.
  QWidget child(f->Page());
  EXPECT_EQ(child.palette().color(QPalette::Base), QColor(Qt::white));
}

TEST(Document, SlotsOutsideTheTableAreIgnored) {
  CORVA_DedodudDoc doc;
  auto* marker = reinterpret_cast<CDevicePage*>(&doc);
  doc.SetView(100, 0, marker);
  doc.SetView(0, 50, marker);
  doc.SetView(-1, 3, marker);
  for (const auto& row : doc.OpenViewTable)
    for (CDevicePage* slot : row) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(doc.View(0, 69), nullptr);
  doc.SetView(99, 49, marker);
  EXPECT_EQ(doc.View(99, 49), marker);
  doc.SetView(99, 49, nullptr);
}

}  // namespace

// The icons of minimised pages stay in view: Arrange Icons lines them up
// along the bottom of the area and moves nothing else; Cascade and Tile lay
// the other pages out above them.
TEST_F(PageOpenerTest, ArrangeIconsCascadeAndTileKeepTheMinimisedPagesInView) {
  QMenu* menu = WindowMenu(frame.get());
  ASSERT_NE(menu, nullptr);
  QList<CChildFrame*> pages;
  for (int device = 0; device < 4; ++device) pages << Open(0, device);
  pages[1]->showMinimized();
  pages[3]->showMinimized();
  // The operator drags one icon away from the bottom.
  pages[3]->move(40, 30);
  QCoreApplication::processEvents();
  QMdiArea* area = frame->MdiArea();
  const QRect visible = area->viewport()->rect();
  // An icon is in view when nothing lies over its middle.
  auto inView = [area](QMdiSubWindow* icon) {
    QWidget* top = area->viewport()->childAt(icon->geometry().center());
    while (top && top != icon) top = top->parentWidget();
    return top == icon;
  };

  const QRect normal0 = pages[0]->geometry(), normal2 = pages[2]->geometry();
  QAction* arrange = FindItem(menu, "&Arrange Icons");
  ASSERT_NE(arrange, nullptr);
  arrange->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(pages[0]->geometry(), normal0) << "moves nothing else";
  EXPECT_EQ(pages[2]->geometry(), normal2);
  EXPECT_FALSE(pages[0]->isMinimized() || pages[2]->isMinimized());
  ASSERT_TRUE(pages[1]->isMinimized() && pages[3]->isMinimized());
  EXPECT_EQ(pages[1]->geometry().bottom(), visible.bottom());
  EXPECT_EQ(pages[3]->geometry().bottom(), visible.bottom());
  EXPECT_EQ(pages[1]->geometry().left(), visible.left());
  EXPECT_EQ(pages[3]->geometry().left(), pages[1]->geometry().right() + 1);
  EXPECT_TRUE(inView(pages[1]));
  EXPECT_TRUE(inView(pages[3]));

  for (const char* item : {"&Cascade", "&Tile"}) {
    SCOPED_TRACE(item);
    pages[3]->move(40, 30);
    QAction* action = FindItem(menu, item);
    ASSERT_NE(action, nullptr);
    action->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(pages[1]->isMinimized() && pages[3]->isMinimized());
    for (CChildFrame* icon : {pages[1], pages[3]}) {
      EXPECT_EQ(icon->geometry().bottom(), visible.bottom());
      EXPECT_TRUE(inView(icon));
      for (CChildFrame* page : {pages[0], pages[2]}) {
        EXPECT_FALSE(page->geometry().intersects(icon->geometry()));
        EXPECT_TRUE(visible.contains(page->geometry()));
      }
    }
  }
  // Tile shares the room above the icons out whole.
  const int above = pages[1]->geometry().top();
  EXPECT_EQ(std::max(pages[0]->geometry().bottom(), pages[2]->geometry().bottom()), above - 1);
}

// While a page is maximised nothing is drawn over it: Arrange Icons, and a
// page minimised then, leave the icons out of sight under it; restored, the
// page shows the icons again along the bottom.
TEST_F(PageOpenerTest, ArrangeIconsDrawsNothingOverAMaximisedPage) {
  QMenu* menu = WindowMenu(frame.get());
  ASSERT_NE(menu, nullptr);
  QList<CChildFrame*> pages;
  for (int device = 0; device < 4; ++device) pages << Open(0, device);
  pages[1]->showMinimized();
  pages[3]->showMinimized();
  frame->MdiArea()->setActiveSubWindow(pages[0]);
  // Restored, the page leaves the bottom of the area, where the icons line
  // up, free.
  pages[0]->setGeometry(0, 0, 500, 300);
  pages[0]->showMaximized();
  QCoreApplication::processEvents();
  QMdiArea* area = frame->MdiArea();
  const QRect visible = area->viewport()->rect();
  ASSERT_TRUE(pages[0]->isMaximized());
  // Every point of the area shows the maximised page (its last row and its
  // scroll bars along the bottom and the right included).
  auto wholePage = [&] {
    int covered = 0;
    for (int y = visible.top(); y <= visible.bottom(); y += 7)
      for (int x = visible.left(); x <= visible.right(); x += 7) {
        QWidget* top = area->viewport()->childAt(x, y);
        while (top && top->parentWidget() != area->viewport()) top = top->parentWidget();
        if (top != pages[0] && covered++ == 0)
          ADD_FAILURE() << "at " << x << "," << y << ": " << (top ? top->windowTitle().toStdString() : "nothing");
      }
    return covered;
  };
  EXPECT_EQ(wholePage(), 0) << "maximised";
  QAction* arrange = FindItem(menu, "&Arrange Icons");
  ASSERT_NE(arrange, nullptr);
  arrange->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(wholePage(), 0) << "after Arrange Icons";
  ASSERT_TRUE(pages[1]->isMinimized() && pages[3]->isMinimized());
  EXPECT_EQ(pages[1]->geometry().bottom(), visible.bottom()) << "lined up under the page";

  pages[0]->showNormal();
  QCoreApplication::processEvents();
  for (CChildFrame* icon : {pages[1], pages[3]}) {
    QWidget* top = area->viewport()->childAt(icon->geometry().center());
    while (top && top != icon) top = top->parentWidget();
    EXPECT_EQ(top, icon) << "in view once the page is restored";
  }
}

// Window > New Window: the new page is titled with its own device and page
// kind, as the tree titles it, whatever page the tree opened last.
TEST_F(PageOpenerTest, NewWindowIsTitledWithItsOwnDeviceAndPageKind) {
  Devices().Rows[0].Name = "KDW8600";
  Devices().Rows[0].DeviceType = 0;
  if (Devices().DeviceCount < 1) Devices().DeviceCount = 1;
  Frame().SelectedDevice = 0;
  ChildFrameTitle = "KDW8600_Setup";
  frame->OpenDeviceView(3, 1);
  CChildFrame* setup = frame->ActiveChild();
  ChildFrameTitle = "KDW8600_Historical Trend";
  frame->OpenDeviceView(49, 1);
  ASSERT_NE(frame->ActiveChild(), setup);
  frame->MdiArea()->setActiveSubWindow(setup);
  frame->OnWindowNew();
  CChildFrame* second = frame->ActiveChild();
  ASSERT_NE(second, setup);
  ASSERT_EQ(second->Page()->ViewType(), 3);
  EXPECT_EQ(second->windowTitle(), "KDW8600_Setup");
  Devices().Reset();
}
