// The main menu's commands: the device list written to and read from a file
// the operator picks (with the workers following the list read), the font
// size, the editor's OK, and the tool windows created once.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenuBar>
#include <QStatusBar>
#include <QPalette>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/file_dialog.h"
#include "app/link_dialogs.h"
#include "app/main_frame.h"
#include "app/menu_commands.h"
#include "app/shell_dialogs.h"
#include "app/tree_commands.h"
#include "comm/comm_state.h"
#include "comm/comm_log.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/request_queue.h"
#include "comm/viewer/com_view.h"
#include "comm/worker_control.h"
#include "controls/grid/GridCtrl.h"
#include "platform/profile.h"
#include "tests/support/devsim.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

namespace {

// Answers the file dialogs with a path (empty: Cancel) and keeps the requests.
class FileChooser {
 public:
  FileChooser() {
    previous_ = kdw::SetFileDialogFunction([this](const kdw::FileDialogRequest& r) {
      requests.push_back(r);
      return answer;
    });
  }
  ~FileChooser() { kdw::SetFileDialogFunction(std::move(previous_)); }
  QString answer;
  std::vector<kdw::FileDialogRequest> requests;

 private:
  kdw::FileDialogFunction previous_;
};

class MenuDialogsScope {
 public:
  explicit MenuDialogsScope(kdw::MenuDialogs dialogs) : previous_(kdw::SetMenuDialogs(std::move(dialogs))) {}
  ~MenuDialogsScope() { kdw::SetMenuDialogs(std::move(previous_)); }

 private:
  kdw::MenuDialogs previous_;
};

// A list of varied devices: every field differs between the rows and from
// the defaults.
void FillVariedList(DeviceList& list, int tcpPort) {
  list.Reset();
  list.DeviceCount = 3;
  list.FontSize = 11;
  const int types[] = {2, 1, 3};
  for (int i = 0; i < 3; ++i) {
    DeviceConfig& row = list.Rows[i];
    row.Name = "Feeder panel " + std::to_string(i + 1);
    row.UnitId = 10 + i;
    row.DeviceType = types[i];
    row.LinkType = i == 2 ? 0 : 1;
    row.IpAddress = "127.0.0.1";
    row.TcpPort = tcpPort;
    row.ComPort = 40 + i;
    row.BaudIndex = 3 + i;
    row.DataBits = 0;
    row.Parity = 1 + (i % 2);
    row.StopBits = 1;
    row.ModbusMode = i % 2;
    row.ViewMode = i == 2 ? 1 : 0;
    row.CsvFileName = "/data/settings " + std::to_string(i) + ".csv";
    row.ReadAtStart = i == 0 ? 1 : 0;
    row.ScanPeriod = 2 + i;
    row.ScanDelay = 30 + i;
    row.TrendFlag = i == 1 ? 1 : 0;
    row.LogFileFlag = i == 2 ? 1 : 0;
  }
}

class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override { kdw::test::EnsureQApplication(); }
  void TearDown() override {
    frame.reset();
    DestroyProtocolViewer();
    InitAllQueuesAndRings();
    ResetCommState();
    Frame().Reset();
    Devices().Reset();
  }
  // A frame whose device list folder holds one TCP device at `port`.
  void MakeFrame(bool communication, int port = 502) {
    DeviceList list;
    list.DeviceCount = 1;
    list.Rows[0] = DeviceConfig::DefaultDevice();
    list.Rows[0].Name = "Start";
    list.Rows[0].TcpPort = port;
    list.Rows[0].ScanPeriod = 1;
    list.Rows[0].ScanDelay = 20;
    ASSERT_TRUE(SaveDeviceList(dir / "KDW_Config.ini", list));
    CMainFrame::Options options;
    options.programDirectory = QString::fromStdString(dir.path().string());
    options.startCommunication = communication;
    frame = std::make_unique<CMainFrame>(options);
    frame->SetTreeRebuildHook([this] { ++rebuilds; });
  }

  kdw::test::TempDir dir;
  kdw::test::MessageRecorder messages;
  FileChooser files;
  std::unique_ptr<CMainFrame> frame;
  int rebuilds = 0;
};

