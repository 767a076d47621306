// The device list file as the operator meets it: a list that could not be
// read is reported once at start and never saved over; every save that fails
// says so.
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/file_dialog.h"
#include "app/link_dialogs.h"
#include "app/main_frame.h"
#include "app/menu_commands.h"
#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/request_queue.h"
#include "comm/viewer/com_view.h"
#include "platform/profile.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

namespace {

class DeviceListFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kdw::test::EnsureQApplication();
    previousFiles_ = kdw::SetFileDialogFunction([this](const kdw::FileDialogRequest&) { return answer; });
    previousDialogs_ = kdw::SetMenuDialogs({
        .fontSize = [](int& size, QWidget*) {
          size = 12;
          return true;
        },
        .deviceListEditor = [](QWidget*) { return true; },
    });
    previousRunner_ = kdw::SetLinkDialogRunner([](kdw::LinkSettingsDialog&) { return int(QDialog::Accepted); });
  }
  void TearDown() override {
    frame.reset();
    kdw::SetLinkDialogRunner(std::move(previousRunner_));
    kdw::SetMenuDialogs(std::move(previousDialogs_));
    kdw::SetFileDialogFunction(std::move(previousFiles_));
    DestroyProtocolViewer();
    InitAllQueuesAndRings();
    ResetCommState();
    Frame().Reset();
    Devices().Reset();
  }
  void MakeFrame() {
    CMainFrame::Options options;
    options.programDirectory = QString::fromStdString(dir.path().string());
    options.startCommunication = false;
    frame = std::make_unique<CMainFrame>(options);
  }
  // Font Size, Add/Remove and Connect Setup, each of which saves the list.
  void RunEverySave() {
    frame->OnFontSize();
    frame->OnAddRemove();
    OnConnectSetup(0, frame.get());
  }
  int CountContaining(const QString& part) const {
    int n = 0;
    for (const QString& t : messages.texts) n += t.contains(part) ? 1 : 0;
    return n;
  }

  kdw::test::TempDir dir;
  const std::string listPath = dir / "KDW_Config.ini";
  kdw::test::MessageRecorder messages;
  QString answer;
  std::unique_ptr<CMainFrame> frame;

 private:
  kdw::FileDialogFunction previousFiles_;
  kdw::MenuDialogs previousDialogs_;
  kdw::LinkDialogRunner previousRunner_;
};

TEST_F(DeviceListFileTest, AListThatCouldNotBeReadIsToldOnceAndNeverSavedOver) {
  std::filesystem::create_directory(listPath);  // opens, but reads fail
  MakeFrame();
  ASSERT_EQ(messages.texts.size(), 1);
  EXPECT_TRUE(messages.texts[0].contains("could not read"));
  EXPECT_TRUE(messages.texts[0].contains(QString::fromStdString(listPath)));
  EXPECT_EQ(Devices().DeviceCount, 0);

  // Each save is refused, with a word to the operator, and the file stays.
  RunEverySave();
  EXPECT_EQ(messages.texts.size(), 4);
  EXPECT_EQ(CountContaining("not saved"), 3);
  EXPECT_EQ(CountContaining(QString::fromStdString(listPath)), 4);
  EXPECT_TRUE(std::filesystem::is_directory(listPath));

  // Config Write to another file: the list goes there, and later saves too.
  const std::string other = dir / "other.ini";
  answer = QString::fromStdString(other);
  frame->OnConfigWrite();
  EXPECT_EQ(messages.texts.size(), 4);
  EXPECT_EQ(Devices().DeviceListPath, other);
  RunEverySave();
  EXPECT_EQ(messages.texts.size(), 4);
  EXPECT_EQ(kdw::GetPrivateProfileInt("ORVA", "FONT  Size", -1, other), 12);
  EXPECT_TRUE(std::filesystem::is_directory(listPath));
}

TEST_F(DeviceListFileTest, ConfigReadOfAListThatCouldNotBeReadKeepsTheListInUse) {
  DeviceList start;
  start.DeviceCount = 1;
  start.Rows[0] = DeviceConfig::DefaultDevice();
  start.Rows[0].Name = "Start";
  ASSERT_TRUE(SaveDeviceList(listPath, start));
  MakeFrame();
  EXPECT_TRUE(messages.texts.isEmpty());
  const std::string bad = dir / "folder.ini";
  std::filesystem::create_directory(bad);
  answer = QString::fromStdString(bad);
  frame->OnConfigRead();
  ASSERT_EQ(messages.texts.size(), 1);
  EXPECT_TRUE(messages.texts[0].contains("could not read"));
  EXPECT_TRUE(messages.texts[0].contains(QString::fromStdString(bad)));
  EXPECT_EQ(Devices().DeviceListPath, listPath);
  EXPECT_EQ(Devices().DeviceCount, 1);
  EXPECT_EQ(Devices().Rows[0].Name, "Start");
  EXPECT_FALSE(frame->IsTimerActive(CMainFrame::kTimerRestartWorkers));
  frame->OnFontSize();
  EXPECT_EQ(messages.texts.size(), 1);
  EXPECT_EQ(kdw::GetPrivateProfileInt("ORVA", "FONT  Size", -1, listPath), 12);
}

// A font size from the dialog beyond any grid's reach is bounded, also when
// the save is refused: the pages add to it when they make their fonts.
TEST_F(DeviceListFileTest, AHugeFontSizeIsBoundedEvenWhenTheSaveIsRefused) {
  std::filesystem::create_directory(listPath);  // opens, but reads fail
  MakeFrame();
  kdw::SetMenuDialogs({.fontSize = [](int& size, QWidget*) {
    size = 2147483647;
    return true;
  }});   // the fixture puts its own back
  frame->OnFontSize();
  EXPECT_EQ(CountContaining("not saved"), 1);
  EXPECT_EQ(Devices().FontSize, kMaxFontSize);
}

// A save that cannot be written (here: its folder is gone; a full disk alike)
// is told to the operator every time.
TEST_F(DeviceListFileTest, EverySaveThatFailsSaysSo) {
  const std::string sub = dir / "sub";
  std::filesystem::create_directory(sub);
  MakeFrame();
  answer = QString::fromStdString(sub + "/list.ini");
  frame->OnConfigWrite();
  ASSERT_TRUE(messages.texts.isEmpty());
  std::filesystem::remove_all(sub);
  RunEverySave();
  ASSERT_EQ(messages.texts.size(), 3);
  EXPECT_EQ(CountContaining("could not be saved"), 3);
  EXPECT_EQ(CountContaining(answer), 3);
}

}  // namespace
