#include "commissioning/dlg_calibration_orva7460.h"

#include <QResizeEvent>

#include "commissioning/dlg_setting_orva_bral_sheet_cal.h"
#include "controls/grid/GridCtrl.h"

CDlgCalibrationORVA7460::CDlgCalibrationORVA7460(QWidget* parent) : CDevicePage(kViewType, parent) {}

CDlgCalibrationORVA7460::~CDlgCalibrationORVA7460() = default;

bool CDlgCalibrationORVA7460::OnCreatePage() {
  bench_ = new CCalibrationBenchPage(kdw::commissioning::BenchModel::k7460Phases, DeviceIndex(), this);
  bench_->setGeometry(rect());
  bench_->PlaceCalibrationGrid(height(), width());
  return true;
}

QSize CDlgCalibrationORVA7460::DesignedSize() const {
  if (!bench_ || !bench_->Grid()) return {};
  const CGridCtrl* grid = bench_->Grid();
  return QSize(grid->x() + grid->GetVirtualWidth() + 2 * grid->frameWidth() + grid->GetScrollBarExtent(), 0);
}

void CDlgCalibrationORVA7460::OnTimer(int id) {
  if (bench_) bench_->OnTimer(id);
}

void CDlgCalibrationORVA7460::resizeEvent(QResizeEvent* event) {
  CDevicePage::resizeEvent(event);
  if (!bench_) return;
  // The grid keeps its left edge and top (160) and reaches the view's
  // right and bottom edges.
  bench_->setGeometry(0, 0, event->size().width(), event->size().height());
  bench_->PlaceCalibrationGrid(event->size().height(), event->size().width());
}
