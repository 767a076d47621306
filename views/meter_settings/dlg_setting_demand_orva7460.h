#pragma once
// The demand settings view of the 7460 (page kind 21): the demand block at
// 21500 in two grids, the device-wide settings above (demand time, three
// alarm levels, the maximum-demand reset) and one row per feeder below
// (demand alarm use, target demand). No tree item opens it.
//
// It has no buttons and sends nothing: every edit goes at once into the
// register image (only the words it changed), where the factory sheet's
// demand page sends it with its SET.
#include "app/device_page.h"

class CGridCtrl;
class QTimer;

class CDlgSettingDEMAND_ORVA7460 : public CDevicePage {
  Q_OBJECT

 public:
  static constexpr int kViewType = 21;
  static constexpr int kDemandGridId = 1170;
  static constexpr int kFeederGridId = 1138;
  static constexpr int kRedrawTimerId = 9050;   // ReplyFlags 21, every 1000 ms

  explicit CDlgSettingDEMAND_ORVA7460(QWidget* parent = nullptr);
  ~CDlgSettingDEMAND_ORVA7460() override;

  CGridCtrl* DemandGrid() const { return demand_; }
  CGridCtrl* FeederGrid() const { return feeders_; }

  void OnTimer(int id);
  void RefreshDemandGrids();
  // End of an edit in either grid; -1 refuses a number that does not fit
  // its register (the old text goes back).
  long OnDemandGridEndEdit(int row, int col);
  long OnFeederDemandGridEndEdit(int row, int col);

 protected:
  bool OnCreatePage() override;

 private:
  void InitGrids();
  int Device() const;

  CGridCtrl* demand_ = nullptr;
  CGridCtrl* feeders_ = nullptr;
  QTimer* timer_ = nullptr;
};
