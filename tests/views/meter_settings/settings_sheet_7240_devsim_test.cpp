// The 7240 settings sheet against the device simulator: the main frame's
// worker carries the Read (FC4) and the Write (FC16) over the one store of
// the meter's settings registers.
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/child_frame.h"
#include "app/main_frame.h"
#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "comm/request_queue.h"
#include "controls/grid/GridCtrl.h"
#include "tests/support/devsim.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_device_list.h"
#include "tests/support/sim_frame.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet_feeder.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet_main.h"

namespace {

constexpr int kWait = 20000;

class SettingsSheet7240Devsim : public ::testing::Test {
 protected:
  void SetUp() override {
    kdw::test::EnsureQApplication();
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    ASSERT_EQ(sim.Command("freeze on"), "OK");
    for (auto& image : m_ORVA_Memory) image.Clear();
    DeviceList list = kdw::test::SimDeviceList(sim.TcpPort(), {{"Meter7240", 3}});
    ASSERT_TRUE(SaveDeviceList((dir.path() + "/KDW_Config.ini").toStdString(), list));
    CMainFrame::Options options;
    options.programDirectory = dir.path();
    frame = std::make_unique<CMainFrame>(options);
    frame->show();
    ASSERT_TRUE(kdw::test::SimFrame::WaitLinks(1));
  }

  void TearDown() override {
    frame.reset();
    InitAllQueuesAndRings();
    ResetCommState();
    Frame().Reset();
    for (auto& image : m_ORVA_Memory) image.Clear();
  }

  CDlgSettingORVA7240_Sheet* OpenSheet() {
    Frame().SelectedDevice = 0;
    frame->OpenDeviceView(CDlgSettingORVA7240_Sheet::kViewType, 1);
    if (!frame->ActiveChild()) return nullptr;
    return dynamic_cast<CDlgSettingORVA7240_Sheet*>(frame->ActiveChild()->Page());
  }

  bool WaitForMessage(const QString& text, int count) {
    return QTest::qWaitFor([&] { return messages.Count(text) >= count; }, kWait);
  }

