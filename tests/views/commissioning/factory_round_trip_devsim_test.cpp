// Read, then write, on the wire: real workers against the device simulator.
// The simulator's registers are seeded with the awkward values, the page
// shows them as a read does, the simulator's copy is then cleared, and a
// write without edits (or with one edit) must put back exactly the seeded
// registers, apart from the words the page fixes itself.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "comm/comm_state.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "commissioning/dlg_setting_orva7460_bral_sheet_demand.h"
#include "commissioning/dlg_setting_orva_bral_sheet.h"
#include "commissioning/dlg_setting_orva_bral_sheet_cal.h"
#include "commissioning/dlg_setting_orva_bral_sheet_kwh.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/button_qz.h"
#include "tests/support/devsim.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"
#include "tests/views/commissioning/factory_round_trip.h"

using Field = CCalibrationBenchPage::Field;
using kdw::test::DevSim;
using kdw::test::RegisterWrites;
using kdw::test::SeededWords;

namespace {

constexpr int kWaitMs = 20000;

// Stores words from `first` on in the simulator's holding or input registers.
bool SimSet(DevSim& sim, int unit, const std::string& space, int first, const std::vector<uint16_t>& words) {
  for (size_t i = 0; i < words.size(); ++i)
    if (!sim.Set(unit, space, first + int(i), long(words[i]))) return false;
  return true;
}

// What the simulator holds now at the registers of `expected`, as writes.
RegisterWrites SimHolds(DevSim& sim, int unit, const std::string& space, const RegisterWrites& expected) {
  RegisterWrites out;
  for (const auto& [reg, value] : expected) out.emplace_back(reg, uint16_t(sim.Get(unit, space, reg)));
  return out;
}

bool ImageHolds(int device, int first, const std::vector<uint16_t>& words) {
  for (size_t i = 0; i < words.size(); ++i)
    if (m_ORVA_Memory[device].Get(first + int(i)) != words[i]) return false;
  return true;
}

// The data registers of `writes`: those the page fixes itself left out.
RegisterWrites Without(const RegisterWrites& writes, std::initializer_list<int> fixed) {
  RegisterWrites out;
  for (const auto& w : writes)
    if (std::find(fixed.begin(), fixed.end(), w.first) == fixed.end()) out.push_back(w);
  return out;
}

class FactoryRoundTripDevsim : public ::testing::Test {
 protected:
  void SetUp() override {
    kdw::test::EnsureQApplication();
    // The counters stand still before they are seeded: a tick in between
    // would carry into a seeded word.
    ASSERT_EQ(sim.Command("freeze on"), "OK") << sim.Error();
  }
  DevSim sim{{"1:7460:feeders=54", "2:7240:feeders=99"}};
  kdw::test::SimFrame frame;   // after the simulator: stops first

