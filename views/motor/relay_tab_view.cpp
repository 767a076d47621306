#include "views/motor/relay_tab_view.h"

#include <QResizeEvent>
#include <QTabWidget>

CRelayTabView::CRelayTabView(int viewType, QWidget* parent) : CDevicePage(viewType, parent) {}

CRelayTabView::~CRelayTabView() = default;

bool CRelayTabView::OnCreatePage() {
  tabs_ = new QTabWidget(this);
  tabs_->setTabPosition(QTabWidget::North);
  tabs_->move(0, 0);
  CreatePages(DeviceIndex(), tabs_);
  pagesCreated_ = true;
  LayOut(width(), height());
  return true;
}

void CRelayTabView::resizeEvent(QResizeEvent* event) {
  CDevicePage::resizeEvent(event);
  LayOut(event->size().width(), event->size().height());
}

void CRelayTabView::LayOut(int width, int height) {
  if (!pagesCreated_) return;
  tabs_->setGeometry(0, 0, width, height);
  LayOutPages(width, height);
}
