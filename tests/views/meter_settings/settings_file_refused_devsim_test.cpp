// A settings file that the reader refuses reaches no meter: loaded through
// the tree's command against the device simulator, then the Setup page's
// Write sends the meter exactly what it held, none of the file's values.
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/data_file_commands.h"
#include "app/file_dialog.h"
#include "comm/comm_state.h"
#include "datafiles/meter_settings_csv.h"
#include "datafiles/settings_staging.h"
#include "tests/support/devsim.h"
#include "tests/support/sim_frame.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"

namespace {

constexpr int kWait = 20000;

TEST(SettingsFileRefusedDevsim, ASemicolonFileLoadsNothingAndTheWriteSendsNoneOfIt) {
  kdw::test::EnsureQApplication();
  kdw::test::DevSim sim{{"1:7460"}};
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  ASSERT_TRUE(sim.Set(1, "hold", 122, 8));     // FeederCount
  ASSERT_TRUE(sim.Set(1, "hold", 137, 3));     // Modbus ID
  ASSERT_TRUE(sim.Set(1, "hold", 159, 22900)); // 1st PT, low word
  kdw::test::SimFrame frame;
  ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Meter7460", 2}})) << frame.Error();
  ASSERT_TRUE(frame.WaitLinked());
  auto* sheet = frame.Open<CSettingsSheet7460Base>(31, 0);
  ASSERT_NE(sheet, nullptr);
  CMainSettingsPage* page = sheet->MainPage();
  auto count = [&](const QString& t) { return frame.messages.Count(t); };
  page->OnMeterSettingsRead();
  ASSERT_TRUE(QTest::qWaitFor([&] { return count("Read Ok") >= 1; }, kWait));
  ASSERT_TRUE(QTest::qWaitFor([] { return m_ORVA_Memory[0].Get(20137) == 3; }, kWait));
  // The page has taken its Read's reply (its timer clears the flag).
  ASSERT_TRUE(QTest::qWaitFor([] { return Frame().ReplyFlags[0][32] == 0; }, kWait));
  std::map<int, long> held;
  for (int r = 120; r < 1320; ++r) held[r] = sim.Get(1, "hold", r);

  // The program's own file of the default settings (54 feeders, Modbus ID
  // 1, PT 220), as a spreadsheet saves it with ";" between the fields.
  const std::string path = (frame.Dir() + "/semicolon.csv").toStdString();
  ResetSettingsStaging7460();
  ASSERT_TRUE(WriteMeterCsv7460(path));
  {
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    for (int c; (c = std::fgetc(f)) != EOF;) text += char(c == ',' ? ';' : c);
    std::fclose(f);
    ASSERT_NE(text.find("\r\n0;0;0;54;"), std::string::npos);
    f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  auto previous = kdw::SetFileDialogFunction([&](const kdw::FileDialogRequest&) { return QString::fromStdString(path); });
  Frame().SelectedDevice = 0;
  frame.messages.texts.clear();
  OnReadSettingsCsv7460();
  kdw::SetFileDialogFunction(std::move(previous));
  ASSERT_EQ(frame.messages.texts.size(), 1);
  const std::string shown = frame.messages.texts[0].toStdString();
  EXPECT_NE(shown.find(path), std::string::npos) << shown;
  EXPECT_NE(shown.find("line 1: the line has 1 field where 98 are expected (its fields are separated by \";\""),
            std::string::npos) << shown;
  EXPECT_EQ(m_ORVA_Memory[0].Get(20122), 8);
  EXPECT_EQ(SettingsFromCsvFlag[0].load(), 0);

  ASSERT_EQ(sim.Command("history 1 clear"), "OK");
  page->OnMainSettingsWrite();
  ASSERT_TRUE(QTest::qWaitFor([&] { return count("Control Success") >= 1; }, kWait))
      << frame.messages.texts.join(", ").toStdString();
  EXPECT_FALSE(sim.BlocksWritten(1).empty());
  int changed = 0;
  for (auto [r, v] : held)
    if (sim.Get(1, "hold", r) != v) ++changed;
  EXPECT_EQ(changed, 0) << "of 1200 registers";
  EXPECT_EQ(sim.Get(1, "hold", 122), 8);
  EXPECT_EQ(sim.Get(1, "hold", 137), 3);
}

}  // namespace
