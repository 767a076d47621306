// The data files' commands behind their file dialogs, the messages they show
// through the message box, the minute logger hook and the start-up preload.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/data_file_commands.h"
#include "app/file_dialog.h"
#include "app/main_frame.h"
#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "datafiles/data_messages.h"
#include "datafiles/meter_settings_csv.h"
#include "datafiles/settings_staging.h"
#include "datafiles/sqlite_db.h"
#include "datafiles/trend_log_thread.h"
#include "tests/datafiles/test_util.h"
#include "tests/support/fake_clock.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"

namespace {

// Answers every file dialog with `answer` and keeps the requests.
class DialogRecorder {
 public:
  DialogRecorder() {
    previous_ = kdw::SetFileDialogFunction([this](const kdw::FileDialogRequest& r) {
      requests.push_back(r);
      return answer;
    });
  }
  ~DialogRecorder() { kdw::SetFileDialogFunction(std::move(previous_)); }
  QString answer;
  std::vector<kdw::FileDialogRequest> requests;

 private:
  kdw::FileDialogFunction previous_;
};

std::string ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

class DataFileCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kdw::test::EnsureQApplication();
    Frame().Reset();
    ResetCommState();
    // Devices read, holding zeros.
    for (int d = 0; d < 4; ++d) {
      m_ORVA_Memory[d].Clear();
      kdwtest::MarkSettingsRead(m_ORVA_Memory[d]);
    }
    InstallDataFileHooks(nullptr);
  }
  void TearDown() override {
    kdw::SetDataMessageHandler(nullptr);
    for (int d = 0; d < 4; ++d) m_ORVA_Memory[d].Clear();
    Frame().Reset();
  }
  QTemporaryDir dir;
  DialogRecorder dialogs;
  kdw::test::MessageRecorder messages;
};

TEST_F(DataFileCommandsTest, ReadCommandsAskForAFileAndFlagTheirPages) {
  const QString path = dir.filePath("m.csv");
  ResetSettingsStaging7240();
  Staging().main7240[1] = 24;
  ASSERT_TRUE(WriteMeterCsv7240(path.toStdString()));

  Frame().SelectedDevice = 2;
  dialogs.answer = path;
  OnReadSettingsCsv7240();
  ASSERT_EQ(dialogs.requests.size(), 1u);
  const kdw::FileDialogRequest& r = dialogs.requests[0];
  EXPECT_FALSE(r.save);
  EXPECT_EQ(r.caption, "DB Open");
  EXPECT_EQ(r.fileName, "*.csv");
  EXPECT_EQ(r.defaultSuffix, "csv");
  EXPECT_EQ(r.filter, "csv Files(*.csv);;All Files(*.*)");
  EXPECT_EQ(r.directory, QDir::currentPath());
  EXPECT_EQ(m_ORVA_Memory[2].Get(10001), 24);
  EXPECT_EQ(Frame().ReplyFlags[2][35], 3);
  EXPECT_EQ(Frame().ReplyFlags[2][36], 3);
  EXPECT_EQ(Frame().ReplyFlags[2][32], 0);
  EXPECT_EQ(SettingsFromCsvFlag[2].load(), 1);
  EXPECT_TRUE(messages.texts.isEmpty());

  // Cancel: nothing happens.
  dialogs.answer.clear();
  Frame().SelectedDevice = 1;
  OnReadSettingsCsv7460();
  OnWriteSettingsCsv7460();
  ReadMotorSettingFile();
  WriteMotorSettingFile();
  EXPECT_EQ(dialogs.requests.size(), 5u);
  EXPECT_EQ(Frame().ReplyFlags[1][32], 0);
  EXPECT_EQ(SettingsFromCsvFlag[1].load(), 0);
  EXPECT_EQ(dialogs.requests[2].caption, "DB Write");
  EXPECT_TRUE(dialogs.requests[2].save);
  EXPECT_EQ(dialogs.requests[3].caption, "Setting File Open");
  EXPECT_EQ(dialogs.requests[4].caption, "Setting File Write");
}

TEST_F(DataFileCommandsTest, WritesOfSettingsNeverReadAskForNoFile) {
  Frame().SelectedDevice = 1;
  m_ORVA_Memory[1].Clear();
  dialogs.answer = dir.filePath("never.csv");
  OnWriteSettingsCsv7460();
  OnWriteSettingsCsv7240();
  WriteMotorSettingFile();
  EXPECT_TRUE(dialogs.requests.empty());
  EXPECT_FALSE(QFile::exists(dir.filePath("never.csv")));
  EXPECT_EQ(messages.texts, QStringList({kdw::kReadFirstMessage, kdw::kReadFirstMessage,
                                         kdw::kReadFirstRelayMessage}));
}