TEST_F(MenusTest, ConfigWriteThenConfigReadRestoresEveryFieldAndRestartsTheWorkers) {
  kdw::test::DevSim sim{{"10:7460", "11:8620", "12:7240"}};
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  MakeFrame(true, sim.TcpPort());
  ASSERT_NE(frame->Workers(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Workers()->HasWorker(0); }, 5000));

  DeviceList expected;
  FillVariedList(expected, sim.TcpPort());
  DeviceList& list = Devices();
  for (int i = 0; i < kDeviceRows; ++i) list.Rows[i] = expected.Rows[i];
  list.DeviceCount = expected.DeviceCount;
  list.FontSize = expected.FontSize;

  // Config Write: a save dialog for an .ini file; later saves go there.
  const std::string path = dir / "saved list.ini";
  files.answer = QString::fromStdString(path);
  frame->OnConfigWrite();
  ASSERT_EQ(files.requests.size(), 1u);
  EXPECT_TRUE(files.requests[0].save);
  EXPECT_EQ(files.requests[0].caption, "DB Write");
  EXPECT_EQ(files.requests[0].fileName, "*.ini");
  EXPECT_EQ(files.requests[0].defaultSuffix, "ini");
  EXPECT_EQ(list.DeviceListPath, path);
  // The workers keep running.
  EXPECT_TRUE(frame->Workers()->HasWorker(0));
  EXPECT_FALSE(frame->Workers()->HasWorker(1));

  // Anything else in memory, then Config Read of the written file.
  list.Reset();
  list.DeviceCount = 1;
  list.DeviceListPath = dir / "KDW_Config.ini";
  const int rebuildsBefore = rebuilds;
  frame->OnConfigRead();
  ASSERT_EQ(files.requests.size(), 2u);
  EXPECT_FALSE(files.requests[1].save);
  EXPECT_EQ(files.requests[1].caption, "DB Open");
  EXPECT_EQ(list.DeviceListPath, path);
  EXPECT_EQ(list.DeviceCount, 3);
  EXPECT_EQ(list.FontSize, 11);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.Rows[i], expected.Rows[i]) << "row " << i;
  // The tree shows the new list at once; the workers follow 500 ms later.
  EXPECT_EQ(rebuilds, rebuildsBefore + 1);
  EXPECT_TRUE(frame->IsTimerActive(CMainFrame::kTimerRestartWorkers));
  EXPECT_EQ(frame->TimerInterval(CMainFrame::kTimerRestartWorkers), 500);
  EXPECT_FALSE(frame->Workers()->HasWorker(1));

  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return frame->Workers()->HasWorker(0) && frame->Workers()->HasWorker(1) && frame->Workers()->HasWorker(2);
      },
      8000));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frame->Workers()->Connected(i), 1);
  EXPECT_EQ(frame->Workers()->Connected(3), 0);
  EXPECT_FALSE(frame->IsTimerActive(CMainFrame::kTimerRestartWorkers));
  // The TCP devices of the new list talk to the simulator.
  EXPECT_TRUE(QTest::qWaitFor([] { return DeviceLinkState[0] == 1 && DeviceLinkState[1] == 1; }, 8000));
}

TEST_F(MenusTest, CancelledFileDialogsChangeNothing) {
  MakeFrame(false);
  DeviceList& list = Devices();
  const DeviceList before = list;
  files.answer.clear();
  frame->OnConfigWrite();
  frame->OnConfigRead();
  EXPECT_EQ(files.requests.size(), 2u);
  EXPECT_EQ(list.DeviceListPath, before.DeviceListPath);
  EXPECT_EQ(list.DeviceCount, before.DeviceCount);
  EXPECT_EQ(list.Rows[0], before.Rows[0]);
  EXPECT_FALSE(frame->IsTimerActive(CMainFrame::kTimerRestartWorkers));
  EXPECT_EQ(rebuilds, 0);
}

TEST_F(MenusTest, ConfigWriteThatFailsSaysSoAndKeepsTheFileInUse) {
  MakeFrame(false);
  const std::string inUse = Devices().DeviceListPath;
  files.answer = QString::fromStdString(dir / "no such folder/list.ini");
  frame->OnConfigWrite();
  EXPECT_EQ(Devices().DeviceListPath, inUse);
  ASSERT_EQ(messages.texts.size(), 1);
  EXPECT_TRUE(messages.texts[0].startsWith("Config Write failed"));
}

