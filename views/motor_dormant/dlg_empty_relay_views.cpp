#include "views/motor_dormant/dlg_empty_relay_views.h"

#include <QTabWidget>

#include "views/motor_dormant/dormant_pages.h"

CEmptyRelayView::CEmptyRelayView(QWidget* parent) : CDevicePage(-1, parent) {}

CEmptyRelayView::~CEmptyRelayView() = default;

bool CEmptyRelayView::OnCreatePage() { return true; }

bool CDlgSettingHALVORN::OnCreatePage() {
  // The template's tab control, never bound and never given a page; the
  // view has no size handler, so it keeps its place.
  tabs_ = new QTabWidget(this);
  tabs_->setGeometry(kdw::dormant::DluRect(7, 7, 420, 300));
  return true;
}
