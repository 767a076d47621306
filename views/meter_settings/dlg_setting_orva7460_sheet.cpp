#include "views/meter_settings/dlg_setting_orva7460_sheet.h"

#include <QTabWidget>

#include "controls/widgets/page_layout.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_feeder.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"

using namespace kdw::meter_settings;

CSettingsSheet7460Base::CSettingsSheet7460Base(MeterModel model, int viewType, QWidget* parent)
    : CDevicePage(viewType, parent), model_(model) {}

CSettingsSheet7460Base::~CSettingsSheet7460Base() = default;

bool CSettingsSheet7460Base::OnCreatePage() {
  const int device = DeviceIndex();
  tabs_ = new QTabWidget(this);
  if (model_ == MeterModel::M7460) {
    mainPage_ = new CDlgSettingORVA7460_Sheet_Main(device, tabs_);
    feederPage_ = new CDlgSettingORVA7460_Sheet_Feeder(device, tabs_);
  } else {
    mainPage_ = new CDlgSettingORVA7460_Sheet_Main_7472(device, tabs_);
    feederPage_ = new CDlgSettingORVA7472_Sheet_Feeder(device, tabs_);
  }
  // Both captions are 16 characters wide.
  tabs_->addTab(mainPage_, QStringLiteral("Main Setting    "));
  tabs_->addTab(feederPage_, QStringLiteral("Feeder Setting  "));
  // The tab control takes the page; each tab lays out its own controls.
  auto* layout = new kdw::PageLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->AddBlock(tabs_, kdw::BlockRole::Main);
  return true;
}
