#pragma once
// The older feeder settings view of the 7460 (page kind 20): the settings
// records of the 54 feeders in one grid, one row per feeder, with plain CT
// channel numbers and a wiring list of its own. No tree item opens it.
//
// Every edit goes at once into the register image (only the registers it
// changed), where the settings sheet's Write finds it; the view redraws when
// that Write's last chunk has been answered (ReplyFlags 20).
#include "app/device_page.h"

class CGridCtrl;
class QTimer;

class CDlgSettingFeederORVA7460 : public CDevicePage {
  Q_OBJECT

 public:
  static constexpr int kViewType = 20;
  static constexpr int kGridId = 1137;
  static constexpr int kRedrawTimerId = 9050;   // ReplyFlags 20, every 1000 ms

  explicit CDlgSettingFeederORVA7460(QWidget* parent = nullptr);
  ~CDlgSettingFeederORVA7460() override;

  CGridCtrl* Grid() const { return grid_; }

  void OnTimer(int id);
  void RefreshFeederView7460();
  // End of an edit (typed or pasted); -1 refuses the entry (old text back).
  long OnFeederViewEdit7460(int row, int col);

 protected:
  bool OnCreatePage() override;

 private:
  void InitGrid();
  void SetCellText(int row, int col, const std::string& text);
  int Device() const;

  CGridCtrl* grid_ = nullptr;
  QTimer* timer_ = nullptr;
};