TEST_F(MenusTest, ConfigReadOfAMissingFileGivesTheDefaultDevice) {
  MakeFrame(false);
  files.answer = QString::fromStdString(dir / "missing.ini");
  frame->OnConfigRead();
  EXPECT_EQ(Devices().DeviceCount, 1);
  EXPECT_EQ(Devices().Rows[0].Name, "Device_1");
  EXPECT_TRUE(frame->IsTimerActive(CMainFrame::kTimerRestartWorkers));
}

TEST_F(MenusTest, FontSizeGoesIntoTheFileInUseAndBelowFiveIsSavedAsFive) {
  MakeFrame(false);
  // Config Write to a new file first: the font size goes there.
  const std::string written = dir / "other.ini";
  files.answer = QString::fromStdString(written);
  frame->OnConfigWrite();
  const std::string nextToProgram = kdw::test::ReadWholeFile(dir / "KDW_Config.ini");

  Devices().FontSize = 3;
  int shown = -1;
  int sizeDuringDialog = -1;
  MenuDialogsScope scope({.fontSize = [&](int& size, QWidget*) {
    shown = size;
    sizeDuringDialog = Devices().FontSize;
    size = 4;
    return true;
  }});
  frame->OnFontSize();
  EXPECT_EQ(shown, 3);             // the dialog shows the size as it stood
  EXPECT_EQ(sizeDuringDialog, 5);  // already raised while it runs
  EXPECT_EQ(Devices().FontSize, 5);
  EXPECT_EQ(kdw::GetPrivateProfileInt("ORVA", "FONT  Size", -1, written), 5);
  EXPECT_EQ(kdw::test::ReadWholeFile(dir / "KDW_Config.ini"), nextToProgram);

  MenuDialogsScope larger({.fontSize = [](int& size, QWidget*) {
    size = 14;
    return true;
  }});
  frame->OnFontSize();
  EXPECT_EQ(kdw::GetPrivateProfileInt("ORVA", "FONT  Size", -1, written), 14);

  // Cancel: nothing saved.
  MenuDialogsScope cancel({.fontSize = [](int& size, QWidget*) {
    size = 30;
    return false;
  }});
  frame->OnFontSize();
  EXPECT_EQ(Devices().FontSize, 14);
  EXPECT_EQ(kdw::GetPrivateProfileInt("ORVA", "FONT  Size", -1, written), 14);
}

TEST_F(MenusTest, AddRemoveOkRebuildsSavesAndRestartsCancelDoesNothing) {
  kdw::test::DevSim sim{{"1:7460", "2:7240"}};
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  MakeFrame(true, sim.TcpPort());
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Workers()->HasWorker(0); }, 5000));

  bool accept = false;
  MenuDialogsScope scope({.deviceListEditor = [&](QWidget*) {
    if (!accept) return false;
    DeviceList& list = Devices();
    list.Rows[1] = list.Rows[0];
    list.Rows[1].Name = "Added";
    list.Rows[1].UnitId = 2;
    list.Rows[1].DeviceType = 3;
    list.DeviceCount = 2;
    return true;
  }});
  const std::string before = kdw::test::ReadWholeFile(dir / "KDW_Config.ini");
  frame->OnAddRemove();
  EXPECT_EQ(rebuilds, 0);
  EXPECT_EQ(kdw::test::ReadWholeFile(dir / "KDW_Config.ini"), before);

  accept = true;
  frame->OnAddRemove();
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(kdw::GetPrivateProfileInt("ORVA", "ORVA Count", -1, dir / "KDW_Config.ini"), 2);
  EXPECT_EQ(kdw::GetPrivateProfileString("Device-2", "Device  Name", "", dir / "KDW_Config.ini"), "Added");
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Workers()->HasWorker(1); }, 8000));
  EXPECT_EQ(frame->Workers()->Connected(1), 1);
  EXPECT_TRUE(QTest::qWaitFor([] { return DeviceLinkState[1] == 1; }, 8000));
}

TEST_F(MenusTest, TheTreesConnectAndDisconnectReachTheFramesWorkers) {
  kdw::test::DevSim sim{{"1:7460"}};
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  MakeFrame(true, sim.TcpPort());
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Workers()->HasWorker(0); }, 5000));
  Frame().SelectedDevice = 0;
  EXPECT_TRUE(RunDeviceCommand(kCmdDisconnect, frame.get()));
  EXPECT_EQ(frame->Workers()->Connected(0), 0);
  EXPECT_FALSE(frame->Workers()->HasWorker(0));
  EXPECT_TRUE(RunDeviceCommand(kCmdConnect, frame.get()));
  EXPECT_EQ(frame->Workers()->Connected(0), 1);
  EXPECT_TRUE(frame->Workers()->HasWorker(0));
  EXPECT_TRUE(QTest::qWaitFor([] { return DeviceLinkState[0] == 1; }, 8000));
}

