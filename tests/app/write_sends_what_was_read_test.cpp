// Every page Write sends only what the device holds: what it sends and what
// the read-first rule checks are the same data. One table over every page
// that writes to a device, each driven the same way:
//  - opened before the device's first reply, then the reply (the start list,
//    the poll) fills the image: a Write then sends nothing (and says so) or
//    exactly what it sends once the page's own Read has been answered;
//  - after a Read that did not get one of its blocks (the worker marks such
//    a block unread): the Write sends nothing and says so, until a Read gets
//    the block again;
//  - after Connect Setup pointed the device at another link: nothing read
//    over the old link counts, edits made on it included; a Write needs a
//    Read over the new link.
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/link_dialogs.h"
#include "app/read_first.h"
#include "comm/frame_state.h"
#include "commissioning/dlg_setting_orva7460_bral_sheet_demand.h"
#include "commissioning/dlg_setting_orva_bral_sheet.h"
#include "commissioning/dlg_setting_orva_bral_sheet_cal.h"
#include "commissioning/dlg_setting_orva_bral_sheet_kwh.h"
#include "commissioning/energy_preset_model.h"
#include "datafiles/settings_staging.h"
#include "tests/support/page_fixture.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet_main.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_dovanet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"
#include "views/meter_settings/main_settings_model.h"
#include "views/motor/dlg_setting_ltw.h"
#include "views/motor/dlg_setting_sheet_com_setting.h"
#include "views/motor/dlg_setting_sheet_protection.h"
#include "views/motor_dormant/dlg_setting_zhv.h"
#include "views/motor_dormant/setting_zhv_model.h"

