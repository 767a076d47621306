// On the wire, against the device simulator: every writing page of the meters
// opens, the meter's registers then change behind its back (another tool), the
// page's own Read runs, then its Write with no edit. The meter ends holding
// what it held before the Write, register for register, apart from the words
// a Write always sets (the unlock word, the words a model sends as 0).
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "comm/frame_state.h"
#include "commissioning/dlg_setting_orva7460_bral_sheet_demand.h"
#include "commissioning/dlg_setting_orva_bral_sheet.h"
#include "commissioning/dlg_setting_orva_bral_sheet_kwh.h"
#include "commissioning/energy_preset_model.h"
#include "datafiles/main_settings_block.h"
#include "tests/support/devsim.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet_main.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_dovanet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"
#include "views/meter_settings/main_settings_model.h"

namespace {

using namespace kdw::meter_settings;
using Registers = std::map<int, long>;

constexpr int kWait = 20000;

struct PageCase {
  const char* name;
  int unit, device;
  const char* space;   // where the simulator keeps the registers
  int first, count;    // the registers the Write sends
  int imageOffset;     // where the register image keeps them (+ the register)
  Registers fixed;     // those it always sets
  std::function<void()> open, read, write;
  std::function<bool()> redrawn;   // the page has shown what its Read brought
  std::function<bool()> written;   // the Write's last piece is answered
};

class MeterWriteAfterChangeDevsim : public ::testing::Test {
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

  kdw::test::DevSim sim{{"1:7460", "2:7472", "3:7240"}};
  kdw::test::SimFrame frame;
};

TEST_F(MeterWriteAfterChangeDevsim, EveryWritingPageSendsWhatItsReadRead) {
  CMainSettingsPage* main = nullptr;
  CDlgSettingORVA7240_Sheet_Main* main7240 = nullptr;
  std::unique_ptr<CDlgSettingORVA7460_Sheet_Dovanet> cloud;
  CDlgSettingORVA7460_BRAL_Sheet_Demand* demand = nullptr;
  int successes = 0;
  auto success = [&] { return frame.messages.Count("Control Success") > successes; };
  auto always = [] { return true; };

  auto mainCase = [&](const char* name, int unit, int device, int view) {
    PageCase c{name, unit, device, "hold", 120, 1200, 20000, {{121, 0x7683}}, {}, {}, {}, always, success};
    if (view == 41)
      for (int w : kZeroWords7472) c.fixed[120 + w] = 0;
    c.open = [&, device, view] { main = frame.Open<CSettingsSheet7460Base>(view, device)->MainPage(); };
    c.read = [&] { main->OnMeterSettingsRead(); };
    c.write = [&] { main->OnMainSettingsWrite(); };
    return c;
  };
  PageCase c7240{"7240 sheet", 3, 2, "input", 10000, 4080, 0, {}, {}, {}, {}, always, success};
  for (int w = 0; w < kMeter7240MainWords; ++w)
    if (!kdw::IsCarriedMainWord7240(w)) c7240.fixed[10000 + w] = 0;
  c7240.open = [&] {
    main7240 = frame.Open<CDlgSettingORVA7240_Sheet>(CDlgSettingORVA7240_Sheet::kViewType, 2)->MainPage();
  };
  c7240.read = [&] { main7240->OnMainSettingsGet7240(); };
  c7240.write = [&] { main7240->OnMainSettingsSet7240(); };

  PageCase cCloud{"partner cloud", 1, 0, "hold", 120, 120, 20000, {{121, 0x7683}}, {}, {}, {}, {}, success};
  cCloud.open = [&] { cloud = std::make_unique<CDlgSettingORVA7460_Sheet_Dovanet>(0); };
  cCloud.read = [&] {
    Frame().ReplyFlags[0][18] = 0;
    cloud->OnCloudPageRead();
  };
  cCloud.redrawn = [&] {
    cloud->OnTimer(CDlgSettingORVA7460_Sheet_Dovanet::kReadTimerId);
    return Frame().ReplyFlags[0][18] == 3;
  };
  cCloud.write = [&] { cloud->OnCloudPageWrite(); };

  // The demand SET reports nothing; its last piece is the second unlock.
  PageCase cDemand{"factory demand", 1, 0, "hold", 1500, 330, 20000, {}, {}, {}, {}, always,
                   [&] { return sim.PageWrites(1).size() >= 5; }};
  cDemand.open = [&] { demand = frame.Open<CDlgSettingORVA7460_BRAL_Sheet>(37, 0)->DemandPage(); };
  cDemand.read = [&] { demand->GetButton()->click(); };
  cDemand.write = [&] { demand->SetButton()->click(); };

  // The energy presets: SET writes every counter (at 2002 on a 7460, which
  // the meter carries over to 8000; at 8000 on a 7240), Refresh reads them.
  CKwhPresetPage* kwh = nullptr;
  auto kwhCase = [&](const char* name, int unit, int device, int view, int words) {
    PageCase c{name, unit, device, "input", 8000, words, 0, {}, {}, {}, {}, {}, success};
    // Three feeders in use: the poll reads no counter beyond them.
    c.open = [&, unit, device, view] {
      const bool is7240 = view == 43;
      ASSERT_TRUE(sim.Set(unit, is7240 ? "input" : "hold", is7240 ? 10001 : 122, 3));
      m_ORVA_Memory[device].Set(is7240 ? 10001 : 20122, 3);
      kwh = frame.Open<CFactorySheet>(view, device)->KwhPage();
    };
    c.read = [&, device] {
      Frame().ReplyFlags[device][kdw::commissioning::kKwhReadTag] = 9;
      kwh->RefreshButton()->click();
    };
    c.redrawn = [device] { return Frame().ReplyFlags[device][kdw::commissioning::kKwhReadTag] == 0; };
    c.write = [&] { kwh->SetButton()->click(); };
    return c;
  };

  PageCase cases[] = {mainCase("7460 main", 1, 0, 31), mainCase("7472 main", 2, 1, 41), c7240, cCloud,
                      cDemand, kwhCase("7460 energy presets", 1, 0, 37, 972),
                      kwhCase("7240 energy presets", 3, 2, 43, 1804)};
  unsigned seed = 40;
  for (PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    QTest::qWait(500);
    // The meter's registers change after the page opened.
    std::mt19937 rng(++seed);
    Registers changed;
    for (int r = c.first; r < c.first + c.count; ++r) changed[r] = long(rng() >> 16);
    if (c.first == 1500) changed[1504] = 0;   // the reset request: 0 or 0x1234 only
    for (auto [r, v] : changed) ASSERT_TRUE(sim.Set(c.unit, c.space, r, v)) << r;

    c.read();
    ASSERT_TRUE(QTest::qWaitFor([&] {
      for (auto [r, v] : changed)
        if (m_ORVA_Memory[c.device].Get(c.imageOffset + r) != v) return false;
      return c.redrawn();
    }, kWait)) << "the Read never brought the meter's registers";
    QTest::qWait(1500);   // the page's timers have redrawn

    successes = frame.messages.Count("Control Success");
    ASSERT_EQ(sim.Command("history " + std::to_string(c.unit) + " clear"), "OK");
    c.write();
    ASSERT_TRUE(QTest::qWaitFor(c.written, kWait)) << frame.messages.texts.join(", ").toStdString();
    for (auto [r, v] : changed) {
      const auto fixed = c.fixed.find(r);
      EXPECT_EQ(sim.Get(c.unit, c.space, r), fixed != c.fixed.end() ? fixed->second : v) << "register " << r;
    }
  }
}

}  // namespace