  bool Start() {
    if (!sim.Ok() || sim.Command("freeze on") != "OK") return false;   // the counters stand still
    if (!frame.Start(sim.TcpPort(), {{"Meter7460", 2}, {"Meter7240", 3}})) return false;
    if (!frame.WaitLinked()) return false;
    Frame().AccessLevel = 1;
    return true;
  }
};

TEST_F(FactoryRoundTripDevsim, EnergyPresetPutsBackTheCountersRead) {
  const std::vector<uint16_t> seed60 = SeededWords(101, 972), seed40 = SeededWords(102, 1804);
  ASSERT_TRUE(SimSet(sim, 1, "input", 8000, seed60));
  ASSERT_TRUE(SimSet(sim, 2, "input", 8000, seed40));
  ASSERT_TRUE(Start()) << sim.Error() << frame.Error();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ImageHolds(0, 8000, seed60) && ImageHolds(1, 8000, seed40); }, kWaitMs));

  auto* s60 = frame.Open<CDlgSettingORVA7460_BRAL_Sheet>(37, 0);
  auto* s40 = frame.Open<CDlgSettingORVA7240_BRAL_Sheet>(43, 1);
  ASSERT_TRUE(s60 && s40);
  s60->KwhPage()->RefreshButton()->click();
  s40->KwhPage()->RefreshButton()->click();
  // One edit on the 7240: feeder 2's this month kVarh (8022 + 18 + 8).
  std::vector<uint16_t> want40 = seed40;
  s40->KwhPage()->Grid()->ApplyCellEdit(3, 7, "6553.6");
  want40[22 + 18 + 8] = 0x0001;
  want40[22 + 18 + 9] = 0x0000;

  ASSERT_TRUE(SimSet(sim, 1, "input", 8000, std::vector<uint16_t>(972)));
  ASSERT_TRUE(SimSet(sim, 2, "input", 8000, std::vector<uint16_t>(1804)));
  sim.Command("history 1 clear");
  sim.Command("history 2 clear");
  s60->KwhPage()->SetButton()->click();
  s40->KwhPage()->SetButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame.messages.Count("Control Success") == 2; }, kWaitMs))
      << frame.messages.texts.join(", ").toStdString();

  std::vector<std::string> blocks60 = {"16:2000:2"};
  for (int i = 0; i < 8; ++i) blocks60.push_back("16:" + std::to_string(2002 + 120 * i) + ":120");
  blocks60.insert(blocks60.end(), {"16:2962:12", "16:2974:2"});
  EXPECT_EQ(sim.BlocksWritten(1), blocks60);
  EXPECT_EQ(sim.BlocksWritten(2).size(), 17u);
  EXPECT_EQ(sim.Get(1, "hold", 2001), 0x1234);
  EXPECT_EQ(sim.Get(1, "hold", 2975), 0x1234);
  EXPECT_EQ(sim.Get(2, "hold", 14532), 0x1234);
  // The 7460 presets at 2002 on what it reads at 8000 on; the device carries
  // it over, so both must hold the counters as read.
  RegisterWrites at8000;
  kdw::test::AppendRun(at8000, 8000, seed60, 0, 972);
  EXPECT_EQ(SimHolds(sim, 1, "input", at8000), at8000);
  const RegisterWrites preset60 = Without(kdw::test::KwhPresetWrites(false, seed60), {2000, 2001, 2974, 2975});
  EXPECT_EQ(SimHolds(sim, 1, "hold", preset60), preset60);
  const RegisterWrites preset40 = Without(kdw::test::KwhPresetWrites(true, want40), {14532});
  EXPECT_EQ(SimHolds(sim, 2, "input", preset40), preset40);
}

TEST_F(FactoryRoundTripDevsim, DemandSetPutsBackTheBlockRead) {
  std::vector<uint16_t> seed = SeededWords(103, 330);
  seed[4] = 0x8000;                 // a reset word that is no request
  seed[10 + 6 * 5] = 3;             // a demand alarm use the list lacks
  ASSERT_TRUE(SimSet(sim, 1, "hold", 1500, seed));
  ASSERT_TRUE(Start()) << sim.Error() << frame.Error();
  auto* sheet = frame.Open<CDlgSettingORVA7460_BRAL_Sheet>(37, 0);
  ASSERT_NE(sheet, nullptr);
  CDlgSettingORVA7460_BRAL_Sheet_Demand* d = sheet->DemandPage();
  d->GetButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return d->FeederGrid()->GetItemText(6, 1) == "3"; }, kWaitMs));
  EXPECT_EQ(d->SettingsGrid()->GetItemText(1, 0), QString::number(seed[0]));
  EXPECT_EQ(d->SettingsGrid()->GetItemText(1, 4), "N");
  // One edit: feeder 9's target demand.
  d->FeederGrid()->ApplyCellEdit(9, 2, "4321");
  std::vector<uint16_t> want = seed;
  want[11 + 6 * 8] = 4321;

  ASSERT_TRUE(SimSet(sim, 1, "hold", 1500, std::vector<uint16_t>(330, 0x5555)));
  sim.Command("history 1 clear");
  d->SetButton()->click();
  const std::vector<std::string> blocks = {"16:121:1", "16:1500:120", "16:1620:120", "16:1740:90", "16:121:1"};
  ASSERT_TRUE(QTest::qWaitFor([&] { return sim.PageWrites(1) == blocks; }, kWaitMs))
      << testing::PrintToString(sim.Fc16Writes(1));
  EXPECT_EQ(sim.Get(1, "hold", 121), 0x1234);
  const RegisterWrites block = Without(kdw::test::DemandSetWrites(want), {121});
  EXPECT_EQ(SimHolds(sim, 1, "hold", block), block);
  EXPECT_EQ(sim.Get(1, "hold", 1504), 0);
  EXPECT_EQ(sim.Get(1, "hold", 1500 + 10 + 6 * 5), 3);
}

