// The application object: Qt with the C numeric locale, and a main frame that
// opens no page at start.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstring>
#include <thread>

#include <QMdiArea>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/application.h"
#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_device_list.h"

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

// A meter whose settings file (read at start) is a FIFO: the file is refused
// with a message, and the main window appears as usual. Should the start
// block on the FIFO, a writer lets it go after 10 s and the test fails.
TEST(Application, ASettingsFileThatIsAFifoDoesNotHoldTheStart) {
  kdw::test::EnsureQApplication();
  kdw::test::MessageRecorder messages;
  QTemporaryDir dir;
  const std::string fifo = dir.filePath("meter.csv").toStdString();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  {
    DeviceList list = kdw::test::SimDeviceList(1502, {{"meter", 2}});
    list.Rows[0].CsvFileName = fifo;
    list.Rows[0].ReadAtStart = 1;
    ASSERT_TRUE(SaveDeviceList(dir.filePath("KDW_Config.ini").toStdString(), list));
  }
  SettingsFromCsvFlag[0] = 0;
  std::atomic<bool> started{false}, released{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 1000 && !started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (!started) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        released = true;
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  int argc = 1;
  char a0[] = "kdw";
  char* argv[] = {a0, nullptr};
  {
    CORVA_DedodudApp app(argc, argv);
    CMainFrame::Options options;
    options.programDirectory = dir.path();
    options.startCommunication = false;
    const bool ok = app.InitInstance(options);
    started = true;
    watchdog.join();
    ASSERT_TRUE(ok);
    EXPECT_FALSE(released) << "the start waited on the FIFO";
    EXPECT_TRUE(app.MainFrame()->isVisible());
    EXPECT_EQ(Devices().DeviceCount, 1);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].startsWith("The settings file could not be read:"));
    EXPECT_TRUE(messages.texts[0].contains(QString::fromStdString(fifo) + ": not a regular file but a FIFO"));
    EXPECT_EQ(SettingsFromCsvFlag[0].load(), 0);
  }
  struct stat st;
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));  // kept, never replaced by a default file
}

}  // namespace
