// A settings file saved from the tree holds only what its device holds: one
// case per kind of settings file, each with its device's Setup page opened
// before the device's first reply (the simulator silent). Until the device
// has been read the pages show no values and the save is refused with the
// read-first text and no file is written; once it has, the pages show what
// was read and the file holds the settings as read, whatever the open page
// took when it was made.
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/data_file_commands.h"
#include "app/file_dialog.h"
#include "app/read_first.h"
#include "comm/frame_state.h"
#include "controls/grid/GridCtrl.h"
#include "datafiles/motor_setting_file.h"
#include "datafiles/settings_csv_commands.h"
#include "tests/support/devsim.h"
#include "tests/support/sim_frame.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"
#include "views/meter_settings/main_settings_model.h"
#include "views/motor/dlg_setting_ltw.h"
#include "views/motor/dlg_setting_sheet_protection.h"
#include "views/motor_dormant/dlg_setting_zhv.h"

namespace {

constexpr int kWait = 30000;

struct SettingsFileCase {
  const char* name;
  int device;                                          // unit device + 1 of the simulator
  int setupView;                                       // its Setup page, opened first
  std::function<void()> save;                          // the tree command
  std::function<bool(int)> read;                       // the file's registers all read
  std::function<bool(const std::string&, int)> saveFromImage;   // the file as the image holds it
  const char* readFirst;
};

std::vector<SettingsFileCase> Cases() {
  auto meter7460Read = [](int d) { return SettingsFileBlocksRead7460(d, false); };
  auto meter7460File = [](const std::string& path, int d) { return WriteSettingsCsv7460(path, d, false); };
  return {
      {"7460", 0, 31, OnWriteSettingsCsv7460, meter7460Read, meter7460File, kdw::kReadFirstMessage},
      {"7472", 1, 41, OnWriteSettingsCsv7460, meter7460Read, meter7460File, kdw::kReadFirstMessage},
      {"7240", 2, 27, OnWriteSettingsCsv7240, SettingsFileBlocksRead7240, WriteSettingsCsv7240,
       kdw::kReadFirstMessage},
      {"8600 relay", 3, 3, WriteMotorSettingFile, MotorSettingFileBlocksRead, WriteMotorSettingFileTo,
       kdw::kReadFirstRelayMessage},
      {"8620 dormant relay", 4, 4, WriteMotorSettingFile, MotorSettingFileBlocksRead, WriteMotorSettingFileTo,
       kdw::kReadFirstRelayMessage},
  };
}

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SettingsFileReadFirstDevsim, ASavedFileHoldsOnlyWhatTheDeviceHolds) {
  kdw::test::EnsureQApplication();
  kdw::test::DevSim sim({"1:7460", "2:7472", "3:7240", "4:8600", "5:8620"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  for (int unit = 1; unit <= 5; ++unit) ASSERT_EQ(sim.Command("silent " + std::to_string(unit) + " on"), "OK");
  kdw::test::SimFrame frame;
  ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"M7460", 2}, {"M7472", 4}, {"M7240", 3}, {"R8600", 0}, {"R8620", 1}}))
      << frame.Error();
  QString chosen;
  const kdw::FileDialogFunction previous =
      kdw::SetFileDialogFunction([&chosen](const kdw::FileDialogRequest&) { return chosen; });

  // Every Setup page opened before its device's first reply.
  std::vector<CMainSettingsPage*> mainPages;
  std::vector<CDlgSettingSheetProtection*> protectionPages;
  for (const SettingsFileCase& c : Cases()) {
    CDevicePage* page = frame.Open<CDevicePage>(c.setupView, c.device);
    ASSERT_NE(page, nullptr) << c.name;
    if (auto* sheet = dynamic_cast<CSettingsSheet7460Base*>(page)) mainPages.push_back(sheet->MainPage());
    if (auto* ltw = dynamic_cast<CDlgSettingLTW*>(page)) protectionPages.push_back(ltw->ProtectionPage());
    if (auto* zhv = dynamic_cast<CDlgSettingZHV*>(page)) protectionPages.push_back(zhv->ProtectionPage());
  }
  ASSERT_EQ(mainPages.size(), 2u);
  ASSERT_EQ(protectionPages.size(), 2u);
  // The relays' protection values: nothing shown either.
  auto shown = [](CDlgSettingSheetProtection* p) {
    QString values;
    for (CGridCtrl* grid : {p->GeneralGrid(), p->FunctionGrid()})
      for (int r = 1; r < grid->GetRowCount(); ++r) values += grid->GetItemText(r, 1);
    return values;
  };
  for (CDlgSettingSheetProtection* p : protectionPages) EXPECT_EQ(shown(p), "");
  // Nothing read: the meters' Setup pages show no value, not zeros.
  for (CMainSettingsPage* main : mainPages) {
    EXPECT_FALSE(main->ShowsReadSettings());
    for (const auto& f : kdw::meter_settings::Layout(main->Model()).fields)
      EXPECT_EQ(main->MainGrid()->GetItemText(f.row, f.col), "") << f.row << "," << f.col;
  }

  for (const SettingsFileCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    chosen = frame.Dir() + "/unread_" + QString::number(c.device) + ".csv";
    frame.messages.texts.clear();
    Frame().SelectedDevice = c.device;
    c.save();
    EXPECT_EQ(frame.messages.texts, QStringList{QString::fromLatin1(c.readFirst)});
    EXPECT_FALSE(QFile::exists(chosen));
  }

  // The devices answer; the start lists read them.
  for (int unit = 1; unit <= 5; ++unit) ASSERT_EQ(sim.Command("silent " + std::to_string(unit) + " off"), "OK");
  for (const SettingsFileCase& c : Cases())
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.read(c.device); }, kWait)) << c.name;
  // The open Setup pages show what was read.
  for (CMainSettingsPage* main : mainPages)
    ASSERT_TRUE(QTest::qWaitFor([main] { return main->ShowsReadSettings(); }, kWait));
  for (CDlgSettingSheetProtection* p : protectionPages)
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(p).isEmpty(); }, kWait));
  ASSERT_EQ(sim.Command("freeze on"), "OK");

  for (const SettingsFileCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    chosen = frame.Dir() + "/read_" + QString::number(c.device) + ".csv";
    const QString expected = frame.Dir() + "/image_" + QString::number(c.device) + ".csv";
    frame.messages.texts.clear();
    Frame().SelectedDevice = c.device;
    c.save();
    EXPECT_TRUE(frame.messages.texts.isEmpty()) << frame.messages.texts.join(" | ").toStdString();
    ASSERT_TRUE(c.saveFromImage(expected.toStdString(), c.device));
    const QByteArray saved = Contents(chosen);
    EXPECT_FALSE(saved.isEmpty());
    EXPECT_EQ(saved, Contents(expected)) << "the file holds settings the device does not hold";
  }
  kdw::SetFileDialogFunction(previous);
}

}  // namespace
