// The device list editor: the grid as it opens, add, delete in the middle,
// rename, change of type, the switches and the settings file, OK and CANCEL.
#include <gtest/gtest.h>

#include "app/device_list_editor.h"
#include "app/file_dialog.h"
#include "controls/grid/GridCtrl.h"
#include "tests/support/grid_fit.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

constexpr kdw::COLORREF kGrey = kdw::RGB(128, 128, 128);
constexpr kdw::COLORREF kWhite = kdw::RGB(255, 255, 255);

DeviceConfig Device(const std::string& name, int type, int index) {
  DeviceConfig row = DeviceConfig::DefaultRow(index);
  row.Name = name;
  row.DeviceType = type;
  row.UnitId = 20 + index;
  row.LinkType = index % 2;
  row.IpAddress = "10.0.0." + std::to_string(index + 1);
  row.TcpPort = 5020 + index;
  row.ComPort = 7 + index;
  row.BaudIndex = index;
  row.ScanPeriod = 3 + index;
  row.ScanDelay = 40 + index;
  row.CsvFileName = type >= 2 ? "/csv/" + name + ".csv" : "";
  row.ReadAtStart = type >= 2 ? 1 : 0;
  row.TrendFlag = index == 1 ? 1 : 0;
  row.LogFileFlag = index == 2 ? 1 : 0;
  return row;
}

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kdw::test::EnsureQApplication();
    list.DeviceCount = 3;
    list.Rows[0] = Device("Meter A", 3, 0);  // a 7240
    list.Rows[1] = Device("Relay B", 1, 1);
    list.Rows[2] = Device("Meter C", 4, 2);  // a 7472
    original = list;
  }
  // An edit of a cell through the grid's own edit path (as a paste makes it).
  static void Edit(CDlgOrvaComSetting& dialog, int row, int col, const QString& text) {
    dialog.Grid()->ApplyCellEdit(row, col, text);
  }
  static void Click(CDlgOrvaComSetting& dialog, int row, int col) {
    dialog.Grid()->NotifyOwner(row, col, kdw::GVN_CLICK);
  }

  DeviceList list;
  DeviceList original;
};

TEST_F(EditorTest, OpensWithOneRowPerDeviceAndTheFileColumnsByType) {
  CDlgOrvaComSetting dialog(nullptr, list);
  CGridCtrl* grid = dialog.Grid();
  ASSERT_EQ(grid->GetRowCount(), 4);
  ASSERT_EQ(grid->GetColumnCount(), 7);
  EXPECT_EQ(grid->GetFixedRowCount(), 1);
  EXPECT_EQ(grid->GetFixedColumnCount(), 1);
  const char* headers[] = {"Num", "Device Name", "DeviceType", "Default setting File", "File Read",
                           "Historical Trend", "Log File Save"};
  const int widths[] = {50, 170, 110, 250, 70, 120, 120};
  for (int col = 0; col < 7; ++col) {
    EXPECT_EQ(grid->GetItemText(0, col), headers[col]);
    EXPECT_EQ(grid->GetColumnWidth(col), widths[col]);
  }
  EXPECT_EQ(grid->GetRowHeight(0), 32);
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(grid->GetItemText(r, 0), QString::number(r));
    EXPECT_EQ(grid->GetItemText(r, 2), "Vanto KDW");  // the one type offered
  }
  EXPECT_EQ(grid->GetItemText(1, 1), "Meter A");
  EXPECT_EQ(grid->GetItemText(1, 3), "/csv/Meter A.csv");
  EXPECT_EQ(grid->GetItemText(1, 4), "Y");
  // The relay: file columns grey and read-only.
  EXPECT_EQ(grid->GetCell(2, 3)->GetBackColour(), kGrey);
  EXPECT_EQ(grid->GetCell(2, 4)->GetBackColour(), kGrey);
  EXPECT_TRUE(grid->GetItemState(2, 4) & kdw::GVIS_READONLY);
  EXPECT_EQ(grid->GetCell(3, 4)->GetBackColour(), kWhite);
  EXPECT_FALSE(grid->GetItemState(3, 4) & kdw::GVIS_READONLY);
  EXPECT_TRUE(grid->GetItemState(3, 3) & kdw::GVIS_READONLY);
  EXPECT_EQ(grid->GetItemText(2, 5), "Y");
  EXPECT_EQ(grid->GetItemText(3, 5), "N");
  EXPECT_EQ(grid->GetItemText(3, 6), "Y");
}

TEST_F(EditorTest, OkKeepsEveryTypeTheOperatorDidNotChange) {
  CDlgOrvaComSetting dialog(nullptr, list);
  dialog.OnOK();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(list.DeviceCount, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.Rows[i], original.Rows[i]) << "row " << i;
}

