#include "views/trend/dlg_wave_form_orva7240.h"

#include "views/trend/trend_select_dialog.h"

CDlgWaveFormORVA7240::CDlgWaveFormORVA7240(QWidget* parent)
    : CRealTimeTrendView(Kind{kViewType, kdw::trend::TrendModel::M7240, kFolderTimerId, kPaneTimerIds}, parent) {}

std::unique_ptr<CTrendSelectDialog> CDlgWaveFormORVA7240::MakeSelectDialog() {
  return std::make_unique<CDlgWaveFormORVA7240_SELECT>(this);
}
