#include "views/motor/dlg_setting_ltw.h"

#include <QResizeEvent>
#include <QTabWidget>

#include "views/motor/dlg_setting_sheet_com_setting.h"
#include "views/motor/dlg_setting_sheet_diagnostic.h"
#include "views/motor/dlg_setting_sheet_protection.h"

const char* const CDlgSettingLTW::kCaptions[3] = {"PROTECTION SETUP ", "DIAGNOSIS SETUP  ",
                                                  "COM SETUP        "};

namespace {
// The pages end this far above the view's bottom (the tab row).
constexpr int kTabRowHeight = 25;
}  // namespace

CDlgSettingLTW::CDlgSettingLTW(QWidget* parent) : CDevicePage(kViewType, parent) {}

CDlgSettingLTW::~CDlgSettingLTW() = default;

bool CDlgSettingLTW::OnCreatePage() {
  const int device = DeviceIndex();
  tabs_ = new QTabWidget(this);
  tabs_->setTabPosition(QTabWidget::North);
  tabs_->move(0, 0);
  protection_ = new CDlgSettingSheetProtection(device, tabs_);
  diagnostic_ = new CDlgSettingSheetDiagnostic(device, tabs_);
  com_ = new CDlgSettingSheetComSetting(device, tabs_);
  tabs_->addTab(protection_, QString::fromLatin1(kCaptions[0]));
  tabs_->addTab(diagnostic_, QString::fromLatin1(kCaptions[1]));
  tabs_->addTab(com_, QString::fromLatin1(kCaptions[2]));
  pagesCreated_ = true;
  LayOut(width(), height());
  return true;
}

void CDlgSettingLTW::resizeEvent(QResizeEvent* event) {
  CDevicePage::resizeEvent(event);
  LayOut(event->size().width(), event->size().height());
}

void CDlgSettingLTW::LayOut(int width, int height) {
  if (!pagesCreated_) return;
  tabs_->setGeometry(0, 0, width, height);
  if (protection_->IsCreated()) protection_->LayOut(height - kTabRowHeight);
  if (diagnostic_->IsCreated()) diagnostic_->LayOut(height - kTabRowHeight);
  if (com_->IsCreated()) com_->LayOut(width - 5, height - kTabRowHeight);
}
