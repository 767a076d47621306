// A Setup page's Write sends its blocks as the register image holds them, so
// it must never send a block that was never read: the zeros of an untouched
// image would go over what the meter holds.
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "comm/frame_state.h"
#include "tests/support/devsim.h"
#include "tests/support/page_fixture.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet_main.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_dovanet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"
#include "views/meter_settings/settings_page_widgets.h"
#include "app/read_first.h"

namespace {

using namespace kdw::meter_settings;

// On the wire: a 7472 whose feeder settings beyond its first twelve feeders
// (registers 480-1319) are not 0; its Setup page opened and written at once,
// with no Read. The meter ends holding what it held there.
TEST(WriteBeforeReadDevsim, A7472SetupWrittenWithoutReadKeepsTheMeterSettings) {
  kdw::test::EnsureQApplication();
  kdw::test::DevSim sim{{"1:7472"}};
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  std::mt19937 rng(51);
  std::map<int, long> held;
  for (int r = 480; r < 1320; ++r) {
    held[r] = long(1 + (rng() >> 17));
    ASSERT_TRUE(sim.Set(1, "hold", r, held[r])) << r;
  }

  kdw::test::SimFrame frame;
  ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Meter7472", 4}})) << frame.Error();
  ASSERT_TRUE(frame.WaitLinked());
  auto* sheet = frame.Open<CSettingsSheet7460Base>(41, 0);
  ASSERT_NE(sheet, nullptr);
  // The worker's start list ends with the block at 0.
  ASSERT_TRUE(QTest::qWaitFor([] { return m_ORVA_Memory[0].Held(0, 64); }, 20000));

  ASSERT_EQ(sim.Command("history 1 clear"), "OK");
  sheet->MainPage()->OnMainSettingsWrite();
  const QString readFirst = QString::fromLatin1(kdw::kReadFirstMessage);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return frame.messages.Count("Control Success") + frame.messages.Count(readFirst) +
               frame.messages.Count("Control Fail") > 0;
  }, 20000));
  EXPECT_EQ(frame.messages.Count("Control Fail"), 0) << frame.messages.texts.join(", ").toStdString();
  int changed = 0;
  for (auto [r, v] : held)
    if (sim.Get(1, "hold", r) != v) ++changed;
  EXPECT_EQ(changed, 0) << "of 840 registers";
}

// On the wire: a 7460 and a 7472 read whole once; the meter then changes
// 600-719 (from its front panel) and answers their read with exception 2.
// The Read shows "Control Fail"; the Write then sends nothing and says so
// (the old values would go over the new ones), until a Read gets the block.
TEST(WriteBeforeReadDevsim, AReadThatFailedABlockLeavesItUnreadUntilAReadGetsIt) {
  kdw::test::EnsureQApplication();
  kdw::test::DevSim sim{{"1:7460", "2:7472"}};
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  kdw::test::SimFrame frame;
  ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Meter7460", 2}, {"Meter7472", 4}})) << frame.Error();
  ASSERT_TRUE(frame.WaitLinked());
  const QString readFirst = QString::fromLatin1(kdw::kReadFirstMessage);
  auto count = [&](const QString& text) { return frame.messages.Count(text); };
  auto waitFor = [&](const QString& text, int n) {
    return QTest::qWaitFor([&] { return count(text) >= n; }, 30000);
  };
  struct Case {
    int unit, device, view;
  };
  for (const Case c : {Case{1, 0, 31}, Case{2, 1, 41}}) {
    SCOPED_TRACE(c.view);
    auto* sheet = frame.Open<CSettingsSheet7460Base>(c.view, c.device);
    ASSERT_NE(sheet, nullptr);
    CMainSettingsPage* page = sheet->MainPage();
    page->OnMeterSettingsRead();
    ASSERT_TRUE(waitFor("Read Ok", count("Read Ok") + 1));

    std::map<int, long> changed;
    for (int r = 600; r < 720; ++r) {
      changed[r] = 0x3000 + r;
      ASSERT_TRUE(sim.Set(c.unit, "hold", r, changed[r])) << r;
    }
    const std::string unit = std::to_string(c.unit);
    ASSERT_EQ(sim.Command("exception " + unit + " 650 2"), "OK");
    page->OnMeterSettingsRead();
    ASSERT_TRUE(waitFor("Control Fail", count("Control Fail") + 1));

    ASSERT_EQ(sim.Command("history " + unit + " clear"), "OK");
    const int refused = count(readFirst);
    page->OnMainSettingsWrite();
    EXPECT_EQ(count(readFirst), refused + 1);

    // A Read that gets the block: queued after whatever the Write queued.
    ASSERT_EQ(sim.Command("exception " + unit + " 650 0"), "OK");
    const int reads = count("Read Ok");
    page->OnMeterSettingsRead();
    ASSERT_TRUE(waitFor("Read Ok", reads + 1));
    EXPECT_TRUE(sim.BlocksWritten(c.unit).empty()) << testing::PrintToString(sim.Fc16Writes(c.unit));
    const int successes = count("Control Success");
    page->OnMainSettingsWrite();
    ASSERT_TRUE(waitFor("Control Success", successes + 1)) << frame.messages.texts.join(", ").toStdString();
    for (auto [r, v] : changed) EXPECT_EQ(sim.Get(c.unit, "hold", r), v) << r;
  }
}