TEST_F(EditorTest, DeleteInTheMiddleTakesAllOfThatDevicesSettingsWithIt) {
  CDlgOrvaComSetting dialog(nullptr, list);
  dialog.OnDelete();  // nothing clicked yet: nothing happens
  EXPECT_EQ(dialog.Count(), 3);

  Click(dialog, 2, 1);
  Click(dialog, 0, 1);  // the heading: nothing to delete
  dialog.OnDelete();
  EXPECT_EQ(dialog.Count(), 3);
  Click(dialog, 2, 1);
  dialog.OnDelete();
  EXPECT_EQ(dialog.Count(), 2);
  EXPECT_EQ(dialog.Grid()->GetRowCount(), 3);
  EXPECT_EQ(dialog.Grid()->GetItemText(2, 0), "2");
  EXPECT_EQ(dialog.Grid()->GetItemText(2, 1), "Meter C");
  dialog.OnOK();

  EXPECT_EQ(list.DeviceCount, 2);
  EXPECT_EQ(list.Rows[0], original.Rows[0]);
  EXPECT_EQ(list.Rows[1], original.Rows[2]);  // link, scan, file and switches came along
}

TEST_F(EditorTest, RenameAndChangeOfType) {
  CDlgOrvaComSetting dialog(nullptr, list);
  Edit(dialog, 1, 1, "Incomer 7240");
  // The 7240 row's type cell left at what it shows: still a 7240.
  Edit(dialog, 1, 2, "Vanto KDW");
  // A meter typed into a relay type: the file columns turn grey.
  Edit(dialog, 3, 2, "reserve2");
  EXPECT_EQ(dialog.Grid()->GetCell(3, 3)->GetBackColour(), kGrey);
  EXPECT_TRUE(dialog.Grid()->GetItemState(3, 4) & kdw::GVIS_READONLY);
  // And a relay made a meter: white, with its file name and read switch.
  Edit(dialog, 2, 2, "reserve4");
  EXPECT_EQ(dialog.Grid()->GetCell(2, 3)->GetBackColour(), kWhite);
  EXPECT_FALSE(dialog.Grid()->GetItemState(2, 4) & kdw::GVIS_READONLY);
  dialog.OnOK();

  EXPECT_EQ(list.Rows[0].Name, "Incomer 7240");
  EXPECT_EQ(list.Rows[0].DeviceType, 3);
  EXPECT_EQ(list.Rows[0].CsvFileName, original.Rows[0].CsvFileName);
  EXPECT_EQ(list.Rows[1].DeviceType, 4);
  EXPECT_EQ(list.Rows[2].Name, "Meter C");
  EXPECT_EQ(list.Rows[2].DeviceType, 1);
  EXPECT_EQ(list.Rows[2].CsvFileName, "");
  EXPECT_EQ(list.Rows[2].ReadAtStart, 0);
  EXPECT_EQ(list.Rows[2].TcpPort, original.Rows[2].TcpPort);
}

TEST_F(EditorTest, AddNamesTheNewDeviceAndMakesItAMeter) {
  list.Rows[3] = Device("", 0, 3);  // a slot beyond the list, left from before
  list.Rows[3].TrendFlag = -1;
  list.Rows[3].CsvFileName = "/old.csv";
  CDlgOrvaComSetting dialog(nullptr, list);
  dialog.OnAdd();
  ASSERT_EQ(dialog.Count(), 4);
  CGridCtrl* grid = dialog.Grid();
  EXPECT_EQ(grid->GetItemText(4, 0), "4");
  EXPECT_EQ(grid->GetItemText(4, 1), "Device_4");
  EXPECT_EQ(grid->GetItemText(4, 2), "Vanto KDW");
  EXPECT_EQ(grid->GetItemText(4, 3), "");
  EXPECT_EQ(grid->GetItemText(4, 4), "N");
  EXPECT_EQ(grid->GetItemText(4, 5), "N");
  EXPECT_EQ(grid->GetRowHeight(4), 32);
  Edit(dialog, 4, 1, "New meter");
  dialog.OnOK();
  EXPECT_EQ(list.DeviceCount, 4);
  EXPECT_EQ(list.Rows[3].Name, "New meter");
  EXPECT_EQ(list.Rows[3].DeviceType, 2);
  EXPECT_EQ(list.Rows[3].CsvFileName, "");
  EXPECT_EQ(list.Rows[3].TrendFlag, 0);
  EXPECT_EQ(list.Rows[3].TcpPort, 5023);  // the slot's own link settings
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.Rows[i], original.Rows[i]);
}

