// The relay settings view against the device simulator as an 8600: READ
// fills the pages, a WRITE of changed values lands exactly in the
// simulator's registers, an exception on a piece of the com write shows
// "Control Fail" once and no "Control Success", and a relay setting file
// saved, edited by hand and loaded shows the edit.
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "app/device_dialogs.h"
#include "app/read_first.h"
#include "comm/comm_state.h"
#include "comm/register_image.h"
#include "controls/grid/GridCtrl.h"
#include "datafiles/motor_setting_file.h"
#include "tests/support/devsim.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"
#include "views/motor/dlg_setting_ltw.h"
#include "views/motor/dlg_setting_sheet_com_setting.h"
#include "views/motor/dlg_setting_sheet_diagnostic.h"
#include "views/motor/dlg_setting_sheet_protection.h"

namespace {

constexpr int kWaitMs = 15000;
using Diag = CDlgSettingSheetDiagnostic;

bool CellBecomes(const CGridCtrl* grid, int row, int col, const QString& text) {
  return QTest::qWaitFor([&] { return grid->GetItemText(row, col) == text; }, kWaitMs);
}

TEST(RelaySettingsDevsim, ReadWriteExceptionAndSettingFileOnAn8600) {
  kdw::test::EnsureQApplication();
  kdw::test::DevSim sim({"1:8600"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  ASSERT_TRUE(sim.Set(1, "hold", 59, 0x0116));   // firmware 1.22
  ASSERT_TRUE(sim.Set(1, "hold", 69, 1));        // 50 Hz
  ASSERT_EQ(sim.Command("setf 1 70 2.5"), "OK");  // CT ratio
  ASSERT_TRUE(sim.Set(1, "hold", 73, 0x0200));   // OverCurrent on
  ASSERT_TRUE(sim.Set(1, "hold", 76, 3));
  ASSERT_TRUE(sim.Set(1, "hold", 113, 29));      // Min Opr Current 0.29
  ASSERT_TRUE(sim.Set(1, "hold", 118, 7));
  ASSERT_EQ(sim.Command("set32 1 hold 126 0x0A00A8C0"), "OK");   // 192.168.0.10
  ASSERT_EQ(sim.Command("setf 1 290 400.0"), "OK");

  kdw::test::SimFrame frame;
  ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Relay8600", 0}})) << frame.Error();
  auto& messages = frame.messages;
  ASSERT_TRUE(QTest::qWaitFor([] { return m_ORVA_Memory[0].Get(118) == 7; }, kWaitMs));

  auto* view = frame.Open<CDlgSettingLTW>(3, 0);
  ASSERT_NE(view, nullptr);
  CDlgSettingSheetProtection* protection = view->ProtectionPage();
  CDlgSettingSheetComSetting* com = view->ComSettingPage();
  Diag* diagnosis = view->DiagnosticPage();

  // READ of each page fills it from the relay.
  ASSERT_TRUE(sim.Set(1, "hold", 113, 115));
  protection->OnProtectionRead();
  EXPECT_TRUE(CellBecomes(protection->GeneralGrid(), 17, 1, "1.15"));
  EXPECT_EQ(protection->GeneralGrid()->GetItemText(1, 1), "50 Hz");
  EXPECT_EQ(protection->GeneralGrid()->GetItemText(3, 1), "2.50");
  EXPECT_EQ(protection->FunctionGrid()->GetItemText(3, 1), "0.3");
  ASSERT_TRUE(sim.Set(1, "hold", 118, 8));
  com->OnComSettingRead();
  EXPECT_TRUE(CellBecomes(com->ComGrid(), 1, 2, "8"));
  EXPECT_EQ(com->ComGrid()->GetItemText(7, 2), "192.168.0.10");
  ASSERT_EQ(sim.Command("setf 1 292 12.25"), "OK");
  diagnosis->OnDiagnosisRead();
  EXPECT_TRUE(QTest::qWaitFor([&] { return sim.Command("coil 1 11") == "1"; }, kWaitMs));
  EXPECT_TRUE(CellBecomes(diagnosis->GridAt(Diag::Basic), 2, 1, "12.250"));
  EXPECT_EQ(diagnosis->GridAt(Diag::Basic)->GetItemText(1, 1), "400.000");
  EXPECT_TRUE(QTest::qWaitFor([&] { return messages.Count("Control Success") == 1; }, kWaitMs));

  // WRITE of changed values lands exactly; unchanged ones come back as read.
  messages.texts.clear();
  protection->GeneralGrid()->SetItemText(17, 1, "0.57");
  protection->FunctionGrid()->SetItemText(3, 1, "1.1");
  protection->OnProtectionWrite();
  EXPECT_TRUE(QTest::qWaitFor([&] { return sim.Get(1, "hold", 113) == 57; }, kWaitMs));
  EXPECT_EQ(sim.Get(1, "hold", 76), 11);
  EXPECT_EQ(sim.Get(1, "hold", 82), 1100);
  EXPECT_EQ(sim.Command("getf 1 70"), "2.5");
  EXPECT_EQ(sim.Get(1, "hold", 69), 1);
  EXPECT_EQ(sim.Get(1, "hold", 73), 0x0200);
  com->ComGrid()->SetItemText(7, 2, "10.1.2.3");
  com->ServerGrid()->SetItemText(1, 2, "kdw.example");
  com->OnComSettingWrite();
  EXPECT_TRUE(QTest::qWaitFor([&] { return sim.Get(1, "hold", 390) == ('d' << 8 | 'k'); }, kWaitMs));
  EXPECT_EQ(sim.Get(1, "hold", 126), 0x0302);
  EXPECT_EQ(sim.Get(1, "hold", 127), 0x010A);
  EXPECT_EQ(sim.Get(1, "hold", 118), 8);
  Diag::SetDialogRunner([](QDialog& d) {
    dynamic_cast<CDlgKDW_ConfigWrite&>(d).ValueEdit()->setText("415.5");
    d.accept();
    return d.result();
  });
  diagnosis->OnDiagnosisCellDblClk(Diag::Basic, 1, 1);
  Diag::SetDialogRunner({});
  EXPECT_TRUE(QTest::qWaitFor([&] { return sim.Command("getf 1 290") == "415.5"; }, kWaitMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return messages.Count("Control Success") == 3; }, kWaitMs));
  EXPECT_EQ(messages.Count("Control Fail"), 0);

  // An exception on the com write's 114-131 piece: Control Fail, once, and
  // no Control Success for the write's other pieces.
  messages.texts.clear();
  ASSERT_EQ(sim.Command("exception 1 120 2"), "OK");
  ASSERT_EQ(sim.Command("history 1 clear"), "OK");
  com->OnComSettingWrite();
  EXPECT_TRUE(QTest::qWaitFor([&] { return messages.Count("Control Fail") == 1; }, kWaitMs));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return sim.Command("history 1").find("16:390:28") != std::string::npos; }, kWaitMs));
  QTest::qWait(1500);   // two result ticks after the last piece's reply
  EXPECT_EQ(messages.texts, QStringList{"Control Fail"});
  ASSERT_EQ(sim.Command("exception 1 120 0"), "OK");

  // A setting file saved, edited by hand and loaded redraws the pages.
  const std::string path = (frame.Dir() + "/relay.txt").toStdString();
  ASSERT_TRUE(WriteMotorSettingFileTo(path, 0));
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  replace("CT ratio,2.5", "CT ratio,7.5");
  replace("nom_current,12.25", "nom_current,20.5");   // the float as it is, all its decimals
  replace("Modbus 485_ID,8", "Modbus 485_ID,21");
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_TRUE(ReadMotorSettingFileFrom(path, 0));
  EXPECT_TRUE(CellBecomes(protection->GeneralGrid(), 3, 1, "7.50"));
  EXPECT_TRUE(CellBecomes(diagnosis->GridAt(Diag::Basic), 2, 1, "20.500"));
  EXPECT_TRUE(CellBecomes(com->ComGrid(), 1, 2, "21"));
}

