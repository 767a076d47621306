#include "views/meter_status/dlg_status_all_orva7240_sheet.h"

#include <QResizeEvent>
#include <QTabBar>
#include <QTabWidget>

#include "comm/device_list.h"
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
  tabs_->move(0, 0);
  for (Page7240 kind : Pages7240(viewMode_)) {
    auto* page = new CDlgStatusAllORVA7240_Page(kind, device, tabs_);
    pages_.push_back(page);
    tabs_->addTab(page, QString::fromLatin1(Layout7240(kind).caption));
  }
  setUp_ = true;
  LayOut(width(), height());
  return true;
}

void CDlgStatusAllORVA7240_Sheet::resizeEvent(QResizeEvent* event) {
  CDevicePage::resizeEvent(event);
  LayOut(event->size().width(), event->size().height());
}

void CDlgStatusAllORVA7240_Sheet::LayOut(int width, int height) {
  if (!setUp_) return;
  tabs_->setGeometry(0, 0, width, height);
  // The grids' rule (width - 5, height - 25) meets the tab pages' own edges.
  const QSize sheet = kdw::TabPageArea(tabs_) + QSize(5, 25);
  for (CDlgStatusAllORVA7240_Page* page : pages_) page->LayOutGrids(sheet.width(), sheet.height());
}

QSize CDlgStatusAllORVA7240_Sheet::LeastSize() const {
  return QSize(tabs_ ? tabs_->tabBar()->sizeHint().width() : 0, 1);
}

QSize CDlgStatusAllORVA7240_Sheet::OpeningSize() const {
  const auto* page = qobject_cast<const CDlgStatusAllORVA7240_Page*>(tabs_ ? tabs_->currentWidget() : nullptr);
  if (!page) return ContentSize();
  // The grids' page area and the tab control around it.
  return (page->WantedSize() + size() - kdw::TabPageArea(tabs_)).expandedTo(ContentSize());
}
