#include "views/motor/relay_tab_view.h"

#include <QTabWidget>

#include "controls/widgets/page_layout.h"

CRelayTabView::CRelayTabView(int viewType, QWidget* parent) : CDevicePage(viewType, parent) {}

CRelayTabView::~CRelayTabView() = default;

bool CRelayTabView::OnCreatePage() {
  tabs_ = new QTabWidget(this);
  tabs_->setTabPosition(QTabWidget::North);
  CreatePages(DeviceIndex(), tabs_);
  auto* layout = new kdw::PageLayout(this);
  layout->AddBlock(tabs_, kdw::BlockRole::Main);
  return true;
}
