#include "commissioning/dlg_calibration_orva7460.h"

#include "commissioning/dlg_setting_orva_bral_sheet_cal.h"
#include "controls/widgets/page_layout.h"

CDlgCalibrationORVA7460::CDlgCalibrationORVA7460(QWidget* parent) : CDevicePage(kViewType, parent) {}

CDlgCalibrationORVA7460::~CDlgCalibrationORVA7460() = default;

bool CDlgCalibrationORVA7460::OnCreatePage() {
  bench_ = new CCalibrationBenchPage(kdw::commissioning::BenchModel::k7460Phases, DeviceIndex(), this);
  auto* layout = new kdw::PageLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->AddBlock(bench_, kdw::BlockRole::Main);
  return true;
}

void CDlgCalibrationORVA7460::OnTimer(int id) {
  if (bench_) bench_->OnTimer(id);
}