namespace {

using kdw::ImageBlock;

// One writing page: the device model and page kind it opens on, the blocks
// its Write sends as read (what the device's reply fills), how its own Read
// is answered (the redraw once the reply is in the image) and its Write.
struct WritingPage {
  const char* name;
  int deviceType;
  int view;
  std::vector<ImageBlock> blocks;
  bool relay;                                   // which read-first text
  std::function<void(CDevicePage*)> readAnswered;
  std::function<void(CDevicePage*)> write;
  std::vector<std::pair<int, uint16_t>> replied = {};   // registers the device holds at a value of their own
};

template <class T>
T* As(CDevicePage* p) {
  return dynamic_cast<T*>(p);
}

CDlgSettingSheetProtection* Protection(CDevicePage* p) {
  if (auto* ltw = As<CDlgSettingLTW>(p)) return ltw->ProtectionPage();
  return As<CDlgSettingZHV>(p)->ProtectionPage();
}
CDlgSettingSheetComSetting* Com(CDevicePage* p) { return As<CDlgSettingLTW>(p)->ComSettingPage(); }
CDlgSettingSheetMotorAndAlarm* Motor(CDevicePage* p) { return As<CDlgSettingZHV>(p)->MotorPage(); }
CFactorySheet* Factory(CDevicePage* p) { return As<CFactorySheet>(p); }

std::vector<WritingPage> WritingPages() {
  using kdw::dormant::kAlarmReplyTag;
  using kdw::dormant::kMotorReplyTag;
  using kdw::meter_settings::kFeederSettingsRegisters;
  using kdw::meter_settings::kMainReplyTag7240;
  auto flag = [](int tag) { SetReplyFlag(0, tag, 3); };
  auto mainRead = [flag](CDevicePage* p) {
    flag(32);
    As<CSettingsSheet7460Base>(p)->MainPage()->OnTimer(CMainSettingsPage::kReadTimerId);
  };
  auto mainWrite = [](CDevicePage* p) { As<CSettingsSheet7460Base>(p)->MainPage()->OnMainSettingsWrite(); };
  auto protectionRead = [flag](CDevicePage* p) {
    flag(CDlgSettingSheetProtection::kReplyTag);
    Protection(p)->OnTimer(CDlgSettingSheetProtection::kTimerId);
  };
  auto protectionWrite = [](CDevicePage* p) { Protection(p)->OnProtectionWrite(); };
  auto kwhRead = [flag](CDevicePage* p) {
    flag(kdw::commissioning::kKwhReadTag);
    Factory(p)->KwhPage()->OnReadTimer();
  };
  auto kwhWrite = [](CDevicePage* p) { Factory(p)->KwhPage()->OnKwhPresetSet(); };
  const std::vector<ImageBlock> main7460 = {{kMainSettingsBase, kMainSettingsWords},
                                            {kFeederSettingsBase, kFeederSettingsRegisters}};
  return {
      {"relay protection", 0, 3, {{68, 46}}, true, protectionRead, protectionWrite},
      {"relay com setup", 1, 3, {{114, 18}, {142, 4}, {388, 1}, {390, 28}}, true,
       [flag](CDevicePage* p) {
         flag(CDlgSettingSheetComSetting::kReplyTag);
         Com(p)->OnTimer(CDlgSettingSheetComSetting::kTimerId);
       },
       [](CDevicePage* p) { Com(p)->OnComSettingWrite(); }},
      {"dormant protection", 0, 4, {{68, 46}}, true, protectionRead, protectionWrite},
      {"dormant motor", 0, 4, {{350, kdw::dormant::kMotorShownRegisters}}, true,
       [flag](CDevicePage* p) {
         flag(kMotorReplyTag);
         Motor(p)->OnTimer();
       },
       [](CDevicePage* p) { Motor(p)->OnMotorWrite(); }},
      {"dormant alarm", 0, 4, {{400, kdw::dormant::kAlarmRows}}, true,
       [flag](CDevicePage* p) {
         flag(kAlarmReplyTag);
         Motor(p)->OnTimer();
       },
       [](CDevicePage* p) { Motor(p)->OnAlarmWrite(); }},
      // Polled all the time; REFRESH shows the image.
      {"dormant phase order", 0, 4, {{146, 6}}, true,
       [](CDevicePage* p) { As<CDlgSettingZHV>(p)->PhaseOrderPage()->RefreshPhaseOrderGrid(); },
       [](CDevicePage* p) { As<CDlgSettingZHV>(p)->PhaseOrderPage()->OnPhaseOrderWrite(); }},
      {"7460 setup", 2, 31, main7460, false, mainRead, mainWrite},
      {"7472 setup", 4, 41, main7460, false, mainRead, mainWrite},
      {"7240 setup", 3, CDlgSettingORVA7240_Sheet::kViewType,
       {{kMeter7240MainBase, kMeter7240MainWords}, {kMeter7240InputBase, kMeter7240InputWords},
        {kMeter7240FeederBase, kdw::meter_settings::kFeederRegisters7240}},
       false,
       [flag](CDevicePage* p) {
         flag(kMainReplyTag7240);
         As<CDlgSettingORVA7240_Sheet>(p)->MainPage()->OnTimer(CDlgSettingORVA7240_Sheet_Main::kReadTimerId);
       },
       [](CDevicePage* p) { As<CDlgSettingORVA7240_Sheet>(p)->MainPage()->OnMainSettingsSet7240(); }},
      {"factory demand", 2, 37, {{21500, 330}}, false,
       [flag](CDevicePage* p) {
         flag(40);
         Factory(p)->DemandPage()->OnTimer(CDlgSettingORVA7460_BRAL_Sheet_Demand::kTimerId);
       },
       [](CDevicePage* p) { Factory(p)->DemandPage()->SetButton()->click(); },
       {{21504, 0x1234}}},   // Demand Max Reset "Y": the page shows any other code as "N", stored as 0
      {"factory kWh 7460", 2, 37, {{8000, 18 * 54}}, false, kwhRead, kwhWrite},
      {"factory kWh 7472", 4, 37, {{8000, 18 * 54}}, false, kwhRead, kwhWrite},
      {"factory kWh 7240", 3, 43, {{8000, 22 + 18 * 99}}, false, kwhRead, kwhWrite},
      {"factory MAC and serial", 2, 37, {{kMainSettingsBase, kMainSettingsWords}}, false,
       [flag](CDevicePage* p) {
         flag(CCalibrationBenchPage::kMacSerialFlag);
         CCalibrationBenchPage* c = Factory(p)->CalibrationPage();
         c->OnTimer(c->TimerId());
       },
       [](CDevicePage* p) { Factory(p)->CalibrationPage()->SettingButton()->click(); }},
  };
}

class WriteSendsWhatWasRead : public kdw::test::PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    Frame().AccessLevel = 1;   // the factory sheets with their calibration page
  }

  // The device's reply: every register of the blocks, none of them 0.
  void Reply(const WritingPage& c) {
    for (const ImageBlock& b : c.blocks)
      for (int r = b.first; r < b.first + b.count; ++r) Image(0).Set(r, uint16_t(0x0101 + (r * 7) % 200));
    for (auto [r, v] : c.replied) Image(0).Set(r, v);
  }

  QString ReadFirst(const WritingPage& c) const {
    return QString::fromLatin1(c.relay ? kdw::kReadFirstRelayMessage : kdw::kReadFirstMessage);
  }

  // The Write's requests and the messages it showed.
  std::vector<DeviceRequest> Write(const WritingPage& c, CDevicePage* page) {
    TakeRequests(0);
    messages.texts.clear();
    c.write(page);
    return TakeRequests(0);
  }

  static bool Same(const std::vector<DeviceRequest>& a, const std::vector<DeviceRequest>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].RequestKind != b[i].RequestKind || a[i].address != b[i].address || a[i].count != b[i].count ||
          !std::equal(a[i].data, a[i].data + a[i].count, b[i].data))
        return false;
    return true;
  }
};

