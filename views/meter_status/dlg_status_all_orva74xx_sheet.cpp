#include "views/meter_status/dlg_status_all_orva74xx_sheet.h"

#include <QTabWidget>

#include "controls/widgets/page_layout.h"
#include "controls/widgets/tab_control.h"
#include "views/meter_status/dlg_status_all_orva74xx_pages.h"

using namespace kdw::meter_status;

CDlgStatusAllORVA74xx_Sheet::CDlgStatusAllORVA74xx_Sheet(MeterModel model, int viewType,
                                                         QWidget* parent)
    : CDevicePage(viewType, parent), model_(model) {}

CDlgStatusAllORVA74xx_Sheet::~CDlgStatusAllORVA74xx_Sheet() = default;

bool CDlgStatusAllORVA74xx_Sheet::OnCreatePage() {
  const int device = DeviceIndex();
  tabs_ = new CTabControl(this);
  for (Page7460 kind : Pages7460()) {
    CDlgStatusAllORVA74xx_Page* page = MakeStatusAllPage74xx(model_, kind, device, tabs_);
    pages_.push_back(page);
    tabs_->addTab(page, QString::fromLatin1(page->Layout().caption));
  }
  auto* layout = new kdw::PageLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->AddBlock(tabs_, kdw::BlockRole::Main);
  return true;
}

CDlgStatusAllORVA74xx_Page* CDlgStatusAllORVA74xx_Sheet::Page(Page7460 kind) const {
  for (CDlgStatusAllORVA74xx_Page* page : pages_)
    if (page->Kind() == kind) return page;
  return nullptr;
}
