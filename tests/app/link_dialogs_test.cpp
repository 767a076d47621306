// The link settings dialogs: the variant per device type, Serial and LAN,
// Default, OK with its checks, the values saved, and the port list.
#include <sys/stat.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTest>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/link_dialogs.h"
#include "app/main_frame.h"
#include "app/tree_commands.h"
#include "comm/frame_state.h"
#include "comm/device_list.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

void Touch(const std::string& path) { std::ofstream(path).put('\n'); }

class RunnerScope {
 public:
  explicit RunnerScope(kdw::LinkDialogRunner runner) : previous_(kdw::SetLinkDialogRunner(std::move(runner))) {}
  ~RunnerScope() { kdw::SetLinkDialogRunner(std::move(previous_)); }

 private:
  kdw::LinkDialogRunner previous_;
};

class LinkDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kdw::test::EnsureQApplication();
    fs::create_directories(dir / "ports");
    fs::create_directories(dir / "dev");
    Touch(dir / "dev/ttyS0");
    Touch(dir / "dev/ttyS1");
    Touch(dir / "dev/ttyUSB0");
    Touch(dir / "pty7");
    fs::create_symlink(dir / "pty7", dir / "ports/COM7");
    Devices().Reset();
    Devices().DeviceCount = 1;
    Devices().DeviceListPath = dir / "KDW_Config.ini";
    DeviceConfig& row = Devices().Rows[0];
    row.Name = "Line 1";
    row.UnitId = 5;
    row.LinkType = 0;
    row.ComPort = 2;
    row.BaudIndex = 6;
    row.DataBits = 0;
    row.Parity = 2;
    row.StopBits = 1;
    row.IpAddress = "192.168.1.20";
    row.TcpPort = 1502;
    row.ModbusMode = 1;
    row.ViewMode = 1;
    row.ScanPeriod = 4;
    row.ScanDelay = 150;
  }
  void TearDown() override { Devices().Reset(); }

  // Runs Connect Setup on device 0 with the given type; `work` operates the
  // dialog after its initialisation and returns the dialog's result.
  int ConnectSetup(int type, const std::function<void(kdw::LinkSettingsDialog&)>& work) {
    Devices().Rows[0].DeviceType = type;
    int result = -1;
    RunnerScope scope([&](kdw::LinkSettingsDialog& d) {
      d.SetPortFolders(dir / "ports", dir / "dev");
      d.OnInitDialog();
      variant = d.DialogVariant();
      work(d);
      result = d.result();
      return result;
    });
    OnConnectSetup(0, nullptr);
    return result;
  }

  kdw::test::TempDir dir;
  kdw::test::MessageRecorder messages;
  kdw::LinkSettingsDialog::Variant variant = kdw::LinkSettingsDialog::kPlain;
};

TEST_F(LinkDialogTest, VariantFollowsTheDeviceType) {
  const struct {
    int type;
    kdw::LinkSettingsDialog::Variant variant;
  } cases[] = {{0, kdw::LinkSettingsDialog::kPlain},     {1, kdw::LinkSettingsDialog::kPlain},
               {2, kdw::LinkSettingsDialog::kMeter7460}, {3, kdw::LinkSettingsDialog::kMeter7240},
               {4, kdw::LinkSettingsDialog::kMeter7460}, {9, kdw::LinkSettingsDialog::kPlain}};
  for (const auto& c : cases) {
    bool combos[2] = {};
    ConnectSetup(c.type, [&](kdw::LinkSettingsDialog& d) {
      combos[0] = d.ModbusModeCombo() != nullptr;
      combos[1] = d.ViewModeCombo() != nullptr;
      d.OnCancel();
    });
    EXPECT_EQ(variant, c.variant) << "type " << c.type;
    EXPECT_EQ(combos[0], c.variant != kdw::LinkSettingsDialog::kPlain);
    EXPECT_EQ(combos[1], c.variant == kdw::LinkSettingsDialog::kMeter7240);
  }
  EXPECT_FALSE(fs::exists(dir / "KDW_Config.ini"));  // CANCEL saves nothing
}

