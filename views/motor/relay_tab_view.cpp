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
  // The pages' rules subtract 5 and the tab row from the view's size: hand
  // them the size at which that lands on the tab pages' own area.
  const QSize area = kdw::TabPageArea(tabs_);
  LayOutPages(area.width() + 5, area.height() + kTabRowHeight);
}
