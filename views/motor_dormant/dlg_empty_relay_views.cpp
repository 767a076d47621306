#include "views/motor_dormant/dlg_empty_relay_views.h"

#include <QTabWidget>

#include "controls/widgets/page_layout.h"

#include "views/motor_dormant/dormant_pages.h"

CEmptyRelayView::CEmptyRelayView(QWidget* parent) : CDevicePage(-1, parent) {}

CEmptyRelayView::~CEmptyRelayView() = default;

bool CEmptyRelayView::OnCreatePage() {
  // Nothing to place: the page needs no room of its own.
  new kdw::PageLayout(this);
  return true;
}

bool CDlgSettingHALVORN::OnCreatePage() {
  // The template's tab control, never bound and never given a page; it
  // takes the page.
  tabs_ = new QTabWidget(this);
  auto* layout = new kdw::PageLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->AddBlock(tabs_, kdw::BlockRole::Main);
  return true;
}