TEST_F(LinkDialogTest, ShowsTheRowAndOkSavesTheEditedValues) {
  const int result = ConnectSetup(3, [](kdw::LinkSettingsDialog& d) {
    EXPECT_EQ(d.UnitIdEdit()->text(), "5");
    EXPECT_TRUE(d.SerialRadio()->isChecked());
    EXPECT_EQ(d.PortCombo()->currentText(), "COM2");
    EXPECT_EQ(d.BaudCombo()->currentText(), "9600");
    EXPECT_TRUE(d.DataBitsRadio(0)->isChecked());
    EXPECT_TRUE(d.ParityRadio(2)->isChecked());
    EXPECT_FALSE(d.ParityRadio(0)->isEnabled());  // shown, never changed here
    EXPECT_FALSE(d.IpEdit()->isEnabled());
    EXPECT_EQ(d.ModbusModeCombo()->currentText(), "NonStandard");
    EXPECT_EQ(d.ViewModeCombo()->currentText(), "Simple");
    EXPECT_EQ(d.ScanDelayEdit()->text(), "150");

    d.UnitIdEdit()->setText("17");
    d.PortCombo()->setCurrentText("COM7");
    d.BaudCombo()->setCurrentIndex(12);
    d.LanRadio()->click();
    EXPECT_TRUE(d.IpEdit()->isEnabled());
    EXPECT_FALSE(d.PortCombo()->isEnabled());
    EXPECT_EQ(d.UnitIdEdit()->text(), "17");  // LAN keeps what was typed
    d.IpEdit()->setText("10.1.2.3");
    d.TcpPortEdit()->setText("503");
    d.ModbusModeCombo()->setCurrentIndex(0);
    d.ViewModeCombo()->setCurrentIndex(0);
    d.ScanPeriodEdit()->setText("9");
    d.ScanDelayEdit()->setText("250");
    d.OkButton()->click();
  });
  EXPECT_EQ(result, QDialog::Accepted);

  DeviceList saved;
  ASSERT_TRUE(LoadDeviceList(dir / "KDW_Config.ini", saved));
  for (const DeviceConfig* row : {&Devices().Rows[0], &saved.Rows[0]}) {
    EXPECT_EQ(row->UnitId, 17);
    EXPECT_EQ(row->LinkType, 1);
    EXPECT_EQ(row->ComPort, 7);
    EXPECT_EQ(row->BaudIndex, 12);
    EXPECT_EQ(row->DataBits, 0);
    EXPECT_EQ(row->Parity, 2);
    EXPECT_EQ(row->StopBits, 1);
    EXPECT_EQ(row->IpAddress, "10.1.2.3");
    EXPECT_EQ(row->TcpPort, 503);
    EXPECT_EQ(row->ModbusMode, 0);
    EXPECT_EQ(row->ViewMode, 0);
    EXPECT_EQ(row->ScanPeriod, 9);
    EXPECT_EQ(row->ScanDelay, 250);
    EXPECT_EQ(row->Name, "Line 1");
  }
}

TEST_F(LinkDialogTest, OkOfThePlainAnd7460VariantsResetsTheModesTheyLack) {
  ConnectSetup(1, [](kdw::LinkSettingsDialog& d) { d.OnOK(); });
  EXPECT_EQ(Devices().Rows[0].ModbusMode, 0);
  EXPECT_EQ(Devices().Rows[0].ViewMode, 0);

  Devices().Rows[0].ModbusMode = 1;
  Devices().Rows[0].ViewMode = 1;
  ConnectSetup(4, [](kdw::LinkSettingsDialog& d) { d.OnOK(); });
  EXPECT_EQ(Devices().Rows[0].ModbusMode, 1);
  EXPECT_EQ(Devices().Rows[0].ViewMode, 0);
}

