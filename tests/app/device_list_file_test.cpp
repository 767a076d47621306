// The device list file as the operator meets it: a list that could not be
// read is reported once at start and never saved over; every save that fails
// says so.
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
#include "platform/atomic_file_writer.h"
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

  // Config Write onto that same file is refused alike.
  answer = QString::fromStdString(listPath);
  frame->OnConfigWrite();
  EXPECT_EQ(messages.texts.size(), 5);
  EXPECT_EQ(CountContaining("not saved"), 4);
  EXPECT_EQ(Devices().DeviceListPath, listPath);

  // Config Write to another file: the list goes there, and later saves too.
  const std::string other = dir / "other.ini";
  answer = QString::fromStdString(other);
  frame->OnConfigWrite();
  EXPECT_EQ(messages.texts.size(), 5);
  EXPECT_EQ(Devices().DeviceListPath, other);
  RunEverySave();
  EXPECT_EQ(messages.texts.size(), 5);
  EXPECT_EQ(kdw::GetPrivateProfileInt("ORVA", "FONT  Size", -1, other), 12);
  EXPECT_TRUE(std::filesystem::is_directory(listPath));
}

// A file that was read but holds no device list (no [ORVA] section: another
// file, or a list whose section line was lost) is told once at start, and
// every save refuses to replace it with the empty list, Config Write onto
// that same file too.
TEST_F(DeviceListFileTest, AFileThatHoldsNoListIsToldOnceAndNeverSavedOver) {
  const std::string original = "ORVA Count=2\r\n[Device-1]\r\nDevice  Name=A\r\n[Device-2]\r\nDevice  Name=B\r\n";
  kdw::test::WriteWholeFile(listPath, original);
  MakeFrame();
  ASSERT_EQ(messages.texts.size(), 1);
  EXPECT_TRUE(messages.texts[0].contains("holds no device list"));
  EXPECT_TRUE(messages.texts[0].contains(QString::fromStdString(listPath)));
  EXPECT_EQ(Devices().DeviceCount, 0);

  RunEverySave();
  answer = QString::fromStdString((dir.path() / "." / "KDW_Config.ini").string());
  frame->OnConfigWrite();
  EXPECT_EQ(messages.texts.size(), 5);
  EXPECT_EQ(CountContaining("not saved"), 4);
  EXPECT_EQ(CountContaining("holds no device list"), 5);
  EXPECT_EQ(Devices().DeviceListPath, listPath);
  EXPECT_EQ(kdw::test::ReadWholeFile(listPath), original);

  // Config Read of it keeps the list in use, and says why.
  Devices().DeviceCount = 1;
  Devices().Rows[0].Name = "in use";
  answer = QString::fromStdString(listPath);
  frame->OnConfigRead();
  EXPECT_EQ(messages.texts.size(), 6);
  EXPECT_TRUE(messages.texts.back().contains("holds no device list"));
  EXPECT_EQ(Devices().Rows[0].Name, "in use");
  EXPECT_EQ(kdw::test::ReadWholeFile(listPath), original);

  // Another file takes the list and the saves after it.
  const std::string other = dir / "other.ini";
  answer = QString::fromStdString(other);
  frame->OnConfigWrite();
  RunEverySave();
  EXPECT_EQ(messages.texts.size(), 6);
  EXPECT_EQ(kdw::GetPrivateProfileString("Device-1", "Device  Name", "", other), "in use");
  EXPECT_EQ(kdw::test::ReadWholeFile(listPath), original);
}

// A list that holds devices but no count that reads as a number would start
// with no devices, and its next save would drop them all: it is told once
// at start and no save writes over it.
TEST_F(DeviceListFileTest, AListWithoutADeviceCountIsToldOnceAndNeverSavedOver) {
  const std::string original =
      "[ORVA]\r\nFONT  Size=9\r\nORVA Count=two\r\n[Device-1]\r\nDevice  Name=A\r\n[Device-2]\r\nDevice  Name=B\r\n";
  kdw::test::WriteWholeFile(listPath, original);
  MakeFrame();
  ASSERT_EQ(messages.texts.size(), 1);
  EXPECT_TRUE(messages.texts[0].contains("device count"));
  EXPECT_TRUE(messages.texts[0].contains(QString::fromStdString(listPath)));
  EXPECT_EQ(Devices().DeviceCount, 0);

  RunEverySave();
  answer = QString::fromStdString(listPath);
  frame->OnConfigWrite();
  EXPECT_EQ(messages.texts.size(), 5);
  EXPECT_EQ(CountContaining("not saved"), 4);
  EXPECT_EQ(CountContaining("device count"), 5);
  EXPECT_EQ(kdw::test::ReadWholeFile(listPath), original);

  // Once the count is mended, Config Read takes the list and saves go to it.
  kdw::test::WriteWholeFile(listPath, "[ORVA]\r\nORVA Count=2\r\n" + original.substr(original.find("[Device-1]")));
  frame->OnConfigRead();
  EXPECT_EQ(messages.texts.size(), 5);
  ASSERT_EQ(Devices().DeviceCount, 2);
  frame->OnFontSize();
  EXPECT_EQ(messages.texts.size(), 5);
  EXPECT_EQ(kdw::GetPrivateProfileString("Device-2", "Device  Name", "", listPath), "B");
  EXPECT_EQ(kdw::GetPrivateProfileInt("ORVA", "FONT  Size", -1, listPath), 12);
}

