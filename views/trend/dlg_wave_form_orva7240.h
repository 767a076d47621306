#pragma once
// CDlgWaveFormORVA7240: the real-time trend view of a 7240 meter (ViewType
// 29): the input and 99 feeders; panes 1-4 start on "Total Current",
// "Total W", "Total VAR" and "Total VA".
#include "views/trend/real_time_trend_view.h"

class CDlgWaveFormORVA7240 : public CRealTimeTrendView {
  Q_OBJECT

 public:
  static constexpr int kViewType = 29;
  static constexpr int kFolderTimerId = 9086;
  static constexpr std::array<int, kPanes> kPaneTimerIds = {9093, 9094, 9095, 9096};

  explicit CDlgWaveFormORVA7240(QWidget* parent = nullptr);

 protected:
  std::unique_ptr<CTrendSelectDialog> MakeSelectDialog() override;
};