TEST_F(DataFileCommandsTest, FailuresReachTheMessageBox) {
  Frame().SelectedDevice = 0;
  dialogs.answer = dir.filePath("no/such/folder/x.csv");
  OnWriteSettingsCsv7240();
  WriteMotorSettingFile();
  ReadMotorSettingFile();
  // The writers say which file and why after their own text.
  const QString why = "\n" + dir.filePath("no/such/folder/x.csv") + ": No such file or directory";
  EXPECT_EQ(messages.texts,
            QStringList({"Create a file fails" + why, "Create a file fails.!" + why, "File Open Error.!"}));
}

TEST_F(DataFileCommandsTest, RelayFileRoundTripThroughTheCommands) {
  Frame().SelectedDevice = 3;
  m_ORVA_Memory[3].Set(69, 1);
  m_ORVA_Memory[3].Set(118, 33);
  dialogs.answer = dir.filePath("relay.csv") + "  ";  // trailing blanks are dropped
  WriteMotorSettingFile();
  EXPECT_NE(ReadAll(dir.filePath("relay.csv")).find("Protection,Frequency,50 Hz\r\n"),
            std::string::npos);
  m_ORVA_Memory[3].Clear();
  ReadMotorSettingFile();
  EXPECT_EQ(m_ORVA_Memory[3].Get(69), 1);
  EXPECT_EQ(m_ORVA_Memory[3].Get(118), 33);
  EXPECT_EQ(Frame().ReplyFlags[3][3], 3);
  EXPECT_EQ(Frame().ReplyFlags[3][23], 3);
  EXPECT_EQ(Frame().ReplyFlags[3][30], 3);
}

