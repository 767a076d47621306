// Read, then Write, on the wire: the settings pages against the device
// simulator send back every register they read (except the words a Write
// always sets), and an edit changes only its own field's registers.
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "comm/frame_state.h"
#include "controls/grid/GridCtrl.h"
#include "tests/support/devsim.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet_feeder.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet_main.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_dovanet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"

namespace {

using namespace kdw::meter_settings;
using Registers = std::map<int, long>;   // meter register -> value

constexpr int kWait = 20000;

class SettingsRoundTripDevsim : public ::testing::Test {
 protected:
  void SetUp() override {
    kdw::test::EnsureQApplication();
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    ASSERT_EQ(sim.Command("freeze on"), "OK");
    ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Meter7460", 2}, {"Meter7472", 4}, {"Meter7240", 3}}))
        << frame.Error();
    ASSERT_TRUE(frame.WaitLinked());
    Frame().AccessLevel = 1;   // the MAC words go out too
  }

  // Seeds `count` holding registers from `first` of a unit: the edges 0,
  // 0xFFFF and 0x8000, codes beyond every list, and text bytes that are not
  // UTF-8 wherever a text field lies.
  static Registers Seed(int first, int count, unsigned seed) {
    std::mt19937 rng(seed);
    static const long edges[] = {0, 0xFFFF, 0x8000};
    Registers out;
    for (int r = first; r < first + count; ++r) {
      const uint32_t v = rng();
      out[r] = v % 3 == 0 ? edges[(v >> 8) % 3] : long(v >> 16);
    }
    return out;
  }

  void Load(int unit, const char* space, const Registers& regs) {
    for (auto [r, v] : regs) ASSERT_TRUE(sim.Set(unit, space, r, v)) << r;
  }

  // Every register of `regs` lies in one of the FC16 writes since the
  // unit's history was cleared: the meter holding a value as read then
  // shows that the Write sent it, not merely that it left it alone.
  void ExpectAllWritten(int unit, const Registers& regs) {
    std::set<int> written;
    for (const std::string& w : sim.Fc16Writes(unit)) {   // "16:first:count"
      const size_t a = w.find(':'), b = w.rfind(':');
      const int first = std::stoi(w.substr(a + 1, b - a - 1)), count = std::stoi(w.substr(b + 1));
      for (int r = first; r < first + count; ++r) written.insert(r);
    }
    for (const auto& entry : regs) EXPECT_TRUE(written.count(entry.first)) << "register " << entry.first << " not written";
  }

  // Every register on the meter as `want` says, with `fixed` and `changes`.
  void ExpectMeter(int unit, const char* space, Registers want, const Registers& fixed,
                   const Registers& changes) {
    for (auto [r, v] : fixed) want[r] = v;
    for (auto [r, v] : changes) want[r] = v;
    for (auto [r, v] : want) EXPECT_EQ(sim.Get(unit, space, r), v) << "register " << r;
  }

  bool WaitForMessage(const QString& text, int count) {
    return QTest::qWaitFor([&] { return messages.Count(text) >= count; }, kWait);
  }

  kdw::test::DevSim sim{{"1:7460", "2:7472", "3:7240"}};
  kdw::test::SimFrame frame;
  kdw::test::MessageRecorder& messages = frame.messages;
};

TEST_F(SettingsRoundTripDevsim, Sheets7460And7472OnTheWire) {
  struct Model {
    int unit, device, view;
    Registers fixed;
    int row, col;           // the edited cell
    const char* entry;
    Registers changes;      // what the edit changes on the meter
  };
  Registers name;
  for (int i = 0; i < 8; ++i) name[194 + i] = 0;
  name[194] = 0x4361, name[195] = 0x66E9;   // "Caf" E9
  Model models[] = {
      {1, 0, 31, {{121, 0x7683}}, 7, 3, "77", {{166, 77}}},   // Sag Period
      {2, 1, 41, {{121, 0x7683}}, 11, 8, "Caf\\xE9", name},    // Device Name
  };
  for (int w : kZeroWords7472) models[1].fixed[120 + w] = 0;
  int reads = 0, writes = 0;
  for (const Model& m : models) {
    SCOPED_TRACE(m.unit);
    Registers regs = Seed(120, 1200, unsigned(m.unit));
    // Text fields of bytes that are not UTF-8, one with bytes after its end.
    const long texts[] = {0xB0A1, 0xB3AA, 0x4361, 0x66E9, 0x4142, 0x0058, 0x5900, 0xFFFF};
    for (int i = 0; i < 8; ++i) regs[194 + i] = texts[i];
    for (int i = 0; i < 10; ++i) regs[204 + i] = texts[i % 8], regs[214 + i] = texts[(i + 3) % 8];
    regs[124] = 1;                                       // "3P3w"
    Load(m.unit, "hold", regs);
    auto* sheet = frame.Open<CSettingsSheet7460Base>(m.view, m.device);
    ASSERT_NE(sheet, nullptr);
    CMainSettingsPage* page = sheet->MainPage();

    Frame().ReplyFlags[m.device][18] = 0;
    page->OnMeterSettingsRead();
    ASSERT_TRUE(WaitForMessage("Read Ok", ++reads));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frame().ReplyFlags[m.device][18] == 3; }, kWait));

    // Opening Voltage Type and a Write with no edit: the meter keeps every
    // register but the unlock word (and on the 7472 the words it sends as 0).
    page->OnMainGridEdit(m.view == 31 ? 4 : 3, 1, kdw::GVN_BEGINLABELEDIT);
    ASSERT_EQ(sim.Command("history " + std::to_string(m.unit) + " clear"), "OK");
    page->OnMainSettingsWrite();
    ASSERT_TRUE(WaitForMessage("Control Success", ++writes));
    // The blocks written, which no slow reply, reconnect or clock write of
    // the worker changes.
    EXPECT_EQ(sim.BlocksWritten(m.unit).size(), 13u) << testing::PrintToString(sim.Fc16Writes(m.unit));
    ExpectAllWritten(m.unit, regs);
    ExpectMeter(m.unit, "hold", regs, m.fixed, {});

    // One edit: only its field's registers change.
    page->MainGrid()->ApplyCellEdit(m.row, m.col, QString::fromStdString(m.entry));
    ASSERT_EQ(sim.Command("history " + std::to_string(m.unit) + " clear"), "OK");
    page->OnMainSettingsWrite();
    ASSERT_TRUE(WaitForMessage("Control Success", ++writes));
    ExpectAllWritten(m.unit, regs);
    ExpectMeter(m.unit, "hold", regs, m.fixed, m.changes);
  }
}

