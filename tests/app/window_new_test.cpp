// Window > New Window opens another page of the active page's own device,
// page kind and feeder, whatever the tree selects; every feeder page keeps
// the feeder it was opened for, and its title names it.
#include <gtest/gtest.h>

#include <QMdiSubWindow>

#include "app/child_frame.h"
#include "app/device_tree.h"
#include "tests/support/page_fixture.h"
#include "views/meter_status/dlg_status_orva7240.h"

namespace {

using kdw::test::PageFixture;

// One device of each model: 0 8600, 1 8620, 2 7460, 3 7240, 4 7472.
constexpr int kModels = 5;

struct PageKind {
  int device;
  int viewType;
  int feeder;   // the tree's SelectedFeeder when the page opens
};

// Every page kind the tree opens, on every model that has it.
const PageKind kKinds[] = {
    {0, 0, 0},  {0, 3, 0},  {0, 6, 0},  {0, 10, 0}, {0, 13, 0}, {0, 49, 0},
    {1, 0, 0},  {1, 3, 0},  {1, 6, 0},  {1, 10, 0}, {1, 13, 0}, {1, 49, 0},
    {2, 16, 3}, {2, 17, 0}, {2, 22, 0}, {2, 31, 0}, {2, 37, 0}, {2, 49, 0},
    {3, 24, 0}, {3, 24, 5}, {3, 25, 0}, {3, 27, 0}, {3, 29, 0}, {3, 43, 0}, {3, 49, 0},
    {4, 16, 2}, {4, 42, 0}, {4, 41, 0}, {4, 22, 0}, {4, 37, 0}, {4, 49, 0},
};

class WindowNewTest : public PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    for (int d = 0; d < kModels; ++d) {
      SetDevice(d, d).Name = "KDW" + std::to_string(d);
      Frame().FeederCount[d] = 12;
    }
    Frame().AccessLevel = 1;   // the calibration pages
  }

  void TearDown() override {
    ChildFrameTitle.clear();
    PageFixture::TearDown();
  }

  // Opens a page as a double-click on its tree item does.
  CChildFrame* OpenFromTree(int device, int viewType, int feeder) {
    Frame().SelectedDevice = device;
    Frame().SelectedFeeder[device] = feeder;
    ChildFrameTitle = kdw::TreePageTitle(device, viewType);
    frame->OpenDeviceView(viewType, device + 1);
    return frame->ActiveChild();
  }
};

TEST_F(WindowNewTest, OpensThePageOfTheActivePagesOwnDeviceKindAndFeeder) {
  for (const PageKind& kind : kKinds) {
    SCOPED_TRACE(testing::Message() << "device " << kind.device << " kind " << kind.viewType << " feeder "
                                    << kind.feeder);
    CChildFrame* original = OpenFromTree(kind.device, kind.viewType, kind.feeder);
    ASSERT_NE(original, nullptr);
    ASSERT_NE(original->Page(), nullptr);
    const QString title = original->windowTitle();
    // The tree then selects a device of another model, and another feeder.
    const int other = (kind.device + 2) % kModels;
    Frame().SelectedDevice = other;
    Frame().SelectedFeeder[kind.device] = kind.feeder + 1;
    Frame().SelectedFeeder[other] = kind.feeder + 1;
    frame->MdiArea()->setActiveSubWindow(original);

    frame->OnWindowNew();
    CChildFrame* copy = frame->ActiveChild();
    ASSERT_NE(copy, original);
    ASSERT_NE(copy->Page(), nullptr);
    EXPECT_EQ(copy->Page()->DeviceIndex(), kind.device);
    EXPECT_EQ(copy->Page()->TemplateIndex(), original->Page()->TemplateIndex());
    EXPECT_EQ(copy->Page()->Feeder(), kind.feeder);
    EXPECT_EQ(copy->Page()->Document(), original->Page()->Document());
    EXPECT_EQ(copy->windowTitle(), title);
    // The tree's selection is left as it was.
    EXPECT_EQ(Frame().SelectedDevice, other);
    EXPECT_EQ(Frame().SelectedFeeder[kind.device], kind.feeder + 1);

    // Closing the copy leaves the original whole, and still in the table.
    copy->close();
    FlushDeletes();
    EXPECT_EQ(original->Page()->Feeder(), kind.feeder);
    original->close();
    FlushDeletes();
    ASSERT_EQ(OpenChildren(), 0);
  }
}

// The feeder pages of a 7460 and of a 7240: a second feeder item opens a page
// of its own, and a copy closing changes nothing on the original.
TEST_F(WindowNewTest, FeederPagesKeepTheirFeeder) {
  for (const PageKind& kind : {PageKind{2, 16, 1}, PageKind{3, 24, 1}}) {
    SCOPED_TRACE(kind.viewType);
    CChildFrame* first = OpenFromTree(kind.device, kind.viewType, 1);
    CChildFrame* second = OpenFromTree(kind.device, kind.viewType, 2);
    ASSERT_TRUE(first && second);
    EXPECT_NE(second, first);
    EXPECT_EQ(first->Page()->Feeder(), 1);
    EXPECT_EQ(second->Page()->Feeder(), 2);
    // The first feeder's item brings its own page forward.
    EXPECT_EQ(OpenFromTree(kind.device, kind.viewType, 1), first);

    frame->MdiArea()->setActiveSubWindow(first);
    frame->OnWindowNew();
    CChildFrame* copy = frame->ActiveChild();
    ASSERT_NE(copy, first);
    EXPECT_EQ(copy->windowTitle(), QStringLiteral("KDW%1_1 Feeder").arg(kind.device));
    copy->close();
    FlushDeletes();
    EXPECT_EQ(first->Page()->Feeder(), 1);
    // Each feeder page's title names its own feeder.
    const QString name = QStringLiteral("KDW%1").arg(kind.device);
    EXPECT_EQ(first->windowTitle(), name + "_1 Feeder");
    EXPECT_EQ(second->windowTitle(), name + "_2 Feeder");
    if (auto* page = dynamic_cast<CDlgStatusORVA7240*>(first->Page())) {
      page->OnTimer(CDlgStatusORVA7240::kTimerId);
      EXPECT_EQ(page->ShownFeeder(), 1);
    }
    first->close();
    second->close();
    FlushDeletes();
  }
}

}  // namespace
