#include "app/doc_templates.h"

#include <array>

#include "commissioning/dlg_calibration_orva7460.h"
#include "commissioning/dlg_setting_orva_bral_sheet.h"
#include "views/meter_settings/dlg_setting_demand_orva7460.h"
#include "views/meter_settings/dlg_setting_feeder_orva7460.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet.h"
#include "views/meter_settings/dlg_setting_orva7460.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet.h"
#include "views/meter_status/dlg_status_all_orva7240_sheet.h"
#include "views/meter_status/dlg_status_all_orva7460_sheet.h"
#include "views/meter_status/dlg_status_all_orva7472_sheet.h"
#include "views/meter_status/dlg_status_orva7240.h"
#include "views/meter_status/dlg_status_orva7460.h"
#include "views/motor/dlg_alarm_ltw.h"
#include "views/motor/dlg_event_list_ltw.h"
#include "views/motor/dlg_setting_ltw.h"
#include "views/motor/dlg_status_ltw.h"
#include "views/motor/dlg_wave_form_ltw.h"
#include "views/motor_dormant/dlg_empty_relay_views.h"
#include "views/motor_dormant/dlg_setting_zhv.h"
#include "views/motor_dormant/dlg_status_zhv.h"
#include "views/motor_dormant/dlg_wave_form_halvorn.h"
#include "views/motor_dormant/dlg_wave_form_zhv.h"
#include "views/motor_dormant/dlg_wave_form_zhv_alarm_wave.h"
#include "views/trend/dlg_wave_form_orva7240.h"
#include "views/trend/dlg_wave_form_orva7460.h"
#include "views/trend/dlg_wave_form_zhv_history.h"

namespace {

template <class Page>
CDevicePage* Make(const DocTemplate&) {
  return new Page;
}

// One line per page kind. A page kind's line names its page class and the
// function that makes it.
const DocTemplate kTemplates[] = {
    {0, "CDlgStatusLTW", Make<CDlgStatusLTW>},
    {1, "CDlgStatusZHV", Make<CDlgStatusZHV>},
    {2, "CDlgStatusHALVORN", Make<CDlgStatusHALVORN>},
    {3, "CDlgSettingLTW", Make<CDlgSettingLTW>},
    {4, "CDlgSettingZHV", Make<CDlgSettingZHV>},
    {5, "CDlgSettingHALVORN", Make<CDlgSettingHALVORN>},
    {6, "CDlgWaveFormLTW", Make<CDlgWaveFormLTW>},
    {7, "CDlgWaveFormZHV", Make<CDlgWaveFormZHV>},
    {8, "CDlgWaveFormHALVORN", Make<CDlgWaveFormHALVORN>},   // own slot: never clears the live waveform's
    {9, "CDlgWaveFormZHV_AlarmWave", Make<CDlgWaveFormZHV_AlarmWave>},
    {10, "CDlgEventListLTW", Make<CDlgEventListLTW>},
    {11, "CDlgEventListZHV", Make<CDlgEventListZHV>},
    {12, "CDlgEventListHALVORN", Make<CDlgEventListHALVORN>},
    {13, "CDlgAlarmLTW", Make<CDlgAlarmLTW>},
    {14, "CDlgAlarmZHV", Make<CDlgAlarmZHV>},
    {15, "CDlgAlarmHALVORN", Make<CDlgAlarmHALVORN>},
    {16, "CDlgStatusORVA7460", Make<CDlgStatusORVA7460>},
    {17, "CDlgStatusAllORVA7460_Sheet", Make<CDlgStatusAllORVA7460_Sheet>},
    {18, "CDlgCalibrationORVA7460", Make<CDlgCalibrationORVA7460>},
    {19, "CDlgSettingORVA7460", Make<CDlgSettingORVA7460>},
    {20, "CDlgSettingFeederORVA7460", Make<CDlgSettingFeederORVA7460>},
    {21, "CDlgSettingDEMAND_ORVA7460", Make<CDlgSettingDEMAND_ORVA7460>},
    {22, "CDlgWaveFormORVA7460", Make<CDlgWaveFormORVA7460>},
    {24, "CDlgStatusORVA7240", Make<CDlgStatusORVA7240>},
    {25, "CDlgStatusAllORVA7240_Sheet", Make<CDlgStatusAllORVA7240_Sheet>},
    {26, "CDlgSettingORVA7240_BRAL_Sheet", Make<CDlgSettingORVA7240_BRAL_Sheet>},   // enters under 43
    {27, "CDlgSettingORVA7240_Sheet", Make<CDlgSettingORVA7240_Sheet>},
    {29, "CDlgWaveFormORVA7240", Make<CDlgWaveFormORVA7240>},
    {31, "CDlgSettingORVA7460_Sheet", Make<CDlgSettingORVA7460_Sheet>},
    {37, "CDlgSettingORVA7460_BRAL_Sheet", Make<CDlgSettingORVA7460_BRAL_Sheet>},
    {41, "CDlgSettingORVA7472_Sheet", Make<CDlgSettingORVA7472_Sheet>},
    {42, "CDlgStatusAllORVA7472_Sheet", Make<CDlgStatusAllORVA7472_Sheet>},
    {43, "CDlgSettingORVA7240_BRAL_Sheet", Make<CDlgSettingORVA7240_BRAL_Sheet>},
    {49, "CDlgWaveFormZHV_History", Make<CDlgWaveFormZHV_History>},
};

const std::array<const DocTemplate*, kViewTypeCount>& Table() {
  static const auto table = [] {
    std::array<const DocTemplate*, kViewTypeCount> t{};
    for (const DocTemplate& d : kTemplates)
      if (d.viewType >= 0 && d.viewType < kViewTypeCount) t[size_t(d.viewType)] = &d;
    return t;
  }();
  return table;
}

}  // namespace

const DocTemplate* GetDocTemplate(int viewType) {
  if (viewType < 0 || viewType >= kViewTypeCount) return nullptr;
  return Table()[size_t(viewType)];
}

int DocTemplateCount() { return int(std::size(kTemplates)); }
const DocTemplate& DocTemplateAt(int i) { return kTemplates[i]; }
