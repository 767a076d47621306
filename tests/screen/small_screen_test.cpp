// The main window on a screen smaller than the size it opens with: this
// binary's application runs on offscreen screens, the first of 800 x 600.
#include <QApplication>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "app/main_frame.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "controls/widgets/screen_fit.h"
#include "tests/screen/screen_app.h"
#include "tests/support/temp_dir.h"

namespace {

class SmallScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(kdw::test::ScreenApplication(), nullptr);
    CMainFrame::Options options;
    options.programDirectory = QString::fromStdString(dir.path().string());
    options.startCommunication = false;
    frame = std::make_unique<CMainFrame>(options);
    frame->setScreen(Small());
    frame->move(Area().topLeft());
  }
  void TearDown() override {
    frame.reset();
    Devices().Reset();
    Frame().Reset();
  }
  static QScreen* Small() { return kdw::test::ScreenNamed(QStringLiteral("small")); }
  static QRect Area() { return Small()->availableGeometry(); }

  kdw::test::TempDir dir;
  std::unique_ptr<CMainFrame> frame;
};

TEST_F(SmallScreenTest, TheMainWindowOpensWithinTheScreen) {
  ASSERT_EQ(Area().size(), QSize(800, 600));
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  QCoreApplication::processEvents();
  EXPECT_TRUE(Area().contains(frame->frameGeometry())) << frame->frameGeometry().width() << " x "
                                                       << frame->frameGeometry().height();
  // The status bar shows whole, on the screen.
  QStatusBar* bar = frame->statusBar();
  EXPECT_TRUE(Area().contains(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
}

// A size or position the window was given that no longer fits the screen
// is brought back within it when it shows again.
TEST_F(SmallScreenTest, AWindowBeyondTheScreenComesBackWithinIt) {
  for (QRect placed : {QRect(0, 0, 1400, 1000), QRect(700, 500, 600, 400), QRect(-300, -200, 500, 400)}) {
    frame->hide();
    frame->setGeometry(placed);
    frame->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Area().contains(frame->frameGeometry()))
        << "placed at " << placed.x() << "," << placed.y() << " " << placed.width() << " x " << placed.height();
  }
}

// The window stays as it was where it fits; where it does not it keeps as
// much of its size and place as the area allows.
TEST(FitWithin, KeepsWhatFitsAndBringsTheRestInside) {
  const QRect area(0, 0, 800, 600);
  struct Case {
    QRect window, fitted;
  } cases[] = {
      {{10, 20, 640, 480}, {10, 20, 640, 480}},
      {{0, 0, 1200, 800}, {0, 0, 800, 600}},
      {{300, 200, 640, 480}, {160, 120, 640, 480}},
      {{-50, -10, 640, 480}, {0, 0, 640, 480}},
      {{100, 100, 1200, 480}, {0, 100, 800, 480}},
  };
  for (const Case& c : cases) EXPECT_EQ(kdw::FitWithin(c.window, area), c.fitted) << c.window.x() << "," << c.window.y();
  EXPECT_EQ(kdw::FitWithin(QRect(5, 5, 900, 700), QRect(100, 50, 700, 500)), QRect(100, 50, 700, 500));
}

}  // namespace
