// The application object: Qt with the C numeric locale, and a main frame that
// opens no page at start.
#include <clocale>
#include <cstring>

#include <QMdiArea>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/application.h"
#include "comm/device_list.h"
#include "tests/support/qt_app.h"

namespace {

TEST(Application, StartsWithTheCLocaleAndOnlyTheMainFrame) {
  kdw::test::EnsureQApplication();
  std::setlocale(LC_NUMERIC, "");
  int argc = 3;
  char a0[] = "kdw", a1[] = "some.ini", a2[] = "/switch";
  char* argv[] = {a0, a1, a2, nullptr};
  QTemporaryDir dir;
  {
    CORVA_DedodudApp app(argc, argv);
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_EQ(CORVA_DedodudApp::Instance(), &app);
    CMainFrame::Options options;
    options.programDirectory = dir.path();
    options.startCommunication = false;
    ASSERT_TRUE(app.InitInstance(options));
    ASSERT_NE(app.MainFrame(), nullptr);
    EXPECT_EQ(GetMainFrame(), app.MainFrame());
    EXPECT_TRUE(app.MainFrame()->isVisible());
    EXPECT_EQ(app.MainFrame()->windowTitle(), "Vanto KDW Dedodud");
    EXPECT_TRUE(app.MainFrame()->MdiArea()->subWindowList().isEmpty());
    // Without a device list file: the one default device.
    EXPECT_EQ(Devices().DeviceCount, 1);
  }
  EXPECT_EQ(GetMainFrame(), nullptr);
  EXPECT_EQ(CORVA_DedodudApp::Instance(), nullptr);
}

}  // namespace
