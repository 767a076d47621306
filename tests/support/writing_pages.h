#pragma once
// Every page that writes to a device, as the tests drive them: the model and
// page kind it opens on, the blocks its Write sends as read, its own Read
// (the button), the redraw once that Read's reply is in the register image,
// and its Write. Each works on the device the page was opened for.
#include <QPushButton>

#include <functional>
#include <utility>
#include <vector>

#include "app/device_page.h"
#include "app/read_first.h"
#include "comm/frame_state.h"
#include "commissioning/dlg_setting_orva7460_bral_sheet_demand.h"
#include "commissioning/dlg_setting_orva_bral_sheet.h"
#include "commissioning/dlg_setting_orva_bral_sheet_cal.h"
#include "commissioning/dlg_setting_orva_bral_sheet_kwh.h"
#include "commissioning/energy_preset_model.h"
#include "datafiles/settings_staging.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet_main.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"
#include "views/meter_settings/main_settings_model.h"
#include "views/motor/dlg_setting_ltw.h"
#include "views/motor/dlg_setting_sheet_com_setting.h"
#include "views/motor/dlg_setting_sheet_protection.h"
#include "views/motor_dormant/dlg_setting_zhv.h"
#include "views/motor_dormant/setting_zhv_model.h"

namespace kdw::test {

struct WritingPage {
  const char* name;
  int deviceType;
  int view;
  std::vector<ImageBlock> blocks;
  bool relay;                                   // which read-first text
  std::function<void(CDevicePage*)> read;       // its Read button; null: polled, no Read
  std::function<void(CDevicePage*)> readAnswered;
  std::function<void(CDevicePage*)> write;
  std::vector<std::pair<int, uint16_t>> replied = {};   // registers the device holds at a value of their own
};

namespace writing_pages {

template <class T>
T* As(CDevicePage* p) {
  return dynamic_cast<T*>(p);
}

inline CDlgSettingSheetProtection* Protection(CDevicePage* p) {
  if (auto* ltw = As<CDlgSettingLTW>(p)) return ltw->ProtectionPage();
  return As<CDlgSettingZHV>(p)->ProtectionPage();
}
inline CDlgSettingSheetComSetting* Com(CDevicePage* p) { return As<CDlgSettingLTW>(p)->ComSettingPage(); }
inline CDlgSettingSheetMotorAndAlarm* Motor(CDevicePage* p) { return As<CDlgSettingZHV>(p)->MotorPage(); }
inline CFactorySheet* Factory(CDevicePage* p) { return As<CFactorySheet>(p); }

}  // namespace writing_pages

inline std::vector<WritingPage> WritingPages() {
  using namespace writing_pages;
  using kdw::dormant::kAlarmReplyTag;
  using kdw::dormant::kMotorReplyTag;
  using kdw::meter_settings::kFeederSettingsRegisters;
  using kdw::meter_settings::kMainReplyTag7240;
  auto flag = [](CDevicePage* p, int tag) { SetReplyFlag(p->DeviceIndex(), tag, 3); };
  auto mainRead = [](CDevicePage* p) { As<CSettingsSheet7460Base>(p)->MainPage()->OnMeterSettingsRead(); };
  auto mainAnswered = [flag](CDevicePage* p) {
    flag(p, 32);
    As<CSettingsSheet7460Base>(p)->MainPage()->OnTimer(CMainSettingsPage::kReadTimerId);
  };
  auto mainWrite = [](CDevicePage* p) { As<CSettingsSheet7460Base>(p)->MainPage()->OnMainSettingsWrite(); };
  auto protectionRead = [](CDevicePage* p) { Protection(p)->OnProtectionRead(); };
  auto protectionAnswered = [flag](CDevicePage* p) {
    flag(p, CDlgSettingSheetProtection::kReplyTag);
    Protection(p)->OnTimer(CDlgSettingSheetProtection::kTimerId);
  };
  auto protectionWrite = [](CDevicePage* p) { Protection(p)->OnProtectionWrite(); };
  auto kwhRead = [](CDevicePage* p) { Factory(p)->KwhPage()->OnKwhRefresh(); };
  auto kwhAnswered = [flag](CDevicePage* p) {
    flag(p, kdw::commissioning::kKwhReadTag);
    Factory(p)->KwhPage()->OnReadTimer();
  };
  auto kwhWrite = [](CDevicePage* p) { Factory(p)->KwhPage()->OnKwhPresetSet(); };
  auto motorAnswered = [flag](int tag) {
    return [flag, tag](CDevicePage* p) {
      flag(p, tag);
      Motor(p)->OnTimer();
    };
  };
  const std::vector<ImageBlock> main7460 = {{kMainSettingsBase, kMainSettingsWords},
                                            {kFeederSettingsBase, kFeederSettingsRegisters}};
  return {
      {"relay protection", 0, 3, {{68, 46}}, true, protectionRead, protectionAnswered, protectionWrite},
      {"relay com setup", 1, 3, {{114, 18}, {142, 4}, {388, 1}, {390, 28}}, true,
       [](CDevicePage* p) { Com(p)->OnComSettingRead(); },
       [flag](CDevicePage* p) {
         flag(p, CDlgSettingSheetComSetting::kReplyTag);
         Com(p)->OnTimer(CDlgSettingSheetComSetting::kTimerId);
       },
       [](CDevicePage* p) { Com(p)->OnComSettingWrite(); }},
      {"dormant protection", 0, 4, {{68, 46}}, true, protectionRead, protectionAnswered, protectionWrite},
      {"dormant motor", 0, 4, {{350, kdw::dormant::kMotorShownRegisters}}, true,
       [](CDevicePage* p) { Motor(p)->OnMotorRead(); }, motorAnswered(kMotorReplyTag),
       [](CDevicePage* p) { Motor(p)->OnMotorWrite(); }},
      {"dormant alarm", 0, 4, {{400, kdw::dormant::kAlarmRows}}, true,
       [](CDevicePage* p) { Motor(p)->OnAlarmRead(); }, motorAnswered(kAlarmReplyTag),
       [](CDevicePage* p) { Motor(p)->OnAlarmWrite(); }},
      // Polled all the time; REFRESH shows the image.
      {"dormant phase order", 0, 4, {{146, 6}}, true, nullptr,
       [](CDevicePage* p) { As<CDlgSettingZHV>(p)->PhaseOrderPage()->RefreshPhaseOrderGrid(); },
       [](CDevicePage* p) { As<CDlgSettingZHV>(p)->PhaseOrderPage()->OnPhaseOrderWrite(); }},
      {"7460 setup", 2, 31, main7460, false, mainRead, mainAnswered, mainWrite},
      {"7472 setup", 4, 41, main7460, false, mainRead, mainAnswered, mainWrite},
      {"7240 setup", 3, CDlgSettingORVA7240_Sheet::kViewType,
       {{kMeter7240MainBase, kMeter7240MainWords}, {kMeter7240InputBase, kMeter7240InputWords},
        {kMeter7240FeederBase, kdw::meter_settings::kFeederRegisters7240}},
       false,
       [](CDevicePage* p) { As<CDlgSettingORVA7240_Sheet>(p)->MainPage()->OnMainSettingsGet7240(); },
       [flag](CDevicePage* p) {
         flag(p, kMainReplyTag7240);
         As<CDlgSettingORVA7240_Sheet>(p)->MainPage()->OnTimer(CDlgSettingORVA7240_Sheet_Main::kReadTimerId);
       },
       [](CDevicePage* p) { As<CDlgSettingORVA7240_Sheet>(p)->MainPage()->OnMainSettingsSet7240(); }},
      {"factory demand", 2, 37, {{21500, 330}}, false,
       [](CDevicePage* p) { Factory(p)->DemandPage()->OnDemandGet(); },
       [flag](CDevicePage* p) {
         flag(p, 40);
         Factory(p)->DemandPage()->OnTimer(CDlgSettingORVA7460_BRAL_Sheet_Demand::kTimerId);
       },
       [](CDevicePage* p) { Factory(p)->DemandPage()->SetButton()->click(); },
       {{21504, 0x1234}}},   // Demand Max Reset "Y": the page shows any other code as "N", stored as 0
      {"factory kWh 7460", 2, 37, {{8000, 18 * 54}}, false, kwhRead, kwhAnswered, kwhWrite},
      {"factory kWh 7472", 4, 37, {{8000, 18 * 54}}, false, kwhRead, kwhAnswered, kwhWrite},
      {"factory kWh 7240", 3, 43, {{8000, 22 + 18 * 99}}, false, kwhRead, kwhAnswered, kwhWrite},
      // Its Read is the main settings read of the settings sheets.
      {"factory MAC and serial", 2, 37, {{kMainSettingsBase, kMainSettingsWords}}, false, nullptr,
       [flag](CDevicePage* p) {
         flag(p, CCalibrationBenchPage::kMacSerialFlag);
         CCalibrationBenchPage* c = Factory(p)->CalibrationPage();
         c->OnTimer(c->TimerId());
       },
       [](CDevicePage* p) { Factory(p)->CalibrationPage()->SettingButton()->click(); }},
  };
}

}  // namespace kdw::test
