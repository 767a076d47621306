#include "views/meter_settings/dlg_setting_orva7460_sheet.h"

#include <algorithm>

#include <QResizeEvent>
#include <QTabWidget>

#include "controls/grid/GridCtrl.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_feeder.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"
#include "views/meter_settings/settings_grid_cells.h"

using namespace kdw::meter_settings;

CSettingsSheet7460Base::CSettingsSheet7460Base(MeterModel model, int viewType, QWidget* parent)
    : CDevicePage(viewType, parent), model_(model) {}

CSettingsSheet7460Base::~CSettingsSheet7460Base() = default;

bool CSettingsSheet7460Base::OnCreatePage() {
  const int device = DeviceIndex();
  tabs_ = new QTabWidget(this);
  tabs_->move(0, 0);
  if (model_ == MeterModel::M7460) {
    mainPage_ = new CDlgSettingORVA7460_Sheet_Main(device, tabs_);
    feederPage_ = new CDlgSettingORVA7460_Sheet_Feeder(device, tabs_);
  } else {
    mainPage_ = new CDlgSettingORVA7460_Sheet_Main_7472(device, tabs_);
    feederPage_ = new CDlgSettingORVA7472_Sheet_Feeder(device, tabs_);
  }
  // Both captions are 16 characters wide.
  tabs_->addTab(mainPage_, QStringLiteral("Main Setting    "));
  tabs_->addTab(feederPage_, QStringLiteral("Feeder Setting  "));
  tabsReady_ = true;
  LayOut(width(), height());
  return true;
}

void CSettingsSheet7460Base::resizeEvent(QResizeEvent* event) {
  CDevicePage::resizeEvent(event);
  LayOut(event->size().width(), event->size().height());
}

void CSettingsSheet7460Base::LayOut(int width, int height) {
  if (!tabsReady_) return;
  tabs_->setGeometry(0, 0, width, height);
  // The grids' rule (width - 5, height - 25) meets the tab pages' own edges.
  const QSize sheet = kdw::TabPageArea(tabs_) + QSize(5, 25);
  mainPage_->LayOutGrids(sheet.width(), sheet.height());
  // The feeder grid stands at its page's top-left corner, as wide as the
  // page, but within the view of a page opened at the default size while
  // the page is not stretched beyond its content size: its columns scroll
  // within it, its own scroll bars in view.
  int right = sheet.width() - 5;
  if (!ContentSize().isValid() || width <= ContentSize().width())
    right = std::min(right, DefaultPageSize().width() - (width - kdw::TabPageArea(tabs_).width()));
  if (feederPage_->IsDialogInitialised()) ResizeControlTo(*feederPage_->Grid(), right, sheet.height() - 25);
}

QSize CSettingsSheet7460Base::DesignedSize() const {
  // Wide enough for the main tab's status grid and its settings grid's
  // first name and value columns.
  if (!tabsReady_) return {};
  return QSize(tabs_->width() - kdw::TabPageArea(tabs_).width() + mainPage_->NeededWidth(), 0);
}

QSize CSettingsSheet7460Base::OpeningSize() const {
  // Tall enough for every row of the main tab's settings grid.
  if (!tabsReady_) return ContentSize();
  const QRect area = kdw::TabPageRect(tabs_);
  return ContentSize().expandedTo(QSize(0, tabs_->height() - area.height() + mainPage_->FullHeight()));
}
