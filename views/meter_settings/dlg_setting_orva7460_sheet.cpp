#include "views/meter_settings/dlg_setting_orva7460_sheet.h"

#include <algorithm>

#include <QResizeEvent>
#include <QTabWidget>

#include "controls/grid/GridCtrl.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_feeder.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"
#include "views/meter_settings/settings_grid_cells.h"
#include "views/meter_settings/settings_page_widgets.h"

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
  mainPage_->SetRoomHook([this] { MeasureContentAgain(); });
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
  // Each tab's controls take the whole tab page, as large as the page is;
  // the feeder grid, whose rows and columns scroll within it, keeps to the
  // part of a page taller or wider than its window that shows.
  const QSize area = kdw::TabPageArea(tabs_);
  mainPage_->LayOutPage(area);
  if (feederPage_->IsDialogInitialised())
    feederPage_->Grid()->setGeometry(QRect(QPoint(0, 0), area.boundedTo(area - (size() - ShownSize()))));
}

void CSettingsSheet7460Base::OnShownSizeChanged() { LayOut(width(), height()); }

QSize CSettingsSheet7460Base::DesignedSize() const {
  // The least room of both tabs: below it the page scrolls.
  if (!tabsReady_) return {};
  const QSize chrome = tabs_->size() - kdw::TabPageArea(tabs_);
  return chrome + mainPage_->LeastArea().expandedTo(FeederLeastArea(*feederPage_->Grid()));
}

QSize CSettingsSheet7460Base::LeastSize() const { return DesignedSize(); }

QSize CSettingsSheet7460Base::OpeningSize() const {
  // Every row and column of the main tab's settings grid beside its
  // buttons, and of the feeder grid.
  if (!tabsReady_) return ContentSize();
  const QSize chrome = tabs_->size() - kdw::TabPageArea(tabs_);
  return ContentSize().expandedTo(chrome + mainPage_->FullArea().expandedTo(FeederFullArea(*feederPage_->Grid())));
}