TEST_F(FactoryRoundTripDevsim, BenchSendsTheSetupAsTypedAndTheMacSerialAsRead) {
  const std::vector<uint16_t> macSerial = {0xFFFF, 0x8000, 0x0000, 0x80FF};
  ASSERT_TRUE(sim.Set(1, "hold", 145, macSerial[0]) && sim.Set(1, "hold", 146, macSerial[1]) &&
              sim.Set(1, "hold", 184, macSerial[2]) && sim.Set(1, "hold", 185, macSerial[3]));
  ASSERT_TRUE(Start()) << sim.Error() << frame.Error();
  auto* s60 = frame.Open<CDlgSettingORVA7460_BRAL_Sheet>(37, 0);
  auto* s40 = frame.Open<CDlgSettingORVA7240_BRAL_Sheet>(43, 1);
  ASSERT_TRUE(s60 && s40);
  CCalibrationBenchPage* b60 = s60->CalibrationPage();
  CCalibrationBenchPage* b40 = s40->CalibrationPage();

  // The settings read has the block in the image; flag 18 is what the
  // settings page raises when it shows such a read.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return ImageHolds(0, 20145, {macSerial[0], macSerial[1]}) && ImageHolds(0, 20184, {macSerial[2], macSerial[3]});
  }, kWaitMs));
  SetReplyFlag(0, 18, 3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return b60->Edit(Field::Serial)->text() == "000080FF"; }, kWaitMs));
  EXPECT_EQ(b60->Edit(Field::Mac)->text(), "255.255.128.  0");

  struct Typed {
    Field field;
    const char* text;
  };
  const Typed setup[] = {{Field::StartFeeder, "0"}, {Field::EndFeeder, "65535"}, {Field::Volt, "4294967295"},
                         {Field::Amps, "2147483648"}, {Field::Temp1, "-32768"}, {Field::Temp2, "32768.0"}};
  const std::vector<uint16_t> words = {0, 0xFFFF, 0xFFFF, 0xFFFF, 0x8000, 0x0000, 0x8000, 0x8000};
  for (CCalibrationBenchPage* b : {b60, b40})
    for (const Typed& t : setup) b->Edit(t.field)->setText(QString::fromLatin1(t.text));
  ASSERT_TRUE(SimSet(sim, 1, "hold", 145, {0, 0}) && SimSet(sim, 1, "hold", 184, {0, 0}));
  sim.Command("history 1 clear");
  sim.Command("history 2 clear");
  b60->WriteButton()->click();
  b40->WriteButton()->click();
  b60->SettingButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sim.BlocksWritten(1).size() >= 2 && !sim.BlocksWritten(2).empty(); },
                              kWaitMs));
  EXPECT_EQ(sim.BlocksWritten(1), (std::vector<std::string>{"16:1400:8", "16:1396:4"}));
  EXPECT_EQ(sim.BlocksWritten(2), std::vector<std::string>{"16:14500:8"});
  RegisterWrites want60, want40, wantMac;
  kdw::test::AppendRun(want60, 1400, words, 0, 8);
  kdw::test::AppendRun(want40, 14500, words, 0, 8);
  kdw::test::AppendRun(wantMac, 1396, macSerial, 0, 4);
  EXPECT_EQ(SimHolds(sim, 1, "hold", want60), want60);
  EXPECT_EQ(SimHolds(sim, 2, "hold", want40), want40);
  EXPECT_EQ(SimHolds(sim, 1, "hold", wantMac), wantMac);
  EXPECT_EQ(sim.Get(1, "hold", 185), 0x80FF);   // carried over into the settings block

  // An entry its field cannot hold puts nothing on the wire.
  sim.Command("history 2 clear");
  b40->Edit(Field::Volt)->setText("220.7");
  b40->WriteButton()->click();
  QTest::qWait(1500);
  EXPECT_TRUE(sim.BlocksWritten(2).empty()) << testing::PrintToString(sim.Fc16Writes(2));
  EXPECT_EQ(frame.messages.Count("\"Volt\" does not fit its field: nothing was written."), 1);
}

}  // namespace
