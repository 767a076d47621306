#include "commissioning/dlg_setting_orva_bral_sheet.h"

#include <QTabBar>
#include <QTabWidget>

#include "comm/frame_state.h"
#include "commissioning/dlg_setting_orva7460_bral_sheet_demand.h"
#include "commissioning/dlg_setting_orva_bral_sheet_cal.h"
#include "commissioning/dlg_setting_orva_bral_sheet_kwh.h"
#include "controls/widgets/page_layout.h"

namespace {
// Each caption is twelve characters long.
const char* const kCalibrationCaption = "Calibration ";
const char* const kKwhCaption = "KWH         ";
const char* const kDemandCaption = "Demand      ";
}  // namespace

CFactorySheet::CFactorySheet(int viewType, bool is7240, QWidget* parent)
    : CDevicePage(viewType, parent), is7240_(is7240) {}

CFactorySheet::~CFactorySheet() = default;

bool CFactorySheet::OnCreatePage() {
  const int device = DeviceIndex();
  tabs_ = new QTabWidget(this);
  if (is7240_) {
    calibration_ = new CDlgSettingORVA7240_BRAL_Sheet_CAL(device, tabs_);
    kwh_ = new CDlgSettingORVA7240_BRAL_Sheet_KWH(device, tabs_);
  } else {
    calibration_ = new CDlgSettingORVA7460_BRAL_Sheet_CAL(device, tabs_);
    kwh_ = new CDlgSettingORVA7460_BRAL_Sheet_KWH(device, tabs_);
    demand_ = new CDlgSettingORVA7460_BRAL_Sheet_Demand(device, tabs_);
  }
  // At AccessLevel 2 the calibration bench runs but is never shown.
  if (Frame().AccessLevel != 2) {
    tabs_->addTab(calibration_, QString::fromLatin1(kCalibrationCaption));
  } else {
    calibration_->setParent(this);
    calibration_->hide();
  }
  tabs_->addTab(kwh_, QString::fromLatin1(kKwhCaption));
  if (demand_) tabs_->addTab(demand_, QString::fromLatin1(kDemandCaption));
  auto* layout = new kdw::PageLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->AddBlock(tabs_, kdw::BlockRole::Main);
  initialised_ = true;
  return true;
}

QStringList CFactorySheet::TabCaptions() const {
  QStringList out;
  if (tabs_)
    for (int i = 0; i < tabs_->count(); ++i) out << tabs_->tabText(i);
  return out;
}
