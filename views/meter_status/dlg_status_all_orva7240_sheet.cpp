#include "views/meter_status/dlg_status_all_orva7240_sheet.h"

#include <QTabBar>
#include <QTabWidget>

#include "comm/device_list.h"
#include "controls/widgets/page_layout.h"
#include "controls/widgets/tab_control.h"
#include "views/meter_status/dlg_status_all_orva7240_pages.h"

using namespace kdw::meter_status;

CDlgStatusAllORVA7240_Sheet::CDlgStatusAllORVA7240_Sheet(QWidget* parent)
    : CDevicePage(kViewType, parent) {}

CDlgStatusAllORVA7240_Sheet::~CDlgStatusAllORVA7240_Sheet() = default;

bool CDlgStatusAllORVA7240_Sheet::OnCreatePage() {
  const int device = DeviceIndex();
  if (device >= 0 && device < kMaxDevices) viewMode_ = Devices().Rows[device].ViewMode;

  tabs_ = new CTabControl(this);
  for (Page7240 kind : Pages7240(viewMode_)) {
    auto* page = new CDlgStatusAllORVA7240_Page(kind, device, tabs_);
    pages_.push_back(page);
    tabs_->addTab(page, QString::fromLatin1(Layout7240(kind).caption));
  }
  auto* layout = new kdw::PageLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->AddBlock(tabs_, kdw::BlockRole::Main);
  return true;
}