TEST_F(LinkDialogTest, DefaultResetsTheLinkButKeepsLinkTypePortAndScan) {
  const DeviceConfig before = Devices().Rows[0];
  for (int type : {1, 2, 3}) {
    ConnectSetup(type, [](kdw::LinkSettingsDialog& d) {
      d.ScanPeriodEdit()->setText("8");  // typed before Default: kept
      d.DefaultButton()->click();
      EXPECT_EQ(d.UnitIdEdit()->text(), "0");
      EXPECT_EQ(d.BaudCombo()->currentText(), "38400");
      EXPECT_EQ(d.IpEdit()->text(), "127.0.0.1");
      EXPECT_EQ(d.TcpPortEdit()->text(), "502");
      EXPECT_TRUE(d.SerialRadio()->isChecked());
      EXPECT_EQ(d.PortCombo()->currentText(), "COM2");
      EXPECT_EQ(d.ScanPeriodEdit()->text(), "8");
      EXPECT_EQ(d.ScanDelayEdit()->text(), "150");
      if (d.ModbusModeCombo()) {
        EXPECT_EQ(d.ModbusModeCombo()->currentIndex(), 0);
      }
      if (d.ViewModeCombo()) {
        EXPECT_EQ(d.ViewModeCombo()->currentIndex(), 0);
      }
      d.OnOK();
    });
    const DeviceConfig& row = Devices().Rows[0];
    EXPECT_EQ(row.UnitId, 0);
    EXPECT_EQ(row.BaudIndex, 9);
    EXPECT_EQ(row.DataBits, 1);
    EXPECT_EQ(row.Parity, 0);
    EXPECT_EQ(row.StopBits, 0);
    EXPECT_EQ(row.ComPort, 2);
    EXPECT_EQ(row.ScanPeriod, 8);
    // Back to the test's row for the next type.
    Devices().Rows[0] = before;
  }
}

TEST_F(LinkDialogTest, PortListHasTheFolderLinksFirstThenTheMachinesPorts) {
  Devices().Rows[0].ComPort = 9;  // not present: the first port stays chosen
  ConnectSetup(2, [](kdw::LinkSettingsDialog& d) {
    QComboBox* ports = d.PortCombo();
    ASSERT_EQ(ports->count(), 4);
    EXPECT_EQ(ports->itemText(0), "COM7");
    EXPECT_EQ(ports->itemText(1), "COM1");
    EXPECT_EQ(ports->itemText(2), "COM2");
    EXPECT_TRUE(ports->itemText(3).contains("ttyUSB0"));
    auto* model = qobject_cast<QStandardItemModel*>(ports->model());
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->item(3)->isEnabled());  // no COM number without a link
    EXPECT_EQ(d.PresentPorts[7], 1);
    EXPECT_EQ(d.PresentPorts[1], 1);
    EXPECT_EQ(d.PresentPorts[2], 1);
    EXPECT_EQ(d.PresentPorts[3], 0);
    EXPECT_EQ(ports->currentText(), "COM7");
    d.OnOK();
  });
  EXPECT_EQ(Devices().Rows[0].ComPort, 7);
}

TEST_F(LinkDialogTest, ABaudRateTheListLacksIsKeptUnlessAnotherIsChosen) {
  Devices().Rows[0].BaudIndex = 14;  // 256000: in the file, not in the list
  ConnectSetup(0, [](kdw::LinkSettingsDialog& d) {
    EXPECT_EQ(d.BaudCombo()->count(), 14);
    EXPECT_EQ(d.BaudCombo()->currentIndex(), -1);
    d.OnOK();
  });
  EXPECT_EQ(Devices().Rows[0].BaudIndex, 14);
  ConnectSetup(0, [](kdw::LinkSettingsDialog& d) {
    d.BaudCombo()->setCurrentIndex(13);
    d.OnOK();
  });
  EXPECT_EQ(Devices().Rows[0].BaudIndex, 13);
}

TEST_F(LinkDialogTest, AMachineWithoutPortsStoresComOne) {
  fs::remove_all(dir / "ports");
  fs::remove_all(dir / "dev");
  ConnectSetup(0, [](kdw::LinkSettingsDialog& d) {
    EXPECT_EQ(d.PortCombo()->count(), 0);
    d.OnOK();
  });
  EXPECT_EQ(Devices().Rows[0].ComPort, 1);
}