  kdw::test::DevSim sim{{"1:7240"}};
  QTemporaryDir dir;
  kdw::test::MessageRecorder messages;
  std::unique_ptr<CMainFrame> frame;
};

struct Entry {
  int row, col;
  const char* typed;
  const char* shown = nullptr;   // the text a redraw shows, when not the typed one
};

TEST_F(SettingsSheet7240Devsim, WriteThenReadRoundTripsEveryField) {
  CDlgSettingORVA7240_Sheet* sheet = OpenSheet();
  ASSERT_NE(sheet, nullptr);
  CDlgSettingORVA7240_Sheet_Main* page = sheet->MainPage();
  CGridCtrl* g = page->MainGrid();
  CGridCtrl* fg = sheet->FeederPage()->Grid();

  // A Read fills the grids from the meter.
  ASSERT_EQ(sim.Command("set 1 input 10011 23"), "OK");       // Modbus ID
  ASSERT_EQ(sim.Command("set32 1 input 10046 1805"), "OK");   // Sag Level 180.5
  ASSERT_EQ(sim.Command("set 1 input 10160 7"), "OK");        // feeder 2 wiring 3P3w(3CT)
  page->OnMainSettingsGet7240();
  ASSERT_TRUE(WaitForMessage("Read Ok", 1));
  EXPECT_TRUE(QTest::qWaitFor([&] { return g->GetItemText(1, 6) == "180.5"; }, kWait));
  EXPECT_EQ(g->GetItemText(2, 9), "23");
  EXPECT_TRUE(QTest::qWaitFor([&] { return fg->GetItemText(3, 1) == "3P3w(3CT)"; }, kWait));

  // Every field of the main grid, the INPUT row and one feeder row edited.
  const Entry main[] = {
      {1, 1, "36Ch"}, {2, 1, "40"}, {3, 1, "50Hz"}, {4, 1, "3P3w"}, {5, 1, "2"}, {6, 1, "3"},
      {7, 1, "4"}, {8, 1, "5"}, {9, 1, "Demand Alarm"}, {10, 1, "comm"}, {11, 1, "External(host)"},
      {12, 1, "IEEE"}, {13, 1, "Vector"}, {1, 3, "4~20mA"}, {2, 3, "-20"}, {3, 3, "150"},
      {4, 3, "4~20mA"}, {5, 3, "-5"}, {6, 3, "99"}, {7, 3, "65.5"}, {8, 3, "100000"},
      {9, 3, "110"}, {10, 3, "3000000000"}, {11, 3, "Calculation"}, {1, 6, "170.5"},
      {2, 6, "100"}, {3, 6, "7000.0"}, {4, 6, "101"}, {5, 6, "0.25"}, {6, 6, "1.5"}, {7, 6, "9"},
      {8, 6, "1234"}, {9, 6, "60"}, {10, 6, "70"}, {11, 6, "85"}, {12, 6, "95"}, {1, 9, "qRTV"},
      {2, 9, "17"}, {3, 9, "Ext ZCT"}, {4, 9, "38400"}, {5, 9, "5020"},
      {6, 9, "10.20.30.40", " 10. 20. 30. 40"}, {7, 9, "10.20.30.1", " 10. 20. 30.  1"},
      {8, 9, "255.255.0.0", "255.255.  0.  0"}, {9, 9, "1.2.3.4", "  1.  2.  3.  4"}};
  const Entry feeder[] = {
      {1, 11, "99.99"}, {1, 12, "Y"}, {1, 13, "7"}, {1, 14, "8"},
      {2, 1, "3P4w"}, {2, 2, "Clamp CT(mV)"}, {2, 3, "400"}, {2, 4, "10mA"}, {2, 5, "3"},
      {2, 6, "50m"}, {2, 7, "4"}, {2, 8, "5"}, {2, 9, "6"}, {2, 10, "0.50"}, {2, 11, "12.34"},
      {2, 12, "Y"}, {2, 13, "3"}, {2, 14, "4"}, {2, 15, "5"}, {2, 16, "6"}};
  for (const Entry& e : main) g->ApplyCellEdit(e.row, e.col, QString::fromLatin1(e.typed));
  for (const Entry& e : feeder) fg->ApplyCellEdit(e.row, e.col, QString::fromLatin1(e.typed));
  for (const Entry& e : main) ASSERT_EQ(g->GetItemText(e.row, e.col), e.typed) << e.row << "," << e.col;

  // A word no cell carries goes out as 0; the MAC words only at AccessLevel 1.
  ASSERT_EQ(sim.Command("set 1 input 10024 0x1234"), "OK");
  Frame().AccessLevel = 1;
  page->OnMainSettingsSet7240();
  ASSERT_TRUE(WaitForMessage("Control Success", 1));
  EXPECT_EQ(sim.Get(1, "input", 10024), 0);
  EXPECT_EQ(sim.Get32(1, "input", 10040), 100000);
  EXPECT_EQ(sim.Get32(1, "input", 10048), 70000);
  EXPECT_EQ(sim.Get(1, "input", 10031), 0xFFEC);               // -20
  EXPECT_EQ(sim.Get(1, "input", 10019), 0x0102);
  EXPECT_EQ(sim.Get(1, "input", 10160), 7);                    // feeder 2 as read

  // Forget everything, then read it back: every cell shows what was written.
  for (int r = 10000; r < 14080; ++r) m_ORVA_Memory[0].Set(r, 0);
  SetReplyFlag(0, 35, 3);
  SetReplyFlag(0, 36, 3);
  EXPECT_TRUE(QTest::qWaitFor([&] { return g->GetItemText(2, 9) == "0"; }, kWait));
  EXPECT_TRUE(QTest::qWaitFor([&] { return fg->GetItemText(2, 3) == "0"; }, kWait));
  page->OnMainSettingsGet7240();
  ASSERT_TRUE(WaitForMessage("Read Ok", 2));
  EXPECT_TRUE(QTest::qWaitFor([&] { return g->GetItemText(8, 6) == "1234"; }, kWait));
  EXPECT_TRUE(QTest::qWaitFor([&] { return fg->GetItemText(2, 3) == "400"; }, kWait));
  for (const Entry& e : main)
    EXPECT_EQ(g->GetItemText(e.row, e.col), e.shown ? e.shown : e.typed) << e.row << "," << e.col;
  for (const Entry& e : feeder)
    EXPECT_EQ(fg->GetItemText(e.row, e.col), e.shown ? e.shown : e.typed) << e.row << "," << e.col;
  EXPECT_EQ(fg->GetItemText(3, 1), "3P3w(3CT)");
}

TEST_F(SettingsSheet7240Devsim, AnExceptionOnTheLastChunkShowsControlFail) {
  CDlgSettingORVA7240_Sheet* sheet = OpenSheet();
  ASSERT_NE(sheet, nullptr);
  CDlgSettingORVA7240_Sheet_Main* page = sheet->MainPage();
  // The worker's start list has read everything the Write sends.
  ASSERT_TRUE(QTest::qWaitFor([] { return m_ORVA_Memory[0].Held(kMeter7240MainBase, 4080); }, kWait));
  ASSERT_EQ(sim.Command("exception 1 13960 2"), "OK");
  page->OnMainSettingsSet7240();
  ASSERT_TRUE(WaitForMessage("Control Fail", 1));
  EXPECT_EQ(messages.Count("Control Success"), 0);
  ASSERT_EQ(sim.Command("exception 1 13960 0"), "OK");
}

}  // namespace