TEST_F(EditorTest, AddAfterADeleteStartsFromTheRowDefaultsAndStopsAtAHundred) {
  CDlgOrvaComSetting dialog(nullptr, list);
  Click(dialog, 1, 1);
  dialog.OnDelete();
  dialog.OnAdd();  // slot 2 still belongs to "Meter C", now in row 2
  EXPECT_EQ(dialog.Grid()->GetItemText(3, 1), "Device_3");
  EXPECT_EQ(dialog.RowSettings(3).TcpPort, 502);
  EXPECT_EQ(dialog.RowSettings(2).Name, "Meter C");
  while (dialog.Count() < 100) dialog.OnAdd();
  dialog.OnAdd();
  EXPECT_EQ(dialog.Count(), 100);
  EXPECT_EQ(dialog.Grid()->GetRowCount(), 101);
  dialog.OnOK();
  EXPECT_EQ(list.DeviceCount, 100);
  EXPECT_EQ(list.Rows[99].Name, "Device_100");
}

// The row a delete vacated at the end held the last device's settings: an
// ADD after OK and a reopening made a second copy of that device.
TEST_F(EditorTest, AddAfterADeleteAndOkIsANewDeviceOfItsOwn) {
  {
    CDlgOrvaComSetting dialog(nullptr, list);
    Click(dialog, 2, 1);
    dialog.OnDelete();
    dialog.OnOK();
  }
  ASSERT_EQ(list.DeviceCount, 2);
  CDlgOrvaComSetting dialog(nullptr, list);
  dialog.OnAdd();
  ASSERT_EQ(dialog.Count(), 3);
  EXPECT_EQ(dialog.Grid()->GetItemText(3, 1), "Device_3");
  DeviceConfig added = DeviceConfig::DefaultRow(2);
  added.Name = "Device_3";
  added.DeviceType = 2;
  EXPECT_EQ(dialog.RowSettings(3), added);
  dialog.OnOK();
  EXPECT_EQ(list.Rows[1], original.Rows[2]);
  EXPECT_EQ(list.Rows[2], added);
}

TEST_F(EditorTest, SwitchesAreReadBackFromTheEditedColumnOn) {
  CDlgOrvaComSetting dialog(nullptr, list);
  // Column 6 alone: only the log switch.
  dialog.Grid()->SetItemText(1, 4, "N");
  dialog.Grid()->SetItemText(1, 5, "Y");
  Edit(dialog, 1, 6, "Y");
  EXPECT_EQ(dialog.RowSettings(1).ReadAtStart, 1);
  EXPECT_EQ(dialog.RowSettings(1).TrendFlag, 0);
  EXPECT_EQ(dialog.RowSettings(1).LogFileFlag, 1);
  // Column 4: all three; any text but "Y" is 0.
  Edit(dialog, 1, 4, "yes");
  EXPECT_EQ(dialog.RowSettings(1).ReadAtStart, 0);
  EXPECT_EQ(dialog.RowSettings(1).TrendFlag, 1);
  EXPECT_EQ(dialog.RowSettings(1).LogFileFlag, 1);

  // CANCEL: the list is as it was.
  dialog.reject();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.Rows[i], original.Rows[i]);
}

TEST_F(EditorTest, SettingsFileChosenByAClickOnAMeterRow) {
  CDlgOrvaComSetting dialog(nullptr, list);
  int asked = 0;
  kdw::FileDialogRequest seen;
  auto previous = kdw::SetFileDialogFunction([&](const kdw::FileDialogRequest& r) {
    ++asked;
    seen = r;
    return QStringLiteral("/settings/new meter.csv");
  });
  Click(dialog, 2, 3);  // a relay: no dialog
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(dialog.ClickedRow(), 2);
  Click(dialog, 3, 3);
  kdw::SetFileDialogFunction(std::move(previous));
  ASSERT_EQ(asked, 1);
  EXPECT_EQ(seen.caption, "DB Open");
  EXPECT_FALSE(seen.save);
  EXPECT_EQ(seen.defaultSuffix, "csv");
  EXPECT_EQ(dialog.Grid()->GetItemText(3, 3), "/settings/new meter.csv");
  dialog.OnOK();
  EXPECT_EQ(list.Rows[2].CsvFileName, "/settings/new meter.csv");
}