// Device Status View is made once: opened again after File > Font Size
// Change, it shows the new size, smaller or larger, and the names the list
// has then; while it is open it keeps its font.
TEST_F(MenusTest, StatusViewOpenedAfterAFontSizeChangeShowsTheNewSize) {
  MakeFrame(false);
  frame->show();
  int chosen = 24;
  MenuDialogsScope scope({.fontSize = [&](int& size, QWidget*) {
    size = chosen;
    return true;
  }});
  frame->OnFontSize();
  frame->OnStatusView();
  auto* dialog = qobject_cast<CDlgORVA_Device_Status*>(kdw::DeviceStatusDialog());
  ASSERT_NE(dialog, nullptr);
  CGridCtrl* grid = dialog->Grid();
  auto points = [&] { return grid->GetFont().pointSize(); };
  EXPECT_EQ(points(), 24);
  const int wide = grid->GetColumnWidth(1), tall = grid->GetRowHeight(1);

  chosen = 8;
  frame->OnFontSize();
  EXPECT_EQ(points(), 24) << "an open window keeps its font";
  dialog->reject();
  ASSERT_FALSE(dialog->isVisible());
  Devices().Rows[0].Name = "Renamed";
  frame->OnStatusView();
  ASSERT_EQ(kdw::DeviceStatusDialog(), dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(points(), 8);
  EXPECT_LT(grid->GetColumnWidth(1), wide);
  EXPECT_LT(grid->GetRowHeight(1), tall);
  EXPECT_EQ(grid->GetItemText(1, 0), "Renamed");

  chosen = 16;
  frame->OnFontSize();
  dialog->reject();
  frame->OnStatusView();
  EXPECT_EQ(points(), 16);
  EXPECT_GT(grid->GetRowHeight(1), 0);
  EXPECT_LT(grid->GetRowHeight(1), tall);
}

TEST_F(MenusTest, ToolWindowsAreCreatedOnceAndShownAgain) {
  MakeFrame(false);
  frame->show();
  int created = 0;
  MenuDialogsScope scope({.createStatusDialog = [&](QWidget* owner) {
    ++created;
    return new QDialog(owner);
  }});
  frame->OnStatusView();
  QDialog* first = kdw::DeviceStatusDialog();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  first->hide();
  frame->OnStatusView();
  EXPECT_EQ(created, 1);
  EXPECT_EQ(kdw::DeviceStatusDialog(), first);
  EXPECT_TRUE(first->isVisible());

  frame->OnCommunicationFrame();
  CDlg_ORVA_Com_View* viewer = ProtocolViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_TRUE(ViewerOpen());
  viewer->close();
  EXPECT_FALSE(ViewerOpen());
  frame->OnCommunicationFrame();
  EXPECT_EQ(ProtocolViewer(), viewer);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_TRUE(ViewerOpen());
}

TEST_F(MenusTest, FinderAndAboutRunTheirDialogs) {
  MakeFrame(false);
  int finder = 0, about = 0;
  MenuDialogsScope scope({.ipFinder = [&](QWidget*) { ++finder; }, .about = [&](QWidget*) { ++about; }});
  frame->OnIpFinder();
  frame->OnAbout();
  EXPECT_EQ(finder, 1);
  EXPECT_EQ(about, 1);
}

// The status bar shows each command's prompt as the string table has it.
TEST_F(MenusTest, MenuCommandsShowTheirStatusBarPrompts) {
  MakeFrame(false);
  const struct {
    const char* menu;
    const char* item;
    const char* prompt;
  } cases[] = {
      {"&File", "Config Write", "configuration File Wirte;"},
      {"&File", "Config Read", "configuration File Read;"},
      {"&File", "Font Size Change", "Font Size Change;"},
      {"Device", "Add/Remove", "communication Add/Remove"},
      {"Device", "Status View", "Device Status / Alarm / KDW "},
      {"Device", "IP Finder", "orva IP Address Search"},
      {"View", "Communication Frame", "communication Frame"},
  };
  for (const auto& c : cases) {
    QAction* item = nullptr;
    for (QAction* m : frame->menuBar()->actions())
      if (m->text() == c.menu && m->menu())
        for (QAction* a : m->menu()->actions())
          if (a->text() == c.item) item = a;
    ASSERT_NE(item, nullptr) << c.item;
    EXPECT_EQ(item->statusTip().toStdString(), c.prompt) << c.item;
    item->showStatusText(frame.get());
    EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(), c.prompt) << c.item;
  }
}

