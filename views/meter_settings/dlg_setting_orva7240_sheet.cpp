#include "views/meter_settings/dlg_setting_orva7240_sheet.h"

#include <algorithm>

#include <QResizeEvent>
#include <QTabWidget>

#include "controls/grid/GridCtrl.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet_feeder.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet_main.h"
#include "views/meter_settings/settings_grid_cells.h"
#include "views/meter_settings/settings_page_widgets.h"

CDlgSettingORVA7240_Sheet::CDlgSettingORVA7240_Sheet(QWidget* parent) : CDevicePage(kViewType, parent) {}

CDlgSettingORVA7240_Sheet::~CDlgSettingORVA7240_Sheet() = default;

bool CDlgSettingORVA7240_Sheet::OnCreatePage() {
  const int device = DeviceIndex();
  tabs_ = new QTabWidget(this);
  tabs_->move(0, 0);
  mainPage_ = new CDlgSettingORVA7240_Sheet_Main(device, tabs_);
  feederPage_ = new CDlgSettingORVA7240_Sheet_Feeder(device, tabs_);
  // Both captions are 16 characters wide.
  tabs_->addTab(mainPage_, QStringLiteral("Main Setting    "));
  tabs_->addTab(feederPage_, QStringLiteral("Feeder Setting  "));
  // The Read's last piece raises the feeder page's flag; the main page shows
  // the main block's last words only once that piece has arrived.
  feederPage_->SetRedrawHook([this] { mainPage_->OnLastReadArrived(); });
  tabsReady_ = true;
  LayoutSettingsSheet7240(width(), height());
  return true;
}

void CDlgSettingORVA7240_Sheet::resizeEvent(QResizeEvent* event) {
  CDevicePage::resizeEvent(event);
  LayoutSettingsSheet7240(event->size().width(), event->size().height());
}

void CDlgSettingORVA7240_Sheet::LayoutSettingsSheet7240(int width, int height) {
  if (!tabsReady_) return;
  tabs_->setGeometry(0, 0, width, height);
  // Each tab's controls take the whole tab page, as large as the page is;
  // the feeder grid, whose rows and columns scroll within it, keeps to the
  // part of a page taller or wider than its window that shows.
  const QSize area = kdw::TabPageArea(tabs_);
  mainPage_->LayOutPage(area);
  if (feederPage_->IsDialogInitialised())
    feederPage_->Grid()->setGeometry(QRect(QPoint(0, 0), area.boundedTo(area - (size() - ShownSize()))));
}

void CDlgSettingORVA7240_Sheet::OnShownSizeChanged() { LayoutSettingsSheet7240(width(), height()); }

QSize CDlgSettingORVA7240_Sheet::DesignedSize() const {
  // The least room of both tabs: below it the page scrolls.
  if (!tabsReady_) return {};
  const QSize chrome = tabs_->size() - kdw::TabPageArea(tabs_);
  return chrome + mainPage_->LeastArea().expandedTo(FeederLeastArea(*feederPage_->Grid()));
}

QSize CDlgSettingORVA7240_Sheet::LeastSize() const { return DesignedSize(); }

QSize CDlgSettingORVA7240_Sheet::OpeningSize() const {
  // Every row and column of the main tab's settings grid beside its
  // buttons, and of the feeder grid.
  if (!tabsReady_) return ContentSize();
  const QSize chrome = tabs_->size() - kdw::TabPageArea(tabs_);
  return ContentSize().expandedTo(chrome + mainPage_->FullArea().expandedTo(FeederFullArea(*feederPage_->Grid())));
}
