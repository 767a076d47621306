// Page kinds, the shared document's table of open pages and the opener.
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPalette>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/child_frame.h"
#include "app/device_page.h"
#include "app/doc_templates.h"
#include "app/document.h"
#include "app/main_frame.h"
#include "comm/frame_state.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"

namespace {

void FlushDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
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
  EXPECT_EQ(first->size(), QSize(700, 550));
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
  EXPECT_EQ(second->windowTitle(), first->windowTitle());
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
