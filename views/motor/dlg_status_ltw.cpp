#include "views/motor/dlg_status_ltw.h"

#include <QResizeEvent>
#include <QTabWidget>

#include "views/motor/dlg_status_sheet_main.h"
#include "views/motor/dlg_status_sheet_physical.h"
#include "views/motor/dlg_status_sheet_vector.h"

const char* const CDlgStatusLTW::kCaptions[3] = {"CURRENT STATUS    ", "PHYSICAL PARAMS   ",
                                                 "VECTOR\t\t\t  "};

namespace {
// The pages' grids end this far above the view's bottom (the tab row).
constexpr int kTabRowHeight = 25;
}  // namespace

CDlgStatusLTW::CDlgStatusLTW(QWidget* parent) : CDevicePage(kViewType, parent) {}

CDlgStatusLTW::~CDlgStatusLTW() = default;

bool CDlgStatusLTW::OnCreatePage() {
  const int device = DeviceIndex();
  tabs_ = new QTabWidget(this);
  tabs_->setTabPosition(QTabWidget::North);
  tabs_->move(0, 0);
  main_ = new CDlgStatusSheetMain(device, tabs_);
  physical_ = new CDlgStatusSheetPhysical(device, tabs_);
  vector_ = new CDlgStatusSheetVector(device, tabs_);
  tabs_->addTab(main_, QString::fromLatin1(kCaptions[0]));
  tabs_->addTab(physical_, QString::fromLatin1(kCaptions[1]));
  tabs_->addTab(vector_, QString::fromLatin1(kCaptions[2]));
  pagesCreated_ = true;
  LayOut(width(), height());
  return true;
}

void CDlgStatusLTW::resizeEvent(QResizeEvent* event) {
  CDevicePage::resizeEvent(event);
  LayOut(event->size().width(), event->size().height());
}

void CDlgStatusLTW::LayOut(int width, int height) {
  if (!pagesCreated_) return;
  tabs_->setGeometry(0, 0, width, height);
  if (main_->IsCreated()) main_->LayOut(height - kTabRowHeight);
  if (physical_->IsCreated()) physical_->LayOut(height - kTabRowHeight);
}