// A count below the device sections the file holds loads the rows it
// covers, with no word; every save keeps the other sections as they stood.
TEST_F(DeviceListFileTest, SectionsPastTheCountSurviveEverySave) {
  const std::string hidden = "[Device-3]\r\nDevice  Name=Spare feeder\r\nDevice  Type=3\r\n";
  kdw::test::WriteWholeFile(listPath, "[ORVA]\r\nORVA Count=2\r\n[Device-1]\r\nDevice  Name=A\r\n"
                                      "[Device-2]\r\nDevice  Name=B\r\n" + hidden);
  MakeFrame();
  EXPECT_TRUE(messages.texts.isEmpty());
  ASSERT_EQ(Devices().DeviceCount, 2);
  RunEverySave();
  EXPECT_TRUE(messages.texts.isEmpty());
  const std::string text = kdw::test::ReadWholeFile(listPath);
  EXPECT_NE(text.find("ORVA Count=2\r\n"), std::string::npos);
  EXPECT_NE(text.find("FONT  Size=12\r\n"), std::string::npos);
  EXPECT_NE(text.find(hidden), std::string::npos);
  // Config Write takes them along to another file.
  const std::string other = dir / "other.ini";
  answer = QString::fromStdString(other);
  frame->OnConfigWrite();
  EXPECT_TRUE(messages.texts.isEmpty());
  EXPECT_NE(kdw::test::ReadWholeFile(other).find(hidden), std::string::npos);
}

// A list whose lines all end in a CR alone (an old editor's format) starts
// the program with its devices, and the next save keeps them.
TEST_F(DeviceListFileTest, AListWithLoneCarriageReturnsKeepsItsDevicesThroughASave) {
  kdw::test::WriteWholeFile(listPath,
                            "[ORVA]\rFONT  Size=9\rORVA Count=2\r[Device-1]\rDevice  Name=Incomer\r"
                            "Device  Type=3\rIP   Address=10.0.0.7\r[Device-2]\rDevice  Name=Pump\r"
                            "Device  Type=1\r");
  MakeFrame();
  EXPECT_TRUE(messages.texts.isEmpty());
  ASSERT_EQ(Devices().DeviceCount, 2);
  const DeviceList before = Devices();
  frame->OnFontSize();
  EXPECT_TRUE(messages.texts.isEmpty());
  DeviceList after;
  ASSERT_TRUE(LoadDeviceList(listPath, after));
  EXPECT_EQ(after.FontSize, 12);
  ASSERT_EQ(after.DeviceCount, 2);
  EXPECT_EQ(after.Rows[0], before.Rows[0]);
  EXPECT_EQ(after.Rows[1], before.Rows[1]);
  EXPECT_EQ(after.Rows[0].Name, "Incomer");
  EXPECT_EQ(after.Rows[0].IpAddress, "10.0.0.7");
  EXPECT_EQ(after.Rows[1].Name, "Pump");
  const std::string text = kdw::test::ReadWholeFile(listPath);
  EXPECT_NE(text.find("ORVA Count=2\r\n[Device-1]\r\nDevice  Name=Incomer\r\n"), std::string::npos);
  EXPECT_NE(text.find("[Device-2]\r\nDevice  Name=Pump\r\n"), std::string::npos);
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

// A save that cannot be written (its folder gone, a full disk) is told to
// the operator every time, with the file and why.
TEST_F(DeviceListFileTest, EverySaveThatFailsSaysSoAndWhy) {
  const std::string sub = dir / "sub";
  std::filesystem::create_directory(sub);
  MakeFrame();
  answer = QString::fromStdString(sub + "/list.ini");
  frame->OnConfigWrite();
  ASSERT_TRUE(messages.texts.isEmpty());
  const std::string earlier = kdw::test::ReadWholeFile(sub + "/list.ini");

  kdw::SetAtomicWriteFault([](kdw::AtomicWriteStep s) { return s == kdw::AtomicWriteStep::Write ? ENOSPC : 0; });
  RunEverySave();
  kdw::SetAtomicWriteFault({});
  ASSERT_EQ(messages.texts.size(), 3);
  EXPECT_EQ(CountContaining("could not be saved"), 3);
  EXPECT_EQ(CountContaining(answer + ": " + std::strerror(ENOSPC)), 3);
  EXPECT_EQ(CountContaining(": " + QString::fromUtf8(std::strerror(ENOSPC)) + "\nThe file that was there is kept as it was."), 3);
  EXPECT_EQ(kdw::test::ReadWholeFile(sub + "/list.ini"), earlier);

  messages.texts.clear();
  std::filesystem::remove_all(sub);
  RunEverySave();
  ASSERT_EQ(messages.texts.size(), 3);
  EXPECT_EQ(CountContaining("could not be saved"), 3);
  EXPECT_EQ(CountContaining(answer + ": " + std::strerror(ENOENT)), 3);
  EXPECT_EQ(CountContaining("kept as it was"), 0);  // there was no file to keep
}

// A save that an earlier run was killed in while it wrote over its file in
// place left its note behind; the program tells it at its start, naming the
// file.
TEST_F(DeviceListFileTest, ASaveKilledInAnEarlierRunIsToldAtStart) {
  const std::string tmp = dir / "tmp";
  std::filesystem::create_directory(tmp);
  const char* was = std::getenv("TMPDIR");
  const std::string previous = was ? was : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  kdw::test::WriteWholeFile(tmp + "/kdw-inplace-Ab12Cd", listPath + "\n");
  MakeFrame();
  if (was) {
    ::setenv("TMPDIR", previous.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(CountContaining("A save was interrupted while it wrote over the file\n" + QString::fromStdString(listPath)), 1);
  EXPECT_FALSE(std::filesystem::exists(tmp + "/kdw-inplace-Ab12Cd"));
}

}  // namespace
