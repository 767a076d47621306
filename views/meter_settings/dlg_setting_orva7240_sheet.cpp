#include "views/meter_settings/dlg_setting_orva7240_sheet.h"

#include <QTabWidget>

#include "controls/widgets/page_layout.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet_feeder.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet_main.h"

CDlgSettingORVA7240_Sheet::CDlgSettingORVA7240_Sheet(QWidget* parent) : CDevicePage(kViewType, parent) {}

CDlgSettingORVA7240_Sheet::~CDlgSettingORVA7240_Sheet() = default;

bool CDlgSettingORVA7240_Sheet::OnCreatePage() {
  const int device = DeviceIndex();
  tabs_ = new QTabWidget(this);
  mainPage_ = new CDlgSettingORVA7240_Sheet_Main(device, tabs_);
  feederPage_ = new CDlgSettingORVA7240_Sheet_Feeder(device, tabs_);
  // Both captions are 16 characters wide.
  tabs_->addTab(mainPage_, QStringLiteral("Main Setting    "));
  tabs_->addTab(feederPage_, QStringLiteral("Feeder Setting  "));
  // The Read's last piece raises the feeder page's flag; the main page shows
  // the main block's last words only once that piece has arrived.
  feederPage_->SetRedrawHook([this] { mainPage_->OnLastReadArrived(); });
  // The tab control takes the page; each tab lays out its own controls.
  auto* layout = new kdw::PageLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->AddBlock(tabs_, kdw::BlockRole::Main);
  return true;
}