// Without a worker: a Setup page whose blocks were never read (the meter
// silent since the start, or still being read) refuses its Write; once every
// register the Write sends is in the image, the Write goes out.
class WriteBeforeReadPage : public kdw::test::PageFixture {};

TEST_F(WriteBeforeReadPage, EachSetupPageRefusesAWriteOfBlocksNeverRead) {
  struct Case {
    int type, view;
    std::vector<kdw::ImageBlock> sent;   // every block its Write sends from the image
  };
  const Case cases[] = {
      {2, 31, {{kMainSettingsBase, kMainSettingsWords}, {kFeederSettingsBase, kFeederSettingsRegisters}}},
      {4, 41, {{kMainSettingsBase, kMainSettingsWords}, {kFeederSettingsBase, kFeederSettingsRegisters}}},
      {3, CDlgSettingORVA7240_Sheet::kViewType,
       {{kMeter7240MainBase, kMeter7240MainWords}, {kMeter7240InputBase, kMeter7240InputWords},
        {kMeter7240FeederBase, kFeederRegisters7240}}},
  };
  const QString readFirst = QString::fromLatin1(kdw::kReadFirstMessage);
  int device = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    const int d = device++;
    SetDevice(d, c.type);
    std::function<void()> write;
    if (c.type == 3) {
      auto* sheet = Open<CDlgSettingORVA7240_Sheet>(c.view, d);
      ASSERT_NE(sheet, nullptr);
      write = [page = sheet->MainPage()] { page->OnMainSettingsSet7240(); };
    } else {
      auto* sheet = Open<CSettingsSheet7460Base>(c.view, d);
      ASSERT_NE(sheet, nullptr);
      write = [page = sheet->MainPage()] { page->OnMainSettingsWrite(); };
    }
    // Every block read but for its last register, one block at a time.
    for (size_t missing = 0; missing < c.sent.size(); ++missing) {
      Image(d).Clear();
      for (size_t k = 0; k < c.sent.size(); ++k)
        for (int r = 0; r < c.sent[k].count - (k == missing ? 1 : 0); ++r) Image(d).Set(c.sent[k].first + r, 0);
      messages.texts.clear();
      write();
      EXPECT_TRUE(TakeRequests(d).empty()) << "block " << missing;
      EXPECT_EQ(messages.Count(readFirst), 1) << "block " << missing;
    }
    const kdw::ImageBlock& last = c.sent.back();   // now only its last register is missing
    Image(d).Set(last.first + last.count - 1, 0);
    messages.texts.clear();
    write();
    EXPECT_FALSE(TakeRequests(d).empty());
    EXPECT_EQ(messages.texts.size(), 0) << messages.texts.join(", ").toStdString();
  }
}

TEST_F(WriteBeforeReadPage, ThePartnerCloudPageRefusesAWriteOfAMainBlockNeverRead) {
  SetDevice(0, 2);
  CDlgSettingORVA7460_Sheet_Dovanet page(0);
  for (int r = 1; r < kMainSettingsWords; ++r) Image(0).Set(kMainSettingsBase + r, 0);
  page.OnCloudPageWrite();
  EXPECT_TRUE(TakeRequests(0).empty());
  EXPECT_EQ(messages.Count(QString::fromLatin1(kdw::kReadFirstMessage)), 1);
  Image(0).Set(kMainSettingsBase, 0);
  messages.texts.clear();
  page.OnCloudPageWrite();
  EXPECT_FALSE(TakeRequests(0).empty());
  EXPECT_EQ(messages.texts.size(), 0);
}

}  // namespace