// A Read that fails says so once ("Control Fail"), whether the relay refuses
// it or does not answer, and the page keeps showing what it showed: READ
// CONFIG (69 x 45) and GET SETTING's read (264 x 126, sent in two chunks, the
// first of them refused).
TEST(RelaySettingsDevsim, AReadThatFailsSaysSoOnceAndThePageKeepsWhatItShowed) {
  kdw::test::EnsureQApplication();
  kdw::test::DevSim sim({"1:8600"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  ASSERT_TRUE(sim.Set(1, "hold", 113, 28));   // Min Opr Current as the start list reads it
  ASSERT_EQ(sim.Command("setf 1 292 12.25"), "OK");
  ASSERT_EQ(sim.Command("setf 1 384 1.5"), "OK");   // sensor_calibration[4]
  kdw::test::SimFrame frame;
  ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Relay8600", 0}})) << frame.Error();
  auto& messages = frame.messages;
  ASSERT_TRUE(QTest::qWaitFor([] { return kdw::ImageHolds(0, {{69, 45}, {264, 126}}); }, kWaitMs));
  auto* view = frame.Open<CDlgSettingLTW>(3, 0);
  ASSERT_NE(view, nullptr);
  CDlgSettingSheetProtection* protection = view->ProtectionPage();
  Diag* diagnosis = view->DiagnosticPage();
  // The page shows what READ CONFIG brought; the diagnosis page what the start
  // list read. No Read of the set-up is still on its way when the faults
  // begin (GET SETTING's read would go out seconds after its press).
  ASSERT_TRUE(sim.Set(1, "hold", 113, 29));   // Min Opr Current 0.29
  protection->OnProtectionRead();
  ASSERT_TRUE(CellBecomes(protection->GeneralGrid(), 17, 1, "0.29"));
  ASSERT_EQ(diagnosis->GridAt(Diag::Basic)->GetItemText(2, 1), "12.250");
  ASSERT_EQ(diagnosis->GridAt(Diag::Right)->GetItemText(17, 1), "1.500");
  ASSERT_TRUE(sim.Set(1, "hold", 113, 57));   // what a Read would now bring
  ASSERT_EQ(sim.Command("setf 1 292 20.5"), "OK");
  // GET SETTING reads 264 x 126 in two chunks; refused on the first, it gets
  // its second (384..389) answered: the page must not show it either.
  ASSERT_EQ(sim.Command("setf 1 384 2.75"), "OK");

  struct Case {
    const char* name;
    const char* fault;   // simulator commands: on, off
    const char* clear;
    std::function<void()> read;
  };
  const Case cases[] = {
      {"READ CONFIG refused", "exception 1 100 2", "exception 1 100 0", [&] { protection->OnProtectionRead(); }},
      {"GET SETTING refused", "exception 1 300 2", "exception 1 300 0", [&] { diagnosis->OnDiagnosisRead(); }},
      {"READ CONFIG unanswered", "silent 1 on", "silent 1 off", [&] { protection->OnProtectionRead(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.texts.clear();
    ASSERT_EQ(sim.Command(c.fault), "OK");
    c.read();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.texts.isEmpty(); }, kWaitMs));
    ASSERT_EQ(sim.Command(c.clear), "OK");
    QTest::qWait(1500);   // the pages' redraws and the frame's ticks after it
    EXPECT_EQ(messages.texts, QStringList{"Control Fail"});
    EXPECT_EQ(protection->GeneralGrid()->GetItemText(17, 1), "0.29");
    EXPECT_EQ(diagnosis->GridAt(Diag::Basic)->GetItemText(2, 1), "12.250");
    EXPECT_EQ(diagnosis->GridAt(Diag::Right)->GetItemText(17, 1), "1.500");
    if (std::string(c.name) == "GET SETTING refused") {
      EXPECT_EQ(m_ORVA_Memory[0].Get(384), 0x4030) << "its answered chunk was stored (2.75)";
    }
  }
}

}  // namespace