TEST_F(DataFileCommandsTest, OpenSettingsSheetMakesTheWriteTakeTheMainPagesValues) {
  CMainFrame::Options options;
  options.programDirectory = dir.path();
  options.startCommunication = false;
  auto frame = std::make_unique<CMainFrame>(options);
  frame->show();
  Frame().SelectedDevice = 0;
  m_ORVA_Memory[0].Set(20122, 12);
  dialogs.answer = dir.filePath("closed.csv");
  OnWriteSettingsCsv7460();
  EXPECT_NE(ReadAll(dir.filePath("closed.csv")).find("\r\n0,0,0,12,"), std::string::npos);

  for (int viewType : {31, 41}) {
    frame->OpenDeviceView(viewType, 1);
    ASSERT_TRUE(frame->IsDeviceViewOpen(0, viewType));
    Frame().SelectedDevice = 0;
    Frame().MainSettingsCache[0][2] = 30;
    dialogs.answer = dir.filePath("open.csv");
    OnWriteSettingsCsv7460();
    EXPECT_NE(ReadAll(dir.filePath("open.csv")).find("\r\n0,0,0,30,"), std::string::npos)
        << viewType;
    frame->MdiArea()->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  frame.reset();
}

TEST_F(DataFileCommandsTest, FrameCreationPreloadsAndTheMinuteTickRunsTheLogger) {
  // A 7460 whose settings file is read at start.
  DeviceList list;
  list.DeviceCount = 1;
  list.Rows[0] = DeviceConfig::DefaultRow(0);
  list.Rows[0].DeviceType = 2;
  list.Rows[0].ReadAtStart = 1;
  list.Rows[0].CsvFileName = dir.filePath("start.csv").toStdString();
  list.Rows[0].TrendFlag = 1;
  ASSERT_TRUE(SaveDeviceList(dir.filePath("KDW_Config.ini").toStdString(), list));
  CMainFrame::Options options;
  options.programDirectory = dir.path();
  options.startCommunication = false;
  auto frame = std::make_unique<CMainFrame>(options);
  // The missing file was created with the defaults and loaded.
  EXPECT_TRUE(QFile::exists(dir.filePath("start.csv")));
  EXPECT_EQ(m_ORVA_Memory[0].Get(20122), 54);
  EXPECT_EQ(SettingsFromCsvFlag[0].load(), 1);

  // The minute tick writes the device's trend file under the current folder.
  const QString old = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  frame->LastTrendMinute = -2;  // the next check sees a new minute
  frame->OnTimer(CMainFrame::kTimerMinuteTick);
  QDir::setCurrent(old);
  // The logger's thread writes the minute (into the folder of the tick).
  EXPECT_TRUE(frame->TrendLogger().WaitIdle(10000));
  EXPECT_TRUE(QDir(dir.filePath("Trend/01")).exists());
  EXPECT_FALSE(QDir(dir.filePath("Trend/01")).entryList({"*.db"}).isEmpty());
  frame.reset();
  Devices().Reset();
}

// Rows of one minute (DDhhmm) in a trend file, as another reader sees them.
// -1 when the file cannot be read.
int RowsOfMinute(const QString& file, int minute) {
  try {
    SqliteDb db;
    db.OpenDatabaseReadOnly(file.toStdString());
    return db.RunSqlScalar("select count(*) from orva where Time >= " +
                           std::to_string(minute * 100) + " and Time < " +
                           std::to_string(minute * 100 + 100));
  } catch (const SqliteException&) {
    return -1;
  }
}

// The logger's message on the screen holds up no minute and swallows no
// later failure: while the box of a failed minute is open the next minutes
// are written (the failed one too, once its file is mended), and a failure
// met meanwhile opens no second box but shows once the box is answered.
TEST_F(DataFileCommandsTest, TheMinuteAfterAFailedMinuteIsLoggedWhileItsMessageIsOpen) {
  kdw::test::ScopedTimeZone utc("UTC0");
  kdw::test::FakeClock clock;
  clock.now = 1804230181;  // 5 March 2027, 07:03:01
  kdw::test::ScopedClock scopedClock(&clock);
  DeviceList list;
  list.DeviceCount = 2;
  for (int d = 0; d < 2; ++d) {
    list.Rows[d] = DeviceConfig::DefaultRow(d);
    list.Rows[d].DeviceType = 1;  // relays: one row a minute
    list.Rows[d].TrendFlag = 1;
  }
  ASSERT_TRUE(SaveDeviceList(dir.filePath("KDW_Config.ini").toStdString(), list));
  CMainFrame::Options options;
  options.programDirectory = dir.path();
  options.startCommunication = false;
  auto frame = std::make_unique<CMainFrame>(options);
  const QString old = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  // Both months are no database: the first minute fails for both devices,
  // and every minute of device 2 fails.
  ASSERT_TRUE(QDir(dir.path()).mkpath("Trend/01"));
  ASSERT_TRUE(QDir(dir.path()).mkpath("Trend/02"));
  for (const char* name : {"Trend/01/2703.db", "Trend/02/2703.db"}) {
    QFile junk(dir.filePath(name));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'J'));
  }
  const QString month1 = dir.filePath("Trend/01/2703.db");
  // Each line names the device's month.
  const QString failure1 = QStringLiteral("에러발생 : Trend/01/2703.db: UNKNOWN_ERROR[26]: file is not a database");
  const QString failure2 = QStringLiteral("에러발생 : Trend/02/2703.db: UNKNOWN_ERROR[26]: file is not a database");

  // A timer tick as Qt gives it: only while the timer runs.
  auto minuteTimer = [&] {
    if (frame->IsTimerActive(CMainFrame::kTimerMinuteTick)) frame->OnTimer(CMainFrame::kTimerMinuteTick);
  };
  // The next minute is handed over, written, and its failures looked at.
  auto nextMinute = [&] {
    clock.now += 60;
    minuteTimer();
    EXPECT_TRUE(frame->TrendLogger().WaitIdle(10000));
    clock.now += 2;
    minuteTimer();
  };

  QStringList shown;
  int open = 0, mostOpen = 0;
  std::function<void()> whileOpen;
  auto previous = kdw::SetMessageFunction([&](const kdw::MessageRequest& r) {
    shown.append(r.text);
    mostOpen = std::max(mostOpen, ++open);
    if (whileOpen) std::exchange(whileOpen, nullptr)();
    --open;
    return kdw::MessageAnswer::Ok;
  });
  auto spoil = [&](const QString& name) {
    QFile junk(name + ".new");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'J'));
    junk.close();
    ASSERT_EQ(::rename((name + ".new").toLocal8Bit().constData(), name.toLocal8Bit().constData()), 0);
  };
  whileOpen = [&] {
    // The operator leaves the box open; device 1's file is mended meanwhile.
    QFile::remove(month1);
    nextMinute();  // 07:05: device 1 writes 07:04 and 07:05
    QCoreApplication::processEvents();
    EXPECT_EQ(RowsOfMinute(month1, 50704), 1);
    EXPECT_EQ(RowsOfMinute(month1, 50705), 1);
    spoil(month1);
    nextMinute();  // 07:06: device 1 fails anew, device 2 still fails
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.size(), 1);
  };
  nextMinute();  // 07:04: both fail, one box
  QCoreApplication::processEvents();
  EXPECT_EQ(shown, QStringList{failure1 + "\n" + failure2});
  EXPECT_FALSE(whileOpen);  // the box was open while the minutes above went by
  EXPECT_EQ(mostOpen, 1);
  EXPECT_FALSE(frame->TrendMessageOpen());
  // Answered: the failure met while it was open shows now.
  nextMinute();  // 07:07
  QCoreApplication::processEvents();
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[1], failure1);
  EXPECT_EQ(mostOpen, 1);
  // Mended again: device 1's waiting minutes go in, and nothing more shows.
  QFile::remove(month1);
  nextMinute();  // 07:08
  QCoreApplication::processEvents();
  for (int m = 50706; m <= 50708; ++m) EXPECT_EQ(RowsOfMinute(month1, m), 1) << m;
  EXPECT_EQ(shown.size(), 2);

  kdw::SetMessageFunction(std::move(previous));
  QDir::setCurrent(old);
  frame.reset();
  Devices().Reset();
}