// A list file whose names are not UTF-8: OK with no edit writes every name
// back byte for byte; a name the operator edited is saved as typed.
TEST_F(EditorTest, OkSavesTheNamesTheOperatorDidNotEditByteForByte) {
  kdw::test::TempDir dir;
  const std::string path = (dir.path() / "KDW_Config.ini").string();
  list.Rows[0].Name = "Pump S\xFC" "d";  // Latin-1
  list.Rows[2].Name = "\xFF\xFE Fan";
  ASSERT_TRUE(SaveDeviceList(path, list));
  const std::string before = kdw::test::ReadWholeFile(path);
  ASSERT_NE(before.find("Device  Name=Pump S\xFC" "d\r\n"), std::string::npos);

  DeviceList read;
  ASSERT_TRUE(LoadDeviceList(path, read));
  {
    CDlgOrvaComSetting dialog(nullptr, read);
    dialog.OkButton()->click();
  }
  ASSERT_TRUE(SaveDeviceList(path, read));
  EXPECT_EQ(kdw::test::ReadWholeFile(path), before);

  {
    CDlgOrvaComSetting dialog(nullptr, read);
    Edit(dialog, 2, 1, QString::fromUtf8("L\xC3\xBC" "fter"));
    dialog.OkButton()->click();
  }
  EXPECT_EQ(read.Rows[0].Name, "Pump S\xFC" "d");
  EXPECT_EQ(read.Rows[1].Name, "L\xC3\xBC" "fter");
  EXPECT_EQ(read.Rows[2].Name, "\xFF\xFE Fan");
}

// Alpha, a device whose name is too long for its column, Gamma; the dialog
// modal as the menu runs it. A click on row 1's name, then on row 2's, where
// the title tip shows the whole name and so takes the click: the click is
// the cell's (focus, selection, the dialog's click), and DELETE removes row 2.
TEST_F(EditorTest, DeleteRemovesTheRowClickedLastAlsoWhenTheClickFellOnTheTitleTip) {
  list.Rows[0] = Device("Alpha", 2, 0);
  list.Rows[1] = Device("Beta, a feeder whose name is far too long for the column", 2, 1);
  list.Rows[2] = Device("Gamma", 2, 2);
  original = list;
  CDlgOrvaComSetting dialog(nullptr, list);
  CGridCtrl* grid = dialog.Grid();
  auto centre = [grid](int row, int col) {
    QRect r;
    EXPECT_TRUE(grid->GetCellRect(row, col, &r));
    return r.center();
  };
  auto drive = [&] {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QApplication::setActiveWindow(&dialog);
    QWindow* window = dialog.windowHandle();
    auto inWindow = [&](QPoint p) { return grid->viewport()->mapTo(&dialog, p); };
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, inWindow(centre(1, 1)));
    ASSERT_EQ(dialog.ClickedRow(), 1);
    ASSERT_EQ(grid->GetFocusCell(), CellId(1, 1));

    const QPoint at = centre(2, 1);
    QTest::mouseMove(window, inWindow(at));
    CTitleTip& tip = grid->GetTitleTip();
    ASSERT_TRUE(tip.IsVisible()) << "the long name shows its title tip";
    QWindow* tipWindow = tip.Window()->windowHandle();
    ASSERT_NE(tipWindow, nullptr);
    const QPoint onTip = tip.Window()->mapFromGlobal(grid->viewport()->mapToGlobal(at));
    QTest::mousePress(tipWindow, Qt::LeftButton, Qt::NoModifier, onTip);
    QTest::mouseRelease(tipWindow, Qt::LeftButton, Qt::NoModifier, onTip);
    QApplication::processEvents();
    EXPECT_FALSE(tip.IsVisible());
    EXPECT_EQ(grid->GetFocusCell(), CellId(2, 1));
    EXPECT_TRUE(grid->IsCellSelected(2, 1));
    EXPECT_FALSE(grid->IsCellSelected(1, 1));
    EXPECT_EQ(dialog.ClickedRow(), 2);

    // DELETE twice: the second waits for another click.
    QTest::mouseClick(dialog.DeleteButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.DeleteButton(), Qt::LeftButton);
    ASSERT_EQ(dialog.Count(), 2);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  };
  QTimer::singleShot(0, &dialog, [&] {
    drive();
    if (dialog.isVisible()) dialog.reject();
  });
  ASSERT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(list.DeviceCount, 2);
  EXPECT_EQ(list.Rows[0], original.Rows[0]);
  EXPECT_EQ(list.Rows[1], original.Rows[2]);
}

}  // namespace

namespace {

// Every heading, number, type, switch and option shows whole in the editor,
// also in a row that ADD makes (a name or a file's path longer than its
// column shows in the cell's title tip instead).
TEST_F(EditorTest, EveryColumnShowsItsHeadingAndValuesWhole) {
  CDlgOrvaComSetting dialog(nullptr, list);
  dialog.OnAdd();
  CGridCtrl& grid = *dialog.Grid();
  for (int r = 1; r < grid.GetRowCount(); ++r)
    for (int c : {CDlgOrvaComSetting::kColName, CDlgOrvaComSetting::kColCsvFile}) grid.SetItemText(r, c, QString());
  for (const std::string& cut : kdw::test::GridCuts(grid)) ADD_FAILURE() << cut;
}

}  // namespace