TEST_F(WriteSendsWhatWasRead, APageOpenedBeforeTheFirstReplySendsOnlyWhatTheDeviceHolds) {
  for (const WritingPage& c : WritingPages()) {
    SCOPED_TRACE(c.name);
    SetDevice(0, c.deviceType);
    CDevicePage* page = Open<CDevicePage>(c.view, 0);
    ASSERT_NE(page, nullptr);
    Reply(c);   // the start list, or the poll, after the page was built

    const std::vector<DeviceRequest> early = Write(c, page);
    const QStringList earlyMessages = messages.texts;
    c.readAnswered(page);
    const std::vector<DeviceRequest> read = Write(c, page);
    ASSERT_FALSE(read.empty()) << "no Write once the Read was answered: "
                               << messages.texts.join(", ").toStdString();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(", ").toStdString();
    if (early.empty()) {
      EXPECT_EQ(earlyMessages, QStringList{ReadFirst(c)});
    } else {
      EXPECT_TRUE(Same(early, read)) << "the Write sent registers the device does not hold";
      EXPECT_TRUE(earlyMessages.isEmpty()) << earlyMessages.join(", ").toStdString();
    }
    Close(page);
  }
}

TEST_F(WriteSendsWhatWasRead, AReadThatMissedABlockLeavesItUnreadUntilAReadGetsIt) {
  for (const WritingPage& c : WritingPages()) {
    for (size_t failed = 0; failed < c.blocks.size(); ++failed) {
      SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(failed));
      SetDevice(0, c.deviceType);
      CDevicePage* page = Open<CDevicePage>(c.view, 0);
      ASSERT_NE(page, nullptr);
      Reply(c);
      c.readAnswered(page);
      const std::vector<DeviceRequest> full = Write(c, page);
      ASSERT_FALSE(full.empty()) << messages.texts.join(", ").toStdString();

      // A Read whose piece over this block failed: the worker marks it
      // unread. Refused before the page redraws and after (the Read's other
      // pieces answered).
      const ImageBlock& b = c.blocks[failed];
      Image(0).Unhold(b.first + b.count / 2, std::min(b.count, 120) / 2 + 1);
      EXPECT_TRUE(Write(c, page).empty());
      EXPECT_EQ(messages.texts, QStringList{ReadFirst(c)});
      c.readAnswered(page);
      EXPECT_TRUE(Write(c, page).empty());
      EXPECT_EQ(messages.texts, QStringList{ReadFirst(c)});

      // A Read that gets it again.
      Reply(c);
      c.readAnswered(page);
      EXPECT_TRUE(Same(Write(c, page), full));
      EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(", ").toStdString();
      Close(page);
    }
  }
}

TEST_F(WriteSendsWhatWasRead, AfterALinkChangeNothingReadOverTheOldLinkIsWritten) {
  // Connect Setup, OK with the next unit id: another device on the same line.
  const kdw::LinkDialogRunner previous = kdw::SetLinkDialogRunner([](kdw::LinkSettingsDialog& d) {
    d.UnitId += 1;
    return int(QDialog::Accepted);
  });
  for (const WritingPage& c : WritingPages()) {
    SCOPED_TRACE(c.name);
    SetDevice(0, c.deviceType);
    QPointer<CDevicePage> page = Open<CDevicePage>(c.view, 0);
    ASSERT_NE(page, nullptr);
    Reply(c);
    c.readAnswered(page);
    ASSERT_FALSE(Write(c, page).empty()) << messages.texts.join(", ").toStdString();

    OnConnectSetup(0, frame.get());
    FlushDeletes();
    // The page, with its copy and any edit on it, went with the old link.
    EXPECT_TRUE(page.isNull());
    for (const ImageBlock& b : c.blocks) EXPECT_FALSE(Image(0).Held(b.first, b.count)) << b.first;
    // Its page opened again sends nothing until the new device's reply.
    CDevicePage* again = Open<CDevicePage>(c.view, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(Write(c, again).empty());
    EXPECT_EQ(messages.texts, QStringList{ReadFirst(c)});
    Reply(c);
    c.readAnswered(again);
    EXPECT_FALSE(Write(c, again).empty()) << messages.texts.join(", ").toStdString();
    Close(again);
    if (page) Close(page);
  }
  kdw::SetLinkDialogRunner(previous);
}

}  // namespace