// In every look a disabled control is drawn unlike a live one: the port and
// baud combos of COM SETTING in LAN mode must not look as if they took clicks.
TEST(ApplicationLook, DisabledControlsLookDisabledInEveryLook) {
  kdw::test::EnsureQApplication();
  kdw::test::TempDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.path().string()));
  const QString oldStyle = QApplication::style()->name();
  const QPalette oldPalette = QApplication::palette();

  for (int look : {215, 216, 217, 218}) {
    kdw::OnApplicationLook(nullptr, look);
    const QPalette palette = QApplication::palette();
    const struct {
      QPalette::ColorRole text, back;
    } pairs[] = {{QPalette::WindowText, QPalette::Window},
                 {QPalette::Text, QPalette::Base},
                 {QPalette::ButtonText, QPalette::Button}};
    for (const auto& pair : pairs) {
      const QColor live = palette.color(QPalette::Active, pair.text);
      const QColor dead = palette.color(QPalette::Disabled, pair.text);
      EXPECT_NE(dead.name(), live.name()) << look << " role " << pair.text;
      // Still readable on its background.
      EXPECT_NE(dead.name(), palette.color(QPalette::Disabled, pair.back).name())
          << look << " role " << pair.text;
    }
    // The look's own colours are those of the live controls.
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Window),
              palette.color(QPalette::Inactive, QPalette::Window));

    CDlgSingleComSetting dialog;
    dialog.LinkType = 1;
    dialog.OnInitDialog();
    QComboBox* baud = dialog.BaudCombo();
    ASSERT_FALSE(baud->isEnabled());
    baud->resize(120, 24);
    // The pixels of the shown text: where the live combo differs from the
    // same combo showing nothing. Most of them must change when disabled.
    const QImage disabled = baud->grab().toImage();
    baud->setEnabled(true);
    const QImage enabled = baud->grab().toImage();
    const int shown = baud->currentIndex();
    baud->setCurrentIndex(-1);
    const QImage blank = baud->grab().toImage();
    baud->setCurrentIndex(shown);
    ASSERT_EQ(enabled.size(), blank.size());
    ASSERT_EQ(enabled.size(), disabled.size());
    int ink = 0, changed = 0;
    for (int y = 0; y < enabled.height(); ++y)
      for (int x = 0; x < enabled.width(); ++x) {
        if (enabled.pixel(x, y) == blank.pixel(x, y)) continue;
        ++ink;
        if (disabled.pixel(x, y) != enabled.pixel(x, y)) ++changed;
      }
    EXPECT_GT(ink, 0) << look;
    EXPECT_GT(changed * 2, ink) << look;
  }

  QApplication::setStyle(oldStyle);
  QApplication::setPalette(oldPalette);
}

TEST(ApplicationLook, IsKeptInTheSettingsAndOnlyTheFourStylesChangeTheColours) {
  kdw::test::EnsureQApplication();
  kdw::test::TempDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.path().string()));
  const QString oldStyle = QApplication::style()->name();
  const QPalette oldPalette = QApplication::palette();

  EXPECT_EQ(kdw::StoredApplicationLook(), kdw::kDefaultApplicationLook);
  kdw::OnApplicationLook(nullptr, 216);
  EXPECT_EQ(kdw::StoredApplicationLook(), 216);
  EXPECT_EQ(kdw::CurrentLookStyle(), 216);
  const QColor black = QApplication::palette().color(QPalette::Window);
  kdw::OnApplicationLook(nullptr, 212);  // not a colour style: the colours stay
  EXPECT_EQ(kdw::StoredApplicationLook(), 212);
  EXPECT_EQ(kdw::CurrentApplicationLook(), 212);
  EXPECT_EQ(kdw::CurrentLookStyle(), 216);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), black);
  kdw::OnApplicationLook(nullptr, 217);
  EXPECT_NE(QApplication::palette().color(QPalette::Window), black);

  QApplication::setStyle(oldStyle);
  QApplication::setPalette(oldPalette);
}

}  // namespace