TEST_F(SettingsRoundTripDevsim, Sheet7240OnTheWire) {
  // The 7240 keeps its settings in one store that FC4 reads and FC16 writes.
  const Registers regs = Seed(10000, 4080, 3);
  Load(3, "input", regs);
  auto* sheet = frame.Open<CDlgSettingORVA7240_Sheet>(CDlgSettingORVA7240_Sheet::kViewType, 2);
  ASSERT_NE(sheet, nullptr);
  CDlgSettingORVA7240_Sheet_Main* page = sheet->MainPage();
  page->OnMainSettingsGet7240();
  ASSERT_TRUE(WaitForMessage("Read Ok", 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Frame().ReplyFlags[2][36] == 0; }, kWait));

  Registers fixed;
  for (int w = 0; w < kMeter7240MainWords; ++w)
    if (!kdw::IsCarriedMainWord7240(w)) fixed[10000 + w] = 0;
  ASSERT_EQ(sim.Command("history 3 clear"), "OK");
  page->OnMainSettingsSet7240();
  ASSERT_TRUE(WaitForMessage("Control Success", 1));
  ExpectAllWritten(3, regs);
  ExpectMeter(3, "input", regs, fixed, {});

  // Turn typed as a number on feeder 0; only its word changes.
  sheet->FeederPage()->Grid()->ApplyCellEdit(2, kCol7240Turn, "11");
  ASSERT_EQ(sim.Command("history 3 clear"), "OK");
  page->OnMainSettingsSet7240();
  ASSERT_TRUE(WaitForMessage("Control Success", 2));
  ExpectAllWritten(3, regs);
  ExpectMeter(3, "input", regs, fixed, {{10132, 11}});
}

TEST_F(SettingsRoundTripDevsim, CloudPageOnTheWire) {
  Registers regs = Seed(120, 120, 7);
  regs[124] = 4;     // "DIM": beyond the page's three voltage types
  regs[239] = 0;     // DHCP off: the address rows are open
  Load(1, "hold", regs);
  CDlgSettingORVA7460_Sheet_Dovanet page(0);
  Frame().ReplyFlags[0][18] = 0;
  page.OnCloudPageRead();
  ASSERT_TRUE(WaitForMessage("Read Ok", 1));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    page.OnTimer(CDlgSettingORVA7460_Sheet_Dovanet::kReadTimerId);
    return Frame().ReplyFlags[0][18] == 3;
  }, kWait));
  ASSERT_EQ(sim.Command("history 1 clear"), "OK");
  page.OnCloudPageWrite();
  ASSERT_TRUE(WaitForMessage("Control Success", 1));
  const std::vector<std::string> writes = sim.BlocksWritten(1);
  EXPECT_EQ(writes.size(), 7u) << testing::PrintToString(writes);
  ExpectMeter(1, "hold", regs, {{121, 0x7683}}, {});

  page.SettingsGrid()->ApplyCellEdit(10, 1, "4000000000");   // Site ID
  page.OnCloudPageWrite();
  ASSERT_TRUE(WaitForMessage("Control Success", 2));
  ExpectMeter(1, "hold", regs, {{121, 0x7683}}, {{180, 0xEE6B}, {181, 0x2800}});
}

}  // namespace
