#include "commissioning/dlg_setting_orva_bral_sheet.h"

#include "controls/grid/GridCtrl.h"

#include <algorithm>

#include <QResizeEvent>
#include <QTabBar>
#include <QTabWidget>

#include "comm/frame_state.h"
#include "commissioning/dlg_setting_orva7460_bral_sheet_demand.h"
#include "commissioning/dlg_setting_orva_bral_sheet_cal.h"
#include "commissioning/dlg_setting_orva_bral_sheet_kwh.h"

namespace {
// Each caption is twelve characters long.
const char* const kCalibrationCaption = "Calibration ";
const char* const kKwhCaption = "KWH         ";
const char* const kDemandCaption = "Demand      ";
// Margins the pages keep from the right and bottom of the tab pages.
constexpr int kRightMargin = 5;
constexpr int kBottomMargin = 5;
}  // namespace

CFactorySheet::CFactorySheet(int viewType, bool is7240, QWidget* parent)
    : CDevicePage(viewType, parent), is7240_(is7240) {}

CFactorySheet::~CFactorySheet() = default;

bool CFactorySheet::OnCreatePage() {
  const int device = DeviceIndex();
  tabs_ = new QTabWidget(this);
  tabs_->move(0, 0);
  if (is7240_) {
    calibration_ = new CDlgSettingORVA7240_BRAL_Sheet_CAL(device, tabs_);
    kwh_ = new CDlgSettingORVA7240_BRAL_Sheet_KWH(device, tabs_);
  } else {
    calibration_ = new CDlgSettingORVA7460_BRAL_Sheet_CAL(device, tabs_);
    kwh_ = new CDlgSettingORVA7460_BRAL_Sheet_KWH(device, tabs_);
    demand_ = new CDlgSettingORVA7460_BRAL_Sheet_Demand(device, tabs_);
  }
  // At AccessLevel 2 the calibration bench runs but is never shown.
  if (Frame().AccessLevel != 2) {
    tabs_->addTab(calibration_, QString::fromLatin1(kCalibrationCaption));
  } else {
    calibration_->setParent(this);
    calibration_->hide();
  }
  tabs_->addTab(kwh_, QString::fromLatin1(kKwhCaption));
  if (demand_) tabs_->addTab(demand_, QString::fromLatin1(kDemandCaption));
  initialised_ = true;
  LayOut();
  return true;
}

QSize CFactorySheet::DesignedSize() const {
  // A tab whose grid's columns reach beyond the sheet's frame (the bench's
  // many columns, a larger font's wider ones) makes the sheet scroll
  // sideways: it is then wide enough for every column of that grid, so that
  // the grid never adds a sideways bar of its own.
  int columns = 0;
  for (int i = 0; i < tabs_->count(); ++i) {
    const QWidget* tab = tabs_->widget(i);
    for (const CGridCtrl* grid : tab->findChildren<CGridCtrl*>())
      columns = std::max(columns, grid->mapTo(tab, QPoint(0, 0)).x() + grid->GetVirtualWidth() +
                                      2 * grid->frameWidth() + grid->GetScrollBarExtent());
  }
  if (columns == 0) return {};
  const int frame = tabs_->width() - kdw::TabPageArea(tabs_).width();
  return QSize(frame + columns + kRightMargin, 0);
}

QStringList CFactorySheet::TabCaptions() const {
  QStringList out;
  if (tabs_)
    for (int i = 0; i < tabs_->count(); ++i) out << tabs_->tabText(i);
  return out;
}

void CFactorySheet::resizeEvent(QResizeEvent* event) {
  CDevicePage::resizeEvent(event);
  LayOut();
}

void CFactorySheet::LayOut() {
  if (!initialised_) return;
  tabs_->setGeometry(0, 0, width(), height());
  // The pages fill the tab control's page area less the margins.
  const QSize area = kdw::TabPageArea(tabs_);
  const int pageHeight = area.height();
  const int pageWidth = area.width();
  const int bottom = pageHeight - kBottomMargin, right = pageWidth - kRightMargin;
  if (calibration_->IsInitialised()) calibration_->PlaceCalibrationGrid(bottom, right);
  if (kwh_->IsInitialised()) kwh_->PlaceKwhGrid(bottom, right);
  if (demand_ && demand_->IsInitialised()) demand_->PlaceDemandGrids(bottom, right);
}
