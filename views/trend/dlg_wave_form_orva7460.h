#pragma once
// CDlgWaveFormORVA7460: the real-time trend view of a 7460 or 7472 meter
// (ViewType 22): 54 feeders, no input; panes 1-4 start on "TOTAL:current",
// "TOTAL:W", "TOTAL:VAR" and "TOTAL:VA".
#include "views/trend/real_time_trend_view.h"

class CDlgWaveFormORVA7460 : public CRealTimeTrendView {
  Q_OBJECT

 public:
  static constexpr int kViewType = 22;
  static constexpr int kFolderTimerId = 9089;
  static constexpr std::array<int, kPanes> kPaneTimerIds = {9183, 9184, 9185, 9186};

  explicit CDlgWaveFormORVA7460(QWidget* parent = nullptr);

 protected:
  std::unique_ptr<CTrendSelectDialog> MakeSelectDialog() override;
};
