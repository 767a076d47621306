#include "views/trend/dlg_wave_form_orva7460.h"

#include "views/trend/trend_select_dialog.h"

CDlgWaveFormORVA7460::CDlgWaveFormORVA7460(QWidget* parent)
    : CRealTimeTrendView(Kind{kViewType, kdw::trend::TrendModel::M7460, kFolderTimerId, kPaneTimerIds}, parent) {}

std::unique_ptr<CTrendSelectDialog> CDlgWaveFormORVA7460::MakeSelectDialog() {
  return std::make_unique<CDlgWaveFormORVA7460_SELECT>(this);
}
