#include "views/meter_status/dlg_status_all_orva74xx_sheet.h"

#include <QResizeEvent>
#include <QTabWidget>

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
  tabs_->move(0, 0);
  for (Page7460 kind : Pages7460()) {
    CDlgStatusAllORVA74xx_Page* page = MakeStatusAllPage74xx(model_, kind, device, tabs_);
    pages_.push_back(page);
    tabs_->addTab(page, QString::fromLatin1(page->Layout().caption));
  }
  setUp_ = true;
  LayOut(width(), height());
  return true;
}

CDlgStatusAllORVA74xx_Page* CDlgStatusAllORVA74xx_Sheet::Page(Page7460 kind) const {
  for (CDlgStatusAllORVA74xx_Page* page : pages_)
    if (page->Kind() == kind) return page;
  return nullptr;
}

void CDlgStatusAllORVA74xx_Sheet::resizeEvent(QResizeEvent* event) {
  CDevicePage::resizeEvent(event);
  LayOut(event->size().width(), event->size().height());
}

void CDlgStatusAllORVA74xx_Sheet::LayOut(int width, int height) {
  if (!setUp_) return;
  tabs_->setGeometry(0, 0, width, height);
  // The grids' rule (width - 5, height - 25) meets the tab pages' own edges.
  const QSize sheet = kdw::TabPageArea(tabs_) + QSize(5, 25);
  for (CDlgStatusAllORVA74xx_Page* page : pages_) page->LayOutGrid(sheet.width(), sheet.height());
}