TEST_F(LinkDialogTest, EntriesThatAreNotValidKeepTheDialogOpenAndSaveNothing) {
  const struct {
    const char* what;
    std::function<void(kdw::LinkSettingsDialog&)> spoil;
  } cases[] = {
      {"unit id text", [](kdw::LinkSettingsDialog& d) { d.UnitIdEdit()->setText("abc"); }},
      {"unit id 256", [](kdw::LinkSettingsDialog& d) { d.UnitIdEdit()->setText("256"); }},
      {"address", [](kdw::LinkSettingsDialog& d) { d.IpEdit()->setText("10.0.300.1"); }},
      {"tcp port", [](kdw::LinkSettingsDialog& d) { d.TcpPortEdit()->setText("70000"); }},
      {"scan delay", [](kdw::LinkSettingsDialog& d) { d.ScanDelayEdit()->setText("-5"); }},
  };
  Devices().Rows[0].DeviceType = 2;
  const DeviceConfig before = Devices().Rows[0];
  for (const auto& c : cases) {
    messages.texts.clear();
    const int result = ConnectSetup(2, [&](kdw::LinkSettingsDialog& d) {
      c.spoil(d);
      d.OnOK();
      EXPECT_FALSE(d.isVisible());
    });
    EXPECT_NE(result, QDialog::Accepted) << c.what;
    EXPECT_EQ(messages.texts.size(), 1) << c.what;
    EXPECT_EQ(Devices().Rows[0], before) << c.what;
  }
  EXPECT_FALSE(fs::exists(dir / "KDW_Config.ini"));
}

TEST_F(LinkDialogTest, EnterDoesNotPressOk) {
  CDlgSingleComSetting dialog;
  dialog.SetPortFolders(dir / "ports", dir / "dev");
  dialog.show();
  QTest::keyClick(&dialog, Qt::Key_Return);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  dialog.OnOK();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(LinkDialogTest, TheTreesConnectSetupRunsTheDialogOfTheSelectedDevice) {
  {
    DeviceList list;
    list.DeviceCount = 2;
    list.Rows[0] = Devices().Rows[0];
    list.Rows[1] = Devices().Rows[0];
    list.Rows[1].Name = "Line 2";
    list.Rows[1].DeviceType = 3;
    ASSERT_TRUE(SaveDeviceList(dir / "KDW_Config.ini", list));
  }
  CMainFrame::Options options;
  options.programDirectory = QString::fromStdString(dir.path().string());
  options.startCommunication = false;
  auto frame = std::make_unique<CMainFrame>(options);
  Frame().SelectedDevice = 1;
  int runs = 0;
  RunnerScope scope([&](kdw::LinkSettingsDialog& d) {
    ++runs;
    d.SetPortFolders(dir / "ports", dir / "dev");
    d.OnInitDialog();
    EXPECT_EQ(d.DialogVariant(), kdw::LinkSettingsDialog::kMeter7240);
    EXPECT_EQ(d.UnitIdEdit()->text(), "5");
    d.UnitIdEdit()->setText("33");
    d.OnOK();
    return d.result();
  });
  EXPECT_TRUE(RunDeviceCommand(kCmdConnectSetup, frame.get()));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Devices().Rows[1].UnitId, 33);
  EXPECT_EQ(Devices().Rows[0].UnitId, 5);
  DeviceList saved;
  ASSERT_TRUE(LoadDeviceList(dir / "KDW_Config.ini", saved));
  EXPECT_EQ(saved.Rows[1].UnitId, 33);
  frame.reset();
  Frame().Reset();
}

TEST(SerialPortNames, ComNumberOfAName) {
  EXPECT_EQ(kdw::ComNumberOfName("COM3"), 3);
  EXPECT_EQ(kdw::ComNumberOfName("com12"), 12);
  EXPECT_EQ(kdw::ComNumberOfName("COM0"), 0);
  EXPECT_EQ(kdw::ComNumberOfName("COM"), -1);
  EXPECT_EQ(kdw::ComNumberOfName("COM100"), -1);
  EXPECT_EQ(kdw::ComNumberOfName("COM1x"), -1);
}

}  // namespace