// Closing the program while another program holds a month: the minutes that
// wait for it, and those that fell out of its queue before, are told in a
// box while the window is still there (and on the standard error stream),
// each device by its month file, with their count and first and last minute.
// After a signal no box opens: the lines go to the standard error stream,
// once.
TEST_F(DataFileCommandsTest, ClosingDuringAHoldTellsTheMinutesLeftUnwrittenBeforeTheWindowGoes) {
  for (bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "after a signal" : "File > Exit");
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    kdw::test::ScopedTimeZone utc("UTC0");
    kdw::test::FakeClock clock;
    clock.now = 1804230181;  // 5 March 2027, 07:03:01
    kdw::test::ScopedClock scopedClock(&clock);
    DeviceList list;
    list.DeviceCount = 3;
    for (int d = 0; d < 3; ++d) {
      list.Rows[d] = DeviceConfig::DefaultRow(d);
      list.Rows[d].DeviceType = 1;  // relays: one row a minute
      list.Rows[d].TrendFlag = 1;
    }
    ASSERT_TRUE(SaveDeviceList(dir.filePath("KDW_Config.ini").toStdString(), list));
    CMainFrame::Options options;
    options.programDirectory = dir.path();
    options.startCommunication = false;
    auto frame = std::make_unique<CMainFrame>(options);
    frame->show();
    frame->TrendLogger().SetHeldFileWaitMs(5);
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    auto nextMinute = [&] {
      clock.now += 60;
      if (frame->IsTimerActive(CMainFrame::kTimerMinuteTick)) frame->OnTimer(CMainFrame::kTimerMinuteTick);
      EXPECT_TRUE(frame->TrendLogger().WaitIdle(60000));
    };
    nextMinute();  // 07:04: every month is made
    sqlite3* held = nullptr;
    ASSERT_EQ(sqlite3_open(dir.filePath("Trend/01/2703.db").toUtf8().constData(), &held), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(held, "BEGIN EXCLUSIVE TRANSACTION", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int k = 0; k < 70; ++k) nextMinute();  // 07:05 .. 08:14: 10 fall out, 60 wait
    EXPECT_EQ(frame->TrendLogger().WaitingMinutes(0), 60);

    QStringList shown;
    bool windowThere = true;
    auto previous = kdw::SetMessageFunction([&](const kdw::MessageRequest& r) {
      shown.append(r.text);
      windowThere = windowThere && frame->isVisible();
      return kdw::MessageAnswer::Ok;
    });
    testing::internal::CaptureStderr();
    if (bySignal) kdw::EndMessages();
    frame->close();  // File > Exit, and SIGTERM
    kdw::EndMessages(false);
    const std::string printed = testing::internal::GetCapturedStderr();
    const std::string loss =
        "에러발생 : Trend/01/2703.db: 70 minutes from 2027-03-05 07:05 to 2027-03-05 08:14 were not written";
    if (bySignal) {
      EXPECT_TRUE(shown.isEmpty()) << shown.join(" | ").toStdString();
    } else {
      ASSERT_FALSE(shown.isEmpty());
      EXPECT_TRUE(shown.back().endsWith(QString::fromStdString(loss))) << shown.back().toStdString();
      EXPECT_TRUE(windowThere);
    }
    const size_t at = printed.find(loss);
    EXPECT_NE(at, std::string::npos) << printed;
    EXPECT_EQ(printed.find(loss, at + 1), std::string::npos) << "printed twice: " << printed;
    // The devices no one held have every minute.
    for (const char* month : {"Trend/02/2703.db", "Trend/03/2703.db"})
      EXPECT_EQ(RowsOfMinute(dir.filePath(month), 50705) + RowsOfMinute(dir.filePath(month), 50814), 2)
          << month;
    // Nothing is told twice: the frame's end has nothing more to say.
    testing::internal::CaptureStderr();
    frame.reset();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    int told = 0;
    for (const QString& box : shown) told += int(box.split(QLatin1Char('\n')).count(QString::fromStdString(loss)));
    EXPECT_EQ(told, bySignal ? 0 : 1);
    sqlite3_exec(held, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(held);
    kdw::SetMessageFunction(std::move(previous));
    QDir::setCurrent(old);
    Devices().Reset();
  }
}

}  // namespace
